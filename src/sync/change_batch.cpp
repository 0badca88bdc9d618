#include "sync/change_batch.hpp"

#include "database/app_database.hpp"
#include "database/device_dao.hpp"
#include "database/sync_dao.hpp"
#include "database/user_pref_store.hpp"
#include "model/json_read.hpp"
#include "model/user_pref_meta.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"
#include "sync/payload_encryption.hpp"
#include "sync/sync_engine.hpp"
#include "sync/user_pref_sync.hpp"

namespace ksv {

namespace {

// The record of preference changes still to apply: the cursor of the last page whose changes it
// holds, the app id of the server row that cursor belongs to, and the changes in page order.
struct RecordedPreferenceChanges {
    std::int64_t cursor = 0;
    std::string appId;
    SyncJson changes = SyncJson::array();
    // [{"key", "version"}...]: the changes that arrived in clear at a device with the key.
    SyncJson reseal = SyncJson::array();
};

SyncJson recordJson(const RecordedPreferenceChanges& r) {
    SyncJson j = {{"cursor", r.cursor}, {"app_id", r.appId}, {"changes", r.changes}};
    if (!r.reseal.empty()) j["reseal"] = r.reseal;
    return j;
}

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
        // Most records have no marks: only a device with the key makes them.
        if (const SyncJson* reseal = jsonMember(j, "reseal"); reseal && reseal->is_array()) r.reseal = *reseal;
        return r;
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

bool recordedPageCommitted(Tx& tx, AppDatabase& db, const RecordedPreferenceChanges& r) {
    const auto row = db.deviceDao().byAppId(tx, r.appId);
    return row && row->lastDownloadAt && *row->lastDownloadAt >= r.cursor;
}

// The preferences recorded to go back sealed whose meta holds the very change that came in clear
// become pending: they go up with the next upload, sealed there. A meta that moved on (edited
// here since, or a newer change applied) is left as it is. True when one was marked.
Task<bool> markPreferencesForResealing(UserPrefStore& store, const SyncJson& reseal) {
    bool marked = false;
    for (const SyncJson& entry : reseal) {
        const SyncJson* key = jsonMember(entry, "key");
        const SyncJson* version = jsonMember(entry, "version");
        if (!key || !key->is_string() || !version || !version->is_number_integer()) continue;
        std::optional<UserPrefMeta> meta = store.readMeta(key->get<std::string>());
        if (!meta || meta->syncStatus != SyncStatus::applied || meta->version != version->get<std::int64_t>()) continue;
        meta->syncStatus = SyncStatus::pending;
        co_await store.writeMeta(key->get<std::string>(), *meta);
        marked = true;
    }
    co_return marked;
}

}  // namespace

Task<void> applyChangeBatch(Tx& tx, AppDatabase& db, const std::vector<DownloadChange>& changes,
                            std::int64_t nextCursor, std::string appId, PreferenceStore* preferences,
                            const ResealMarks& reseal) {
    std::vector<IncomingChange> incoming;
    incoming.reserve(changes.size());
    bool hasPreferences = false;
    for (const auto& c : changes) {
        incoming.push_back({c.entity, c.operation, c.uuid, &c.data, c.version, c.lastModifiedBy});
        hasPreferences = hasPreferences || c.entity == kUserPreferencesEntity;
    }
    db.syncDao().applyIncomingChanges(tx, incoming);
    Logger::instance().debug("Downloaded page written; storing its cursor");

    std::int64_t marked = 0;
    for (const auto& [entity, uuid] : reseal.rows)
        marked += SyncEngine::markForResealing(tx, entity, std::span<const Uuid>(&uuid, 1));
    if (marked > 0) Logger::instance().info("Rows received in clear, to be sealed: " + std::to_string(marked));

    if (preferences && hasPreferences) {
        // Recorded before the commit, so that a crash after it cannot lose them; a page that
        // does not commit leaves a record whose cursor the server row never reaches.
        RecordedPreferenceChanges record;
        if (auto earlier = readRecordedPreferenceChanges(*preferences);
            earlier && earlier->appId == appId && recordedPageCommitted(tx, db, *earlier)) {
            record.changes = std::move(earlier->changes);
            record.reseal = std::move(earlier->reseal);
        }
        record.cursor = nextCursor;
        record.appId = appId;
        for (const auto& c : changes)
            if (c.entity == kUserPreferencesEntity) record.changes.push_back(toJson(c));
        for (const auto& [key, version] : reseal.preferences)
            record.reseal.push_back(SyncJson{{"key", key}, {"version", version}});
        co_await preferences->setString(kRecordedPreferenceChangesKey, recordJson(record).dump());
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
        Logger::instance().debug("Applying the downloaded preference changes");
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
    // Before the record goes: a crash in between applies the changes again and marks them then.
    if (committed && !failure) {
        const bool marked = co_await markPreferencesForResealing(*userPreferences, record->reseal);
        if (marked) userPreferences->notify(UserPrefChange::localChanged);
    }
    if (!failure && !sealed.empty()) {
        // Kept as the rows keep their envelopes: the key may come later. Their marks are done.
        RecordedPreferenceChanges kept{record->cursor, record->appId, SyncJson::array(), SyncJson::array()};
        for (const auto& c : sealed) kept.changes.push_back(toJson(c));
        co_await preferences.setString(kRecordedPreferenceChangesKey, recordJson(kept).dump());
        co_return;
    }
    co_await preferences.remove(kRecordedPreferenceChangesKey);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace ksv
