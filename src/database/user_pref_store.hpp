// The two synced preferences (the running countdowns and the task shortcuts) with their sync
// bookkeeping: each list lives in the preference store under its key, its UserPrefMeta under the
// key followed by ".meta". The all-data document and the sync service read and write them only
// through this store, and learn of lists replaced from outside through its change stream.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/enums.hpp"
#include "model/user_pref_meta.hpp"
#include "platform/preference_store.hpp"
#include "platform/stream.hpp"
#include "platform/task.hpp"

namespace ksv {

inline constexpr std::string_view kTaskCountdownsKey = "ksvTaskCountdowns";
inline constexpr std::string_view kTaskShortcutsKey = "ksvTaskShortcuts";
// Always visited in this order.
inline constexpr std::array<std::string_view, 2> kSyncedPreferenceKeys{kTaskCountdownsKey, kTaskShortcutsKey};
bool isSyncedPreferenceKey(std::string_view key);

class UserPrefStore {
public:
    explicit UserPrefStore(std::shared_ptr<PreferenceStore> store);

    // The stored meta; none when missing or unreadable.
    std::optional<UserPrefMeta> readMeta(std::string_view key) const;
    // Completes when the meta is on disk.
    Task<void> writeMeta(std::string_view key, UserPrefMeta meta);
    // The stored meta, else a new pending one (fresh uuid, both times now) stored first.
    Task<UserPrefMeta> metaFor(std::string key);
    // The list as one JSON array text (none when the key holds no list) with its meta; none when
    // there is neither. A list without a meta gets one first (metaFor).
    Task<std::optional<std::pair<std::optional<std::string>, UserPrefMeta>>> valueAndMeta(std::string key);
    // Removes the list when `deleted`; else stores the elements of the JSON array text `value` as
    // texts (each element's text form). False when nothing was applied (no value, not an array);
    // FormatError when `value` is not JSON.
    bool applyValue(std::string_view key, const std::optional<std::string>& value, bool deleted);

    // A local save of `key`'s list: its meta (made first when missing) pending at `at`, except
    // that a list in conflict stays in conflict until it is resolved (an upload of the new list
    // would overwrite the other device's change unseen); then localChanged.
    Task<void> markLocalChange(std::string key, std::int64_t at);

    // Every existing meta of the synced keys set `applied` (after a full upload or download, whose
    // transfer holds the lists as they are here); keys without a meta are left.
    Task<void> markMetasApplied();

    // The delta pass reaches the store through sync/user_pref_sync.hpp (pending changes, upload
    // results, downloaded changes), which keeps the wire records out of this layer.

    // Tells the listeners of changes() on a later turn of the loop, never inside the call.
    void notify(UserPrefChange change);
    Stream<UserPrefChange> changes() const { return changes_.stream(); }

    PreferenceStore& preferences() { return *store_; }

private:
    std::shared_ptr<PreferenceStore> store_;
    StreamController<UserPrefChange> changes_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ksv
