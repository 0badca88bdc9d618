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

// The account signed in now, as the account service names it; empty when none is.
std::string guardAccount(const PreferenceStore& prefs) {
    try {
        return prefs.getString(TokenRepository::kUsernameKey).value_or(std::string());
    } catch (const PreferenceKindError&) {
        return std::string();
    }
}

// The record of the signed-in account: a record of another account (or of nobody) is a fresh
// one for this account, since nothing known of the other says anything of this one.
Task<AccountRecord> guardRecord(AppDatabase& db, const PreferenceStore& prefs) {
    const std::string account = guardAccount(prefs);
    std::optional<AccountRecord> stored = co_await db.deviceDao().accountRecord();
    if (stored && stored->account == account) co_return *stored;
    AccountRecord fresh;
    fresh.account = account;
    if (stored) fresh.rowsAccount = stored->rowsAccount;
    co_return fresh;
}

Task<void> guardSave(AppDatabase& db, const AccountRecord& before, const AccountRecord& after) {
    if (before == after) co_return;
    co_await db.deviceDao().saveAccountRecord(after);
}

Task<void> guardRemember(AppDatabase& db, const PreferenceStore& prefs) {
    const AccountRecord before = co_await guardRecord(db, prefs);
    AccountRecord after = before;
    after.found = AccountFound::sealed;
    after.held = false;
    co_await guardSave(db, before, after);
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

// The account's whole document, scanned for envelopes as it arrives and neither held nor
// applied: what its data at the service holds now, and the cursor it holds it at.
Task<SyncEngine::LookResult> guardLookAtDocument(const SyncEngine::Sender& s) {
    guardInfo(s.logger, "Looking at the account's data at the service before sending in clear");
    const DocumentLook reply = co_await s.client.lookAtFullDocument();
    SyncEngine::LookResult look;
    if (!reply.complete) {
        guardInfo(s.logger, "The look at the account's data failed: " + reply.msg);
        co_return look;
    }
    look.complete = true;
    look.sealed = reply.sealed;
    look.cursor = reply.cursor;
    co_return look;
}

// Pages read by one catch-up at most: far beyond any account (each page must move the cursor
// on), so a service that never ends its list still cannot keep the check going for good.
constexpr int kGuardMaxCatchUpPages = 100000;

// The pages after the record's cursor, to the end, read and not applied: whether this device
// has read everything the others sent since it last knew the account.
Task<bool> guardReadToEnd(const SyncEngine::Sender& s) {
    for (int page = 0; page < kGuardMaxCatchUpPages; ++page) {
        const AccountRecord rec = co_await guardRecord(s.db, s.prefs);
        if (rec.sealed()) co_return true;
        if (rec.found != AccountFound::clear || !rec.cursor) co_return false;
        const std::int64_t at = *rec.cursor;
        const DownloadResponse r = co_await s.client.getDelta(at);
        if (!r.success) co_return false;
        co_await SyncEngine::notePage(s.db, s.prefs, at, r);
        if (!r.hasMore || r.reset) {
            const AccountRecord after = co_await guardRecord(s.db, s.prefs);
            co_return after.sealed() || after.found == AccountFound::clear;
        }
        // A service that claims more without moving its cursor would hand out the same page.
        if (r.nextCursor <= at) co_return false;
    }
    co_return false;
}

// Caught up with the others' changes since the record's cursor. The delta upload applies the
// pages (they are its pass's download); where a page does not apply, it was still read, and the
// rest is read without applying.
Task<bool> guardCatchUp(const SyncEngine::Sender& s) {
    if (s.applyCatchUp) {
        const DownloadResponse down =
            co_await SyncEngine::download(s.db, s.client, s.prefs, s.userPrefs, s.logger, nullptr);
        const AccountRecord rec = co_await guardRecord(s.db, s.prefs);
        if (down.success && !down.hasMore && !down.reset) co_return rec.sealed() || rec.found == AccountFound::clear;
        if (!down.success) {
            // A page that was read but did not apply moved the record past the device's cursor;
            // a page that could not be had moved nothing, and nothing more is tried now.
            const std::optional<Device> server = co_await s.db.deviceDao().syncServer();
            const std::optional<std::int64_t> device = server ? server->lastDownloadAt : std::nullopt;
            if (!rec.cursor || (device && *rec.cursor <= *device)) co_return false;
        }
    }
    co_return co_await guardReadToEnd(s);
}

Task<SyncEngine::Verdict> guardVerdict(SyncEngine::Sender s, bool inClear) {
    using Look = SyncEngine::AccountLook;
    if (s.helper) co_await SyncEngine::rememberKeyMade(s.db, s.prefs);
    if (!inClear) co_return SyncEngine::Verdict{true, std::string(), std::nullopt};
    Look look = Look::sealed;
    if (!s.helper) look = co_await SyncEngine::lookAtAccount(s);
    // Every engine and process of the profile shows the same hold.
    const AccountRecord before = co_await guardRecord(s.db, s.prefs);
    AccountRecord after = before;
    after.held = look == Look::notKnown;
    co_await guardSave(s.db, before, after);
    if (look == Look::clear) co_return SyncEngine::Verdict{true, std::string(), std::nullopt};
    // Values are never logged; that something was held back is.
    Logger::instance().warning(look == Look::sealed
                                   ? "Held back record values that would have gone in clear: this account's data is encrypted"
                                   : "Held back record values that would have gone in clear: the account's data could not "
                                     "be looked at");
    co_return SyncEngine::Verdict{false, look == Look::sealed ? sealedAccountText() : accountNotKnownText(), look};
}

}  // namespace

Task<bool> SyncEngine::keyExpected(AppDatabase& db, const PreferenceStore& prefs) {
    if (guardRemembersKey(prefs)) co_return true;
    co_return (co_await guardRecord(db, prefs)).sealed();
}

Task<SyncEngine::AccountLook> SyncEngine::accountLook(AppDatabase& db, const PreferenceStore& prefs) {
    if (guardRemembersKey(prefs)) co_return AccountLook::sealed;
    const AccountRecord rec = co_await guardRecord(db, prefs);
    if (rec.sealed()) co_return AccountLook::sealed;
    co_return rec.found == AccountFound::clear && rec.cursor ? AccountLook::clear : AccountLook::notKnown;
}

Task<bool> SyncEngine::heldForLook(AppDatabase& db, const PreferenceStore& prefs) {
    if (guardRemembersKey(prefs)) co_return false;
    const AccountRecord rec = co_await guardRecord(db, prefs);
    co_return rec.held && !rec.sealed();
}

Task<SyncEngine::AccountLook> SyncEngine::lookAtAccount(Sender sender) {
    const AccountLook known = co_await accountLook(sender.db, sender.prefs);
    if (known == AccountLook::sealed) co_return known;
    bool lookNow = known == AccountLook::notKnown;
    try {
        if (!lookNow) {
            if (co_await guardCatchUp(sender)) co_return co_await accountLook(sender.db, sender.prefs);
            // Pages that were read but broke the knowledge (a reset, a cursor that went back, a
            // gap) are answered by a look at the document now; a catch-up that could not be had
            // leaves the record as it was, for the next try.
            const AccountLook after = co_await accountLook(sender.db, sender.prefs);
            if (after != AccountLook::notKnown) {
                guardInfo(sender.logger, "The look at the others' changes did not reach their end");
                co_return after == AccountLook::sealed ? after : AccountLook::notKnown;
            }
            guardInfo(sender.logger, "What this device knew of the account no longer meets the service's changes");
            lookNow = true;
        }
        const LookResult look = co_await guardLookAtDocument(sender);
        co_await recordLook(sender.db, sender.prefs, look);
        if (!look.complete) co_return co_await keyExpected(sender.db, sender.prefs) ? AccountLook::sealed
                                                                                    : AccountLook::notKnown;
        co_return co_await accountLook(sender.db, sender.prefs);
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& e) {
        // A look that cannot be had tells nothing: the values wait, the pass goes on and reports.
        guardInfo(sender.logger, std::string("The look at the account's data failed: ") + e.what());
    }
    co_return co_await keyExpected(sender.db, sender.prefs) ? AccountLook::sealed : AccountLook::notKnown;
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

Task<void> SyncEngine::recordLook(AppDatabase& db, const PreferenceStore& prefs, const LookResult& look) {
    if (!look.complete) co_return;
    if (look.sealed) {
        co_await guardRemember(db, prefs);
        co_return;
    }
    if (guardRemembersKey(prefs)) co_return;
    const AccountRecord before = co_await guardRecord(db, prefs);
    if (before.sealed() || !look.cursor) co_return;
    AccountRecord after = before;
    after.found = AccountFound::clear;
    after.cursor = look.cursor;
    after.held = false;
    co_await guardSave(db, before, after);
}

Task<void> SyncEngine::notePage(AppDatabase& db, const PreferenceStore& prefs, std::int64_t from,
                                const DownloadResponse& page) {
    for (const DownloadChange& c : page.changes)
        if (countSealedFields(c.data).sealed > 0) {
            co_await guardRemember(db, prefs);
            co_return;
        }
    const AccountRecord before = co_await guardRecord(db, prefs);
    if (before.sealed() || before.found != AccountFound::clear) co_return;
    AccountRecord after = before;
    const bool meets = !page.reset && before.cursor && *before.cursor >= from && page.nextCursor >= from &&
                       !(page.nextCursor == from && !page.changes.empty());
    if (!meets) {
        after.found = AccountFound::notKnown;
        after.cursor.reset();
    } else if (page.nextCursor > *before.cursor) {
        after.cursor = page.nextCursor;
    }
    co_await guardSave(db, before, after);
}

Task<void> SyncEngine::noteSealedRow(AppDatabase& db, const PreferenceStore& prefs, const SyncJson& row) {
    if (countSealedFields(row).sealed > 0) co_await guardRemember(db, prefs);
}

Task<void> SyncEngine::noteLookedDocument(AppDatabase& db, const PreferenceStore& prefs, const SyncJson& document,
                                          std::int64_t cursor) {
    if (!document.is_object()) co_return;
    co_await recordLook(db, prefs, LookResult{true, guardDocumentSealed(document), cursor});
}

Task<void> SyncEngine::rememberKeyMade(AppDatabase& db, const PreferenceStore& prefs) {
    const AccountRecord before = co_await guardRecord(db, prefs);
    AccountRecord after = before;
    after.keyMade = true;
    after.held = false;
    co_await guardSave(db, before, after);
}

Task<void> SyncEngine::recordClearUpload(AppDatabase& db, const PreferenceStore& prefs, std::int64_t cursor) {
    co_await recordLook(db, prefs, LookResult{true, false, cursor});
}

Task<void> SyncEngine::forgetAccount(AppDatabase& db) { co_await db.deviceDao().forgetAccountRecord(); }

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
