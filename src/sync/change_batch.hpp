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
#include <utility>
#include <vector>

#include "platform/task.hpp"
#include "sync/sync_records.hpp"

namespace ksv {

class AppDatabase;
class PreferenceStore;
class SecHelper;
class Tx;
class UserPrefStore;

// JSON text {"cursor": n, "app_id": text, "changes": [DownloadChange...], "reseal": [{"key": text,
// "version": n}...]} of the "userPreferences" changes of committed pages that are not applied
// yet, and of those among them that must go back up sealed.
inline constexpr std::string_view kRecordedPreferenceChangesKey = "ksvSyncPreferenceChangesToApply";

// The changes of a page that arrived with a sealed column in clear at a device that holds the
// key (another device sent them before it had the key, or before it knew of it): rows by entity
// and uuid, synced preferences by key and the change's version. Once written here they go back up
// sealed, so nothing of a sealed account stays in clear at the service. The marks commit with
// the page and its cursor: a mark written after the cursor had moved on could be lost to a crash
// in between, and no later page would bring the rows again.
struct ResealMarks {
    std::vector<std::pair<std::string, Uuid>> rows;
    std::vector<std::pair<std::string, std::int64_t>> preferences;
};

// Inside the caller's transaction of `db`: the page's table changes (SyncDao::applyIncomingChanges),
// then the rows of `reseal` made pending where the page left them applied
// (SyncEngine::markForResealing), then, when `preferences` is given and the page holds
// "userPreferences" changes, those changes and the preferences of `reseal` recorded under
// kRecordedPreferenceChangesKey with `nextCursor` (after any recorded changes of earlier
// committed pages; the write is awaited), then the cursor `nextCursor` as last_download_at of the
// devices row whose app_id is `appId`. Errors propagate (the caller's transaction rolls back and
// the cursor stays).
Task<void> applyChangeBatch(Tx& tx, AppDatabase& db, const std::vector<DownloadChange>& changes,
                            std::int64_t nextCursor, std::string appId, PreferenceStore* preferences,
                            const ResealMarks& reseal = {});

// After the commit of applyChangeBatch, and at the start of every upload: the recorded preference
// changes are applied through applyPreferenceChanges when `userPreferences` is given and their
// page committed (the sync server row's last_download_at has reached their cursor), the
// preferences recorded to go back sealed become pending where the meta holds that change (applied
// at its version; UserPrefChange::localChanged is raised), then the record is removed (a crash
// before that applies and marks them again); the record of a page that did not commit is removed unapplied (the page is
// downloaded again). Without `userPreferences` a committed record is kept for a later run. An
// error of applyPreferenceChanges (a change that can never apply) removes the record and
// propagates. Changes still sealed (no key here, or another key) stay recorded, and are opened
// with `secHelper` when one is given, so they apply once the key is set.
Task<void> applyRecordedPreferenceChanges(AppDatabase& db, PreferenceStore& preferences,
                                          UserPrefStore* userPreferences, const SecHelper* secHelper = nullptr);

}  // namespace ksv
