// Writing one downloaded page: the table rows and the download cursor inside the caller's
// transaction, and the page's synced preferences made safe against a crash between that commit
// and their own write.
//
// The engine's use:
//   co_await db.transaction([&](Tx& tx) -> Task<void> {
//       co_await applyChangeBatch(tx, db, changes, nextCursor, appId, &preferences);
//   });
//   co_await applyRecordedPreferenceChanges(db, preferences, userPrefStoreInstance());
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/task.hpp"
#include "sync/sync_records.hpp"

namespace ksv {

class AppDatabase;
class PreferenceStore;
class SecHelper;
class Tx;
class UserPrefStore;

// JSON text {"cursor": n, "changes": [DownloadChange...]} of the "userPreferences" changes of
// committed pages that are not applied yet.
inline constexpr std::string_view kRecordedPreferenceChangesKey = "ksvSyncPreferenceChangesToApply";

// Inside the caller's transaction of `db`: the page's table changes (SyncDao::applyIncomingChanges),
// then, when `preferences` is given and the page holds "userPreferences" changes, those changes
// recorded under kRecordedPreferenceChangesKey with `nextCursor` (after any recorded changes of
// earlier committed pages; the write is awaited), then the cursor `nextCursor` as last_download_at
// of the devices row whose app_id is `appId`. Errors of the table changes propagate (the caller's
// transaction rolls back and the cursor stays).
Task<void> applyChangeBatch(Tx& tx, AppDatabase& db, const std::vector<DownloadChange>& changes,
                            std::int64_t nextCursor, std::string appId, PreferenceStore* preferences);

// After the commit of applyChangeBatch, and at the start of every upload: the recorded preference
// changes are applied through applyPreferenceChanges when `userPreferences` is given and their
// page committed (the sync server row's last_download_at has reached their cursor), then the
// record is removed; the record of a page that did not commit is removed unapplied (the page is
// downloaded again). Without `userPreferences` a committed record is kept for a later run. An
// error of applyPreferenceChanges (a change that can never apply) removes the record and
// propagates. Changes still sealed (no key here, or another key) stay recorded, and are opened
// with `secHelper` when one is given, so they apply once the key is set.
Task<void> applyRecordedPreferenceChanges(AppDatabase& db, PreferenceStore& preferences,
                                          UserPrefStore* userPreferences, const SecHelper* secHelper = nullptr);

}  // namespace ksv
