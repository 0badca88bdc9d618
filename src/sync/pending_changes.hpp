// The upload side of a delta pass, row by row: a stored row turned into its sync payload and its
// UploadChange, the pending rows and preferences collected in the upload's order, and the write-
// back of the service's verdict (versions, statuses and the two upload cursors) in one
// transaction that keeps every row written after the upload began pending.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/task.hpp"
#include "sync/sync_records.hpp"

namespace ksv {

class AppDatabase;
class UserPrefStore;

// Turns a portable row (the object rowToJson makes of a stored row, or a synced preference's row)
// into its sync payload, in place: "uuid", "sync_status", "last_modified_by", "enable_sync" and
// each of `extraKeys` are removed, and a null "timezone" becomes "".
void rowToSyncData(SyncJson& row, std::span<const std::string_view> extraKeys = {});

// The change of one row: "version" is taken out of `row` (0 when absent), the rest becomes its
// payload (rowToSyncData). The operation is "update" when the version is not 0 or the row's
// "created_at" is strictly before `lastUploadAt`, else "add". JsonTypeError for a "version" or
// "created_at" that is not an integer.
UploadChange uploadChangeFromRow(SyncJson row, std::string entity, std::int64_t lastUploadAt, Uuid uuid,
                                 std::span<const std::string_view> extraKeys = {});

// The pending, sync-enabled rows of the ten tables (one read per table, in one read
// transaction), table by table in kUploadCollectOrder and within a table in read order; a task
// never carries its notification_id. Then the pending synced preferences of `preferences`
// (pendingPreferenceChanges) when it is given.
Task<std::vector<UploadChange>> collectPendingChanges(AppDatabase& db, std::int64_t lastUploadAt,
                                                      UserPrefStore* preferences);

// Writes an upload answer back in one transaction: for each table of kUploadResultOrder with
// results, a savepoint in which each result sets its row's version and, when the row was not
// written since `uploadStart` (updated_at strictly before it), its status (`ignore` kept as
// `conflict`); results of other entity names are ignored. Then the preference metas
// (applyPreferenceUploadResults, when `preferences` is given), the "me" row's last_upload_at =
// `uploadStart`, and the last_upload_at of the row whose app_id is `appId` = `lastCursor`. A
// failure rolls every database write back (preference metas already written stay).
Task<void> applyUploadResults(AppDatabase& db, const std::map<std::string, std::vector<UploadItemResult>>& results,
                              std::int64_t lastCursor, std::string appId, std::int64_t uploadStart,
                              UserPrefStore* preferences);

}  // namespace ksv
