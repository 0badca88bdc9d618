/*
 * Turns the account's figures, a sync pass's result and the connection state into the texts, icons
 * and decisions the sync card shows. The functions work from their arguments, take their texts
 * through tr and keep nothing between calls, so the order of calls is free. Where several
 * conditions hold at once, the order of the tests decides which one the user sees.
 */
#include "shell/sync_card_rules.hpp"

#include <cstdio>

#include "platform/master_key_text.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// Rounds to one decimal, so 1.46 gives "1.5". snprintf takes the decimal separator from the C
// locale, and the buffer size bounds what it writes.
std::string oneDecimal(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

std::string syncFailedText() { return tr("Sync failed", "同步失败", "同期失敗", "Sincronización fallida"); }

}  // namespace

std::string formatStorageKb(std::int64_t kb) {
    // 1048576 is 1024 * 1024, the kilobytes in a GB. 1536 fails both tests and reads "1.5 MB",
    // while 1023 stays a whole "1023 KB".
    if (kb >= 1048576) return oneDecimal(static_cast<double>(kb) / 1048576.0) + " GB";
    if (kb < 1024) return std::to_string(kb) + " KB";
    return oneDecimal(static_cast<double>(kb) / 1024.0) + " MB";
}

double storageUsedFraction(std::int64_t usedKb, std::int64_t quotaKb) {
    if (quotaKb < 1) return 0.0;
    return static_cast<double>(usedKb) / static_cast<double>(quotaKb);
}

std::string storagePercentText(double fraction) { return oneDecimal(fraction * 100.0) + "%"; }

std::string storageUsageText(std::int64_t usedKb, std::int64_t quotaKb) {
    return formatStorageKb(usedKb) + " / " + formatStorageKb(quotaKb);
}

std::string manualSyncMessage(const SyncEngine::PassResult& pass, std::optional<SyncEngine::AccountLook> heldFor) {
    if (!pass) return syncFailedText();
    // The pair holds the download first and the upload second. A reset is tested before success,
    // so it asks for the full transfer even when the other half went well.
    const auto& [download, upload] = *pass;
    if (upload.reset || download.reset)
        return tr("Requires full upload or full download first", "需要先全量上传或全量下载",
                  "最初に全量アップロードまたは全量ダウンロードが必要です",
                  "Requiere una subida o descarga completa primero");
    // Downloaded, but this device's changes wait for the key, or for a look that tells whether
    // the account is sealed.
    if (upload.success && download.success && heldFor && *heldFor != SyncEngine::AccountLook::clear)
        return *heldFor == SyncEngine::AccountLook::sealed ? sealedAccountText() : accountNotKnownText();
    if (upload.success && download.success)
        return tr("Sync successful", "同步成功", "同期成功", "Sincronización exitosa");
    // An empty message counts as none, so the search goes on to the download's and ends with the
    // general failure text.
    if (upload.msg && !upload.msg->empty()) return *upload.msg;
    if (download.msg && !download.msg->empty()) return *download.msg;
    return syncFailedText();
}

std::string manualSyncErrorMessage(const std::string& error) {
    return tr("Sync error: ", "同步错误：", "同期エラー：", "Error de sincronización: ") + error;
}

EnableSyncDecision decideEnableSync(const MeResponse& me) {
    if (!me.success) {
        const std::string detail = me.msg && !me.msg->empty() ? *me.msg : syncFailedText();
        return {EnableSyncDecision::Kind::accountReadFailed, tr("Error", "错误", "エラー", "Error") + ": " + detail};
    }
    // With 2 of 3 devices this one is registered; with 3 of 3 it is refused, as it would be the
    // fourth.
    if (me.clientCount < me.maxDevices) return {EnableSyncDecision::Kind::registerDevice, {}};
    return {EnableSyncDecision::Kind::deviceLimit,
            tr("The maximum number of devices has been reached. Please delete other devices and try again.",
               "设备数已达到上限，请删除其他设备后再重试。",
               "デバイス数の上限に達しました。他のデバイスを削除してから再試行してください。",
               "Se ha alcanzado el límite de dispositivos. Elimine otros dispositivos e inténtelo de nuevo.")};
}

std::string deviceRowTitle(const std::string& name, const std::string& clientId, bool isThis) {
    if (!isThis) return name.empty() ? clientId : name;
    const std::string thisDevice = tr("This Device", "本机", "この端末", "Este dispositivo");
    return name.empty() ? thisDevice : name + " - " + thisDevice;
}

std::string enableSyncUsername(const std::optional<std::string>& stored, const std::string& typed) {
    // A stored name of blanks alone counts as missing. Trimming serves just the test here: the
    // stored name is returned as it is, the typed one trimmed.
    if (stored && !trimmed(*stored).empty()) return *stored;
    return std::string(trimmed(typed));
}

// The first match wins: no client, closed connection, running pass, then how the last pass ended,
// and the other connection states last. A failed pass while disconnected therefore shows the error
// icon, not the offline one.
SyncStatusLook syncStatusLook(bool hasClient, SyncRunStatus run, SyncConnectionState connection) {
    if (!hasClient) return {true, false, false, "action-unavailable-symbolic"};
    if (connection == SyncConnectionState::closed) return {false, false, false, {}};
    if (run == SyncRunStatus::running) return {true, true, false, {}};
    std::string icon;
    if (run == SyncRunStatus::completed) icon = "object-select-symbolic";
    else if (run == SyncRunStatus::failed) icon = "dialog-error-symbolic";
    else if (connection == SyncConnectionState::disconnected) icon = "network-offline-symbolic";
    else if (connection == SyncConnectionState::paused) icon = "media-playback-pause-symbolic";
    else icon = "emblem-synchronizing-symbolic";
    // A completed or failed status also keeps the button disabled until the status is idle again.
    const bool enabled = run == SyncRunStatus::idle && connection == SyncConnectionState::connected;
    return {true, false, enabled, icon};
}

std::variant<std::string, AddKeyRefusal> addKeyDialogConfirm(const std::string& typed) {
    if (auto message = checkMasterKeyText(typed)) return AddKeyRefusal{*message};
    return std::string(trimmed(typed));
}

}  // namespace ksv
