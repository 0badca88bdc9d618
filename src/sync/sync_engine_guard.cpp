// What leaves the device: the one check every sending path goes through, and what a device learns
// from what it receives (the account's data is sealed; a value came in clear and must be sealed).
#include <array>

#include "app/token_repository.hpp"
#include "database/app_database.hpp"
#include "database/sql_condition.hpp"
#include "database/sync_dao.hpp"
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

bool guardAllows(const PreferenceStore& prefs, const SecHelper* helper, bool inClear) {
    if (!inClear) return true;
    if (!helper && !SyncEngine::keyExpected(prefs)) return true;
    // Values are never logged; that something was held back is.
    Logger::instance().warning("Held back record values that would have gone in clear: this account's data is encrypted");
    return false;
}

Task<void> guardRemember(PreferenceStore& prefs) {
    if (guardSawSealed(prefs)) co_return;
    co_await prefs.setBool(SyncEngine::kAccountSealedKey, true);
}

}  // namespace

bool SyncEngine::keyExpected(const PreferenceStore& prefs) { return guardRemembersKey(prefs) || guardSawSealed(prefs); }

bool SyncEngine::mayGoOut(const PreferenceStore& prefs, const SecHelper* helper,
                          const std::vector<UploadChange>& changes) {
    return guardAllows(prefs, helper, guardRecordsInClear(changes));
}

bool SyncEngine::mayGoOut(const PreferenceStore& prefs, const SecHelper* helper, const std::vector<ResolveItem>& items) {
    return guardAllows(prefs, helper, guardRecordsInClear(items));
}

bool SyncEngine::mayGoOut(const PreferenceStore& prefs, const SecHelper* helper, const SyncJson& document) {
    return guardAllows(prefs, helper, guardDocumentInClear(document));
}

Task<void> SyncEngine::noteSealedValues(PreferenceStore& prefs, const std::vector<DownloadChange>& changes) {
    for (const DownloadChange& c : changes)
        if (countSealedFields(c.data).sealed > 0) {
            co_await guardRemember(prefs);
            co_return;
        }
}

Task<void> SyncEngine::noteSealedDocument(PreferenceStore& prefs, const SyncJson& document) {
    if (!document.is_object()) co_return;
    for (const auto& [section, rows] : document.items()) {
        if (!rows.is_array()) continue;
        for (const auto& row : rows)
            if (countSealedFields(row).sealed > 0) {
                co_await guardRemember(prefs);
                co_return;
            }
    }
}

Task<void> SyncEngine::noteSealedRow(PreferenceStore& prefs, const SyncJson& row) {
    if (countSealedFields(row).sealed > 0) co_await guardRemember(prefs);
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

std::string sealedAccountText() {
    return tr("Your data is encrypted on your other devices. Add the key on this device to send its changes.",
              "你的数据已在其他设备上加密。请在本设备上添加密钥后再发送更改。",
              "データは他のデバイスで暗号化されています。このデバイスの変更を送信するには、ここでキーを追加してください。",
              "Tus datos están cifrados en tus otros dispositivos. Agrega la clave en este dispositivo para enviar sus "
              "cambios.");
}

}  // namespace ksv
