// The upload of one delta pass, as the sync engine runs it: the baseline from the "me" row, the
// pending changes collected and logged (entity, operation, uuid and version only, never values),
// their payloads encrypted when a master key is set, POST /v1/sync/delta, and on success the
// write-back with the cursors.
//
// An upload whose answer never arrived (the server went away, a time-out, the process killed
// before the write-back) is not forgotten: its request id and start time are stored under
// kUploadInFlightKey before the request goes out and removed after the write-back. The next
// upload sends under the same request id, so a service that stored the first one answers with
// its first verdict instead of reporting the rows as conflicts, and writes back against the first
// start time, so a row edited since stays pending. A stored attempt whose write-back committed
// (the "me" row's last_upload_at equals its start time), or older than that baseline (a full
// transfer set a newer one), is simply removed.
#pragma once

#include <string_view>

#include "platform/task.hpp"
#include "sync/sync_records.hpp"

namespace ksv {

class AppDatabase;
class Logger;
class PreferenceStore;
class SecHelper;
class SyncApiClient;
class UserPrefStore;

// JSON text {"request_id": text, "upload_start": epoch ms} of the upload still waiting for its
// write-back.
inline constexpr std::string_view kUploadInFlightKey = "ksvSyncUploadInFlight";

// The pass's upload. Without an upload baseline (no "me" row, or no last_upload_at there): the
// no-baseline answer, nothing sent or written. With nothing pending: the nothing-to-send answer.
// Otherwise the client's answer; a failed answer (success false) writes nothing, and its attempt
// is sent again by the next upload. Before anything else, preference changes of a downloaded page
// that were committed but not yet applied are applied (applyRecordedPreferenceChanges), those
// still sealed opened with `secHelper`.
// `userPreferences`, `logger` and `secHelper` may be null. Exceptions of the database, the
// encryption and the client propagate.
//
// Logs at info level "lastUploadAt: <n|null>", "changes: [...]", "upload response: <record>" and
// "thisUploadAt: <start>".
Task<UploadResponse> uploadPendingChanges(AppDatabase& db, const SyncApiClient& client, PreferenceStore& preferences,
                                          UserPrefStore* userPreferences, Logger* logger, const SecHelper* secHelper);

}  // namespace ksv
