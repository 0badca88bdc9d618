// What leaves the device: the one check every sending path goes through, and what a device learns
// from what it receives (the account's data is sealed; a value came in clear and must be sealed).
#include <array>

#include "app/token_repository.hpp"
#include "database/app_database.hpp"
#include "database/device_dao.hpp"
#include "database/sql_condition.hpp"
#include "database/sync_dao.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"
#include "platform/texts.hpp"
#include "sync/sec_helper.hpp"
#include "sync/sync_engine.hpp"

namespace ksv {

namespace {

bool guardRemembersKey(const PreferenceStore& prefs) {
    try {
        const std::optional<std::string> held = prefs.getString(TokenRepository::kMasterKeyHeldKey);
        return held && !held->empty();
    } catch (const PreferenceKindError&) {
        // Something else under our name: taken as held, the side that sends nothing in clear.
        return true;
    }
}

bool guardSawSealed(const PreferenceStore& prefs) {
    try {
        return prefs.getBool(SyncEngine::kAccountSealedKey).value_or(false);
    } catch (const PreferenceKindError&) {
        return true;
    }
}

template <typename Records>
bool guardRecordsInClear(const Records& records) {
    for (const auto& r : records)
        if (countSealedFields(r.data).clear > 0) return true;
    return false;
}

bool guardDocumentInClear(const SyncJson& document) {
    if (!document.is_object()) return false;
    for (const auto& [section, rows] : document.items()) {
        if (!rows.is_array()) continue;
        for (const auto& row : rows)
            if (countSealedFields(row).clear > 0) return true;
    }
    return false;
}

Task<void> guardRemember(PreferenceStore& prefs) {
    if (guardSawSealed(prefs)) co_return;
    co_await prefs.setBool(SyncEngine::kAccountSealedKey, true);
}

bool guardDocumentSealed(const SyncJson& document) {
    for (const auto& [section, rows] : document.items()) {
        if (!rows.is_array()) continue;
        for (const auto& row : rows)
            if (countSealedFields(row).sealed > 0) return true;
    }
    return false;
}

void guardInfo(Logger* logger, const std::string& message) {
    if (logger) logger->info(message);
}

Task<void> guardNoteLook(PreferenceStore& prefs, bool sealed) {
    if (sealed) {
        co_await guardRemember(prefs);
        co_return;
    }
    if (!SyncEngine::keyExpected(prefs)) co_await prefs.setBool(SyncEngine::kAccountClearKey, true);
}

// The account's whole document, scanned for envelopes as it arrives and neither held nor
// applied: what its data at the service holds now. The look's cursor is where that holds.
Task<SyncEngine::AccountLook> guardLookAtDocument(const SyncEngine::Sender& s) {
    guardInfo(s.logger, "Looking at the account's data at the service before sending in clear");
    const DocumentLook look = co_await s.client.lookAtFullDocument();
    if (!look.complete) {
        guardInfo(s.logger, "The look at the account's data failed: " + look.msg);
        co_return SyncEngine::AccountLook::notKnown;
    }
    co_await guardNoteLook(s.prefs, look.sealed);
    co_return SyncEngine::accountLook(s.prefs);
}

// The pages after the download cursor, to the end: whether this device has caught up with
// everything the others sent since it last knew the account in clear.
Task<bool> guardCatchUp(const SyncEngine::Sender& s, std::int64_t cursor) {
    if (s.applyCatchUp) {
        const DownloadResponse down =
            co_await SyncEngine::download(s.db, s.client, s.prefs, s.userPrefs, s.logger, nullptr);
        co_return down.success && !down.hasMore && !down.reset;
    }
    std::int64_t at = cursor;
    for (int page = 0; page < SyncEngine::kMaxPagesPerPass; ++page) {
        const DownloadResponse r = co_await s.client.getDelta(at);
        if (!r.success) co_return false;
        co_await SyncEngine::noteSealedValues(s.prefs, r.changes);
        if (SyncEngine::keyExpected(s.prefs)) co_return true;
        if (!r.hasMore) co_return true;
        // A service that claims more without moving its cursor would hand out the same page.
        if (r.nextCursor == at) co_return false;
        at = r.nextCursor;
    }
    co_return false;
}

Task<SyncEngine::Verdict> guardVerdict(SyncEngine::Sender s, bool inClear) {
    using Look = SyncEngine::AccountLook;
    if (s.helper) co_await SyncEngine::rememberKeyMade(s.prefs);
    if (!inClear) co_return SyncEngine::Verdict{true, std::string()};
    Look look = Look::sealed;
    if (!s.helper) look = co_await SyncEngine::lookAtAccount(s);
    if (look == Look::clear) co_return SyncEngine::Verdict{true, std::string()};
    // Values are never logged; that something was held back is.
    Logger::instance().warning(look == Look::sealed
                                   ? "Held back record values that would have gone in clear: this account's data is encrypted"
                                   : "Held back record values that would have gone in clear: the account's data could not "
                                     "be looked at");
    co_return SyncEngine::Verdict{false, look == Look::sealed ? sealedAccountText() : accountNotKnownText()};
}

}  // namespace

bool SyncEngine::keyExpected(const PreferenceStore& prefs) { return guardRemembersKey(prefs) || guardSawSealed(prefs); }

SyncEngine::AccountLook SyncEngine::accountLook(const PreferenceStore& prefs) {
    if (keyExpected(prefs)) return AccountLook::sealed;
    try {
        if (prefs.getBool(kAccountClearKey).value_or(false)) return AccountLook::clear;
    } catch (const PreferenceKindError&) {
        // Something else under our name: not known, the side that sends nothing in clear.
    }
    return AccountLook::notKnown;
}

Task<SyncEngine::AccountLook> SyncEngine::lookAtAccount(Sender sender) {
    const AccountLook known = accountLook(sender.prefs);
    if (known == AccountLook::sealed) co_return known;
    bool failed = false;
    AccountLook now = AccountLook::notKnown;
    try {
        if (known == AccountLook::notKnown) {
            now = co_await guardLookAtDocument(sender);
        } else {
            const std::optional<Device> server = co_await sender.db.deviceDao().syncServer();
            const std::optional<std::int64_t> cursor = server ? server->lastDownloadAt : std::nullopt;
            if (!cursor) {
                now = co_await guardLookAtDocument(sender);
            } else if (co_await guardCatchUp(sender, *cursor)) {
                now = accountLook(sender.prefs);
            } else {
                guardInfo(sender.logger, "The look at the others' changes did not reach their end");
                now = keyExpected(sender.prefs) ? AccountLook::sealed : AccountLook::notKnown;
            }
        }
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& e) {
        // A look that cannot be had tells nothing: the values wait, the pass goes on and reports.
        guardInfo(sender.logger, std::string("The look at the account's data failed: ") + e.what());
        failed = true;
    }
    if (failed) co_return keyExpected(sender.prefs) ? AccountLook::sealed : AccountLook::notKnown;
    co_return now;
}

Task<SyncEngine::Verdict> SyncEngine::mayGoOut(Sender sender, const std::vector<UploadChange>& changes) {
    const bool inClear = guardRecordsInClear(changes);
    co_return co_await guardVerdict(std::move(sender), inClear);
}

Task<SyncEngine::Verdict> SyncEngine::mayGoOut(Sender sender, const std::vector<ResolveItem>& items) {
    const bool inClear = guardRecordsInClear(items);
    co_return co_await guardVerdict(std::move(sender), inClear);
}

Task<SyncEngine::Verdict> SyncEngine::mayGoOut(Sender sender, const SyncJson& document) {
    const bool inClear = guardDocumentInClear(document);
    co_return co_await guardVerdict(std::move(sender), inClear);
}

Task<void> SyncEngine::noteSealedValues(PreferenceStore& prefs, const std::vector<DownloadChange>& changes) {
    for (const DownloadChange& c : changes)
        if (countSealedFields(c.data).sealed > 0) {
            co_await guardRemember(prefs);
            co_return;
        }
}

Task<void> SyncEngine::noteLookedDocument(PreferenceStore& prefs, const SyncJson& document) {
    if (!document.is_object()) co_return;
    co_await guardNoteLook(prefs, guardDocumentSealed(document));
}

Task<void> SyncEngine::noteSealedRow(PreferenceStore& prefs, const SyncJson& row) {
    if (countSealedFields(row).sealed > 0) co_await guardRemember(prefs);
}

Task<void> SyncEngine::rememberKeyMade(PreferenceStore& prefs) { co_await guardRemember(prefs); }

Task<void> SyncEngine::forgetAccount(PreferenceStore& prefs) {
    co_await prefs.remove(kAccountSealedKey);
    co_await prefs.remove(kAccountClearKey);
}

std::int64_t SyncEngine::markForResealing(Tx& tx, std::string_view entity, std::span<const Uuid> uuids) {
    const auto table = syncTableOfEntity(entity);
    if (!table || uuids.empty()) return 0;
    const std::string sql = "UPDATE " + std::string(*table) +
                            " SET sync_status = 'pending' WHERE uuid = ? AND enable_sync = 1 AND sync_status = 'applied'";
    std::int64_t changed = 0;
    for (const Uuid& u : uuids) {
        const std::array<SqlValue, 1> params{uuidValue(u)};
        changed += tx.execute(sql, params);
    }
    return changed;
}

std::string accountNotKnownText() {
    return tr("Sync could not check whether your data is encrypted on your other devices, so this device's changes "
              "wait here. It checks again with the next sync.",
              "同步无法确认你的数据是否已在其他设备上加密，因此本设备的更改暂存在这里。下次同步时会再次检查。",
              "データが他のデバイスで暗号化されているかを同期で確認できなかったため、このデバイスの変更はここで待機して"
              "います。次回の同期で再確認します。",
              "La sincronización no pudo comprobar si tus datos están cifrados en tus otros dispositivos, así que los "
              "cambios de este dispositivo esperan aquí. Se volverá a comprobar en la próxima sincronización.");
}

std::string sealedAccountText() {
    return tr("Your data is encrypted on your other devices. Add the key on this device to send its changes.",
              "你的数据已在其他设备上加密。请在本设备上添加密钥后再发送更改。",
              "データは他のデバイスで暗号化されています。このデバイスの変更を送信するには、ここでキーを追加してください。",
              "Tus datos están cifrados en tus otros dispositivos. Agrega la clave en este dispositivo para enviar sus "
              "cambios.");
}

}  // namespace ksv
