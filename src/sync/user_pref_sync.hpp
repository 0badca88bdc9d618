// The synced preferences (UserPrefStore) as the eleventh entity of a delta pass,
// "userPreferences": the pending lists as upload changes, the upload verdict on their metas, and
// downloaded changes applied to the lists and metas.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "platform/task.hpp"
#include "sync/sync_records.hpp"

namespace ksv {

class UserPrefStore;
struct UserPrefMeta;

inline constexpr std::string_view kUserPreferencesEntity = "userPreferences";

// The userPreferences row of a key, in the member order the all-data document uses too.
SyncJson preferenceRow(std::string_view key, const std::optional<std::string>& value, const UserPrefMeta& meta);

// One change per synced key (in kSyncedPreferenceKeys order) whose meta is pending and
// sync-enabled; a list without a meta gets a pending one first. Data: "key", "value" (the list's
// JSON text, "" when the key holds no list), "deleted", "updated_at", "created_at"; "add" or
// "update" as for a table row.
Task<std::vector<UploadChange>> pendingPreferenceChanges(UserPrefStore& store, std::int64_t lastUploadAt);

// The "userPreferences" results: each meta with the result's uuid takes the new version and, when
// the list was not saved since `uploadStart` (updatedAt strictly before it), the result's status
// (`ignore` kept as `conflict`). Metas of other uuids are left.
Task<void> applyPreferenceUploadResults(UserPrefStore& store,
                                        const std::map<std::string, std::vector<UploadItemResult>>& results,
                                        std::int64_t uploadStart);

// Applies the "userPreferences" changes of a page in order (other entities and keys are skipped):
// with a local meta only when it is `applied` and the change's version is at least its own,
// without one only for "add". Notifies UserPrefChange::applied once when anything changed.
// A change that would apply but whose value is still a v1 envelope (sealed under a key this
// device does not hold) is not applied: it is returned (per key the first and the newest, in
// page order) for the caller to keep until a key opens it; later changes of its key are judged
// as if it had applied. JsonTypeError for "key", "deleted" or "value" of the wrong JSON
// kind, FormatError for a value that is not JSON; such an error ends the call.
Task<std::vector<DownloadChange>> applyPreferenceChanges(UserPrefStore& store,
                                                         const std::vector<DownloadChange>& changes);

// After a full download: the metas of the keys the document held become applied; a synced list
// the document lacked is held only here and becomes pending at kNeverUploadedVersion, so the next
// pass adds it.
Task<void> markPreferencesAfterFullDownload(UserPrefStore& store, std::span<const std::string> documentKeys);

// One change for `key`: the list written or removed (UserPrefStore::applyValue) and, when that
// applied, the meta from the change (its uuid, times, version, last_modified_by, enable_sync,
// deleted; status `applied`). False when the value was not applied (meta untouched).
Task<bool> applyPreferenceChange(UserPrefStore& store, std::string key, std::optional<std::string> value, Uuid uuid,
                                 const DownloadChange& change);

}  // namespace ksv
