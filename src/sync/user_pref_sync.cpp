/*
 * Carries the synced preferences through both directions of a sync pass, with each key's meta
 * deciding what may move. On the way up, pending metas become upload changes, and the results are
 * later matched back to metas by uuid. On the way down, a page's changes are judged one by one
 * against the stored meta, and those that pass write the list first and its meta second. Sealed
 * values are held back and handed to the caller instead of being written.
 */
#include "sync/user_pref_sync.hpp"

#include <algorithm>

#include "database/now_epoch_ms.hpp"
#include "database/sync_dao.hpp"
#include "database/sync_values.hpp"
#include "database/user_pref_store.hpp"
#include "model/json_read.hpp"
#include "sync/pending_changes.hpp"
#include "sync/sec_helper.hpp"

namespace ksv {

SyncJson preferenceRow(std::string_view key, const std::optional<std::string>& value, const UserPrefMeta& meta) {
    SyncJson row = SyncJson::object();
    row["uuid"] = meta.uuid.toJson();
    row["key"] = std::string(key);
    // An absent list and an empty text look the same here; "deleted" is carried separately from
    // the meta.
    row["value"] = value.value_or("");
    row["deleted"] = meta.deleted;
    row["updated_at"] = meta.updatedAt;
    row["created_at"] = meta.createdAt;
    row["version"] = meta.version;
    row["sync_status"] = std::string(enumName(meta.syncStatus));
    row["last_modified_by"] = meta.lastModifiedBy;
    row["enable_sync"] = meta.enableSync;
    return row;
}

namespace {

// Null for a missing member, a JSON null and data that is not an object, so callers treat all
// three as "not given".
const SyncJson* prefDataMember(const DownloadChange& change, std::string_view key) {
    if (!change.data.is_object()) return nullptr;
    const SyncJson* v = jsonMember(change.data, key);
    return v && !v->is_null() ? v : nullptr;
}

bool prefDeleted(const DownloadChange& change) {
    const SyncJson* v = prefDataMember(change, "deleted");
    return v ? jsonToBool(*v, "deleted") : false;
}

// A time that is missing or yields no integer becomes the present moment. The clock is read per
// call, so a change lacking both times may get slightly different ones.
std::int64_t prefTimeOrNow(const DownloadChange& change, std::string_view key) {
    if (auto t = bigIntFromJson(prefDataMember(change, key))) return *t;
    return nowEpochMs();
}

}  // namespace

Task<std::vector<UploadChange>> pendingPreferenceChanges(UserPrefStore& store, std::int64_t lastUploadAt) {
    std::vector<UploadChange> out;
    for (auto key : kSyncedPreferenceKeys) {
        auto found = co_await store.valueAndMeta(std::string(key));
        if (!found) continue;
        const auto& [value, meta] = *found;
        if (!meta.enableSync || meta.syncStatus != SyncStatus::pending) continue;
        out.push_back(uploadChangeFromRow(preferenceRow(key, value, meta), std::string(kUserPreferencesEntity),
                                          lastUploadAt, meta.uuid));
    }
    co_return out;
}

Task<void> applyPreferenceUploadResults(UserPrefStore& store,
                                        const std::map<std::string, std::vector<UploadItemResult>>& results,
                                        std::int64_t uploadStart) {
    const auto found = results.find(std::string(kUserPreferencesEntity));
    if (found == results.end()) co_return;
    for (const auto& result : found->second) {
        for (auto key : kSyncedPreferenceKeys) {
            auto meta = store.readMeta(key);
            // Results name rows by uuid only, so each one is searched for among the metas of all
            // synced keys.
            if (!meta || meta->uuid != result.uuid) continue;
            // As for table rows: a conflict holds whenever the list was saved; otherwise a list
            // saved in the upload's own millisecond or later stays pending.
            const SyncStatus stored = storedUploadStatus(result.status);
            // With an uploadStart of 1000, a list saved at 999 takes the result's status, while
            // one saved at 1000 stays pending and is picked up by the next upload.
            if (stored == SyncStatus::conflict || meta->updatedAt < uploadStart) meta->syncStatus = stored;
            // The new version is taken even when the list stays pending, since the upload itself
            // did get a result.
            meta->version = result.newVersion;
            co_await store.writeMeta(key, *meta);
        }
    }
}

Task<void> markPreferencesAfterFullDownload(UserPrefStore& store, std::span<const std::string> documentKeys) {
    for (auto key : kSyncedPreferenceKeys) {
        auto meta = store.readMeta(key);
        if (!meta) continue;
        if (std::find(documentKeys.begin(), documentKeys.end(), key) != documentKeys.end()) {
            // This holds for keys with sync switched off as well; only the branch for absent keys
            // looks at enableSync.
            meta->syncStatus = SyncStatus::applied;
        } else if (meta->enableSync) {
            meta->syncStatus = SyncStatus::pending;
            meta->version = kNeverUploadedVersion;
        }
        co_await store.writeMeta(key, *meta);
    }
}

Task<bool> applyPreferenceChange(UserPrefStore& store, std::string key, std::optional<std::string> value, Uuid uuid,
                                 const DownloadChange& change) {
    const bool deleted = prefDeleted(change);
    // The value goes first: if it is refused, the old meta must stay, or it would claim a version
    // whose list was never stored.
    if (!store.applyValue(key, value, deleted)) co_return false;
    UserPrefMeta meta;
    meta.uuid = uuid;
    meta.updatedAt = prefTimeOrNow(change, "updated_at");
    meta.createdAt = prefTimeOrNow(change, "created_at");
    meta.version = change.version;
    meta.syncStatus = SyncStatus::applied;
    meta.lastModifiedBy = change.lastModifiedBy;
    const SyncJson* enable = prefDataMember(change, "enable_sync");
    meta.enableSync = enable ? jsonToBool(*enable, "enable_sync") : true;
    meta.deleted = deleted;
    co_await store.writeMeta(key, meta);
    co_return true;
}

Task<std::vector<DownloadChange>> applyPreferenceChanges(UserPrefStore& store,
                                                         const std::vector<DownloadChange>& changes) {
    bool changed = false;
    // Sealed changes held back per key: the first (it may be the "add" a key without a meta
    // needs) and the newest, since applying those two ends where applying all of them in order
    // does. The newest stands in for the meta it would have written when later changes of its
    // key are judged.
    std::map<std::string, std::vector<DownloadChange>> sealed;
    for (const auto& change : changes) {
        if (change.entity != kUserPreferencesEntity) continue;
        const SyncJson* keyValue = prefDataMember(change, "key");
        if (!keyValue) continue;
        const std::string key = jsonToString(*keyValue, "key");
        if (!isSyncedPreferenceKey(key)) continue;
        const bool deleted = prefDeleted(change);
        std::optional<std::string> value;
        if (const SyncJson* v = prefDataMember(change, "value")) value = jsonToString(*v, "value");
        // A removal needs no value, but a change that neither deletes nor brings one has nothing
        // to apply.
        if (!deleted && !value) continue;
        const auto held = sealed.find(key);
        // Read anew for each change, so a meta written by an earlier change of the same page
        // counts for the later ones.
        const auto local = store.readMeta(key);
        // With a local meta applied at version 4, a change of version 4 or 5 passes and one of
        // version 3 is skipped; a pending or conflicting meta blocks them all, which protects
        // unsent local edits. Once a sealed change is held, only its version is compared.
        const bool apply = held != sealed.end() ? change.version >= held->second.back().version
                           : local ? local->syncStatus == SyncStatus::applied && change.version >= local->version
                                   : change.operation == "add";
        if (!apply) continue;
        if (!deleted && value->starts_with(kEnvelopePrefix)) {
            std::vector<DownloadChange>& kept = sealed[key];
            // Only the second place is ever replaced: sealed versions 3, 5 and 7 leave 3 and 7.
            if (kept.size() == 2) kept.pop_back();
            kept.push_back(change);
            continue;
        }
        // A readable change or a removal that passed is at least as new as the sealed ones held
        // for its key, so those are dropped and not returned.
        if (held != sealed.end()) sealed.erase(held);
        if (co_await applyPreferenceChange(store, key, value, change.uuid, change)) changed = true;
    }
    // Sent once after the whole page, so listeners don't react to each key in turn; a page that
    // only held back sealed changes sends nothing.
    if (changed) store.notify(UserPrefChange::applied);
    std::vector<DownloadChange> out;
    for (auto& [key, kept] : sealed)
        for (auto& change : kept) out.push_back(std::move(change));
    co_return out;
}

}  // namespace ksv
