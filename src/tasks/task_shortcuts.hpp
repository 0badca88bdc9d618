// Task shortcuts: stored tasks the user marked as presets, listed in the add sheet's header so
// that choosing one fills the draft with that task's content and settings. The list is the
// synced preference "ksvTaskShortcuts" (task uuids as URL-safe base64, in menu order); every
// save marks it pending for sync.
//
// A stored text that is not a uuid is skipped and logged, never dropped: it stays in the stored
// list as it was (the user did not change it), and the readable entries still work. A uuid whose
// task no longer exists (deleted for ever) is pruned when it is met.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/task_model.hpp"
#include "model/temp_item_state.hpp"
#include "model/uuid.hpp"
#include "platform/async.hpp"
#include "platform/provider.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class PreferenceStore;
class TempItemNotifier;
class UserPrefStore;

// The task with that uuid, deleted or not; none when there is no such row.
Task<std::optional<TaskModel>> loadTaskById(AppDatabase& db, Uuid uuid);

class TaskShortcutRepository {
public:
    using SyncStoreLookup = std::function<UserPrefStore*()>;

    // `syncStore` gives the preference-sync store at save time (none: the list is written only).
    TaskShortcutRepository(AppDatabase& db, std::shared_ptr<PreferenceStore> preferences, SyncStoreLookup syncStore);

    // The readable uuids of the stored list, in order (a missing entry is an empty list).
    std::vector<Uuid> loadIds() const;
    // Writes the uuids (and, after them, the stored texts that do not read), then marks the
    // preference pending for sync. Saves run one at a time, in the order they were asked for.
    Task<void> saveIds(std::vector<Uuid> ids);
    // Appends a uuid not yet in the list, and its task to the cache when the cache is loaded.
    Task<void> add(Uuid uuid);
    // Drops every occurrence of the uuid from the list and from the cache.
    Task<void> remove(Uuid uuid);
    // The shortcut's task; none (and the uuid pruned) when it no longer exists.
    Task<std::optional<TaskModel>> getTask(Uuid uuid);
    // The cached list, loaded on first use.
    Task<std::vector<TaskModel>> all();
    // Reads the tasks of all stored uuids, pruning those that no longer exist.
    Task<std::vector<TaskModel>> loadAll();
    // Forgets the cache (the stored list was replaced from outside); the next all() reads again.
    void dropCache() { cache_.reset(); }

private:
    std::vector<std::string> unreadableTexts() const;

    AppDatabase& db_;
    std::shared_ptr<PreferenceStore> preferences_;
    SyncStoreLookup syncStore_;
    std::optional<std::vector<TaskModel>> cache_;
    AsyncMutex writes_;
};

extern const Provider<std::shared_ptr<TaskShortcutRepository>> taskShortcutRepositoryProvider;

// The shortcut tasks in menu order. Rebuilt after addShortcut/removeShortcut and when a
// downloaded list replaced the stored one.
class TaskShortcutsNotifier : public AsyncNotifier<std::vector<TaskModel>> {
public:
    Task<std::vector<TaskModel>> build(Ref ref) override;
    Task<void> addShortcut(Uuid uuid);
    Task<void> removeShortcut(Uuid uuid);
};
extern const AsyncNotifierProvider<TaskShortcutsNotifier> taskShortcutsProvider;

// The draft filled from a shortcut's task: its content, time taken (zero without one), start
// time (none included), reminder (off without one), progress account, zone and sync switch;
// the day, the progress reason and the category stay as the draft had them.
TempItemState draftWithShortcut(TempItemState draft, const TaskModel& shortcut);

// Reads the shortcut's task again and fills the draft from it; false, with the draft unchanged,
// when the task no longer exists (its uuid is pruned then).
Task<bool> applyShortcut(TaskShortcutRepository& repository, TempItemNotifier& draft, TaskModel shortcut);

}  // namespace ksv
