#include "sync/change_batch.hpp"

#include "database/app_database.hpp"
#include "database/device_dao.hpp"
#include "database/sync_dao.hpp"
#include "model/json_read.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"
#include "sync/payload_encryption.hpp"
#include "sync/user_pref_sync.hpp"

namespace ksv {

namespace {

// The record of preference changes still to apply: the cursor of the last page whose changes it
// holds, the app id of the server row that cursor belongs to, and the changes in page order.
struct RecordedPreferenceChanges {
    std::int64_t cursor = 0;
    std::string appId;
    SyncJson changes = SyncJson::array();
};

// None for no record; a record that does not read is dropped as none (it is ours alone, and a
// damaged one must not stop every later pass).
std::optional<RecordedPreferenceChanges> readRecordedPreferenceChanges(const PreferenceStore& preferences) {
    const auto stored = preferences.get(kRecordedPreferenceChangesKey);
    if (!stored) return std::nullopt;
    const auto* text = std::get_if<std::string>(&*stored);
    if (!text) return std::nullopt;
    try {
        const SyncJson j = parseJsonBounded(*text);
        RecordedPreferenceChanges r;
        r.cursor = jsonToInteger(jsonRequiredMember(j, "cursor"), "cursor");
        r.appId = jsonToString(jsonRequiredMember(j, "app_id"), "app_id");
        r.changes = jsonRequiredMember(j, "changes");
        if (!r.changes.is_array()) return std::nullopt;
        return r;
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

bool recordedPageCommitted(Tx& tx, AppDatabase& db, const RecordedPreferenceChanges& r) {
    const auto row = db.deviceDao().byAppId(tx, r.appId);
    return row && row->lastDownloadAt && *row->lastDownloadAt >= r.cursor;
}

}  // namespace

Task<void> applyChangeBatch(Tx& tx, AppDatabase& db, const std::vector<DownloadChange>& changes,
                            std::int64_t nextCursor, std::string appId, PreferenceStore* preferences) {
    std::vector<IncomingChange> incoming;
    incoming.reserve(changes.size());
    bool hasPreferences = false;
    for (const auto& c : changes) {
        incoming.push_back({c.entity, c.operation, c.uuid, &c.data, c.version, c.lastModifiedBy});
        hasPreferences = hasPreferences || c.entity == kUserPreferencesEntity;
    }
    db.syncDao().applyIncomingChanges(tx, incoming);
    Logger::instance().debug("Downloaded page written; storing its cursor");

    if (preferences && hasPreferences) {
        // Recorded before the commit, so that a crash after it cannot lose them; a page that
        // does not commit leaves a record whose cursor the server row never reaches.
        RecordedPreferenceChanges record;
        if (auto earlier = readRecordedPreferenceChanges(*preferences);
            earlier && earlier->appId == appId && recordedPageCommitted(tx, db, *earlier))
            record.changes = std::move(earlier->changes);
        record.cursor = nextCursor;
        record.appId = appId;
        for (const auto& c : changes)
            if (c.entity == kUserPreferencesEntity) record.changes.push_back(toJson(c));
        SyncJson j = {{"cursor", record.cursor}, {"app_id", record.appId}, {"changes", std::move(record.changes)}};
        co_await preferences->setString(kRecordedPreferenceChangesKey, j.dump());
    }

    // An empty key would select the "me" row.
    if (!appId.empty()) db.deviceDao().setLastDownloadAt(tx, nextCursor, appId);
}

Task<void> applyRecordedPreferenceChanges(AppDatabase& db, PreferenceStore& preferences,
                                          UserPrefStore* userPreferences, const SecHelper* secHelper) {
    if (!preferences.get(kRecordedPreferenceChangesKey)) co_return;
    const auto record = readRecordedPreferenceChanges(preferences);
    bool committed = false;
    if (record) committed = co_await db.run([&db, &record](Tx& tx) { return recordedPageCommitted(tx, db, *record); });
    if (committed && !userPreferences) co_return;  // kept for a run that has the store
    std::exception_ptr failure;
    std::vector<DownloadChange> sealed;
    if (committed) {
        try {
            std::vector<DownloadChange> changes;
            changes.reserve(record->changes.size());
            for (const auto& c : record->changes) changes.push_back(DownloadChange::fromJson(c));
            if (secHelper) changes = decryptReceivedChanges(changes, *secHelper);
            sealed = co_await applyPreferenceChanges(*userPreferences, changes);
        } catch (...) {
            // A change that cannot be applied now never can: the record goes, the error is told.
            failure = std::current_exception();
        }
    }
    if (!failure && !sealed.empty()) {
        // Kept as the rows keep their envelopes: the key may come later.
        SyncJson kept = SyncJson::array();
        for (const auto& c : sealed) kept.push_back(toJson(c));
        const SyncJson j = {{"cursor", record->cursor}, {"app_id", record->appId}, {"changes", std::move(kept)}};
        co_await preferences.setString(kRecordedPreferenceChangesKey, j.dump());
        co_return;
    }
    co_await preferences.remove(kRecordedPreferenceChangesKey);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace ksv
