/*
 * Keeps an ordered list of task uuids in a preference and turns it into tasks read from the
 * database. Writes go through saveIds, which stores the list first and then marks it for sync; the
 * tasks read are held in the repository's cache, which add and remove keep in step. The notifier
 * builds its value from that cache and invalidates itself after its own changes and after an
 * applied download, so the cache has to be right before the rebuild asks for it.
 */
#include "tasks/task_shortcuts.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/app_providers.hpp"
#include "app/draft_providers.hpp"
#include "app/start_up.hpp"
#include "app/user_pref_changes_provider.hpp"
#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "database/user_pref_store.hpp"
#include "platform/event_loop.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"

namespace ksv {

namespace {

// The parser throws on a text it cannot read. Here that becomes an empty result, so one bad entry
// does not end the reading of the others.
std::optional<Uuid> shortcutUuidOfText(const std::string& text) {
    try {
        return Uuid::fromBase64Url(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

Task<std::optional<TaskModel>> loadTaskById(AppDatabase& db, Uuid uuid) { return db.taskDao().getTask(uuid); }

TaskShortcutRepository::TaskShortcutRepository(AppDatabase& db, std::shared_ptr<PreferenceStore> preferences,
                                               SyncStoreLookup syncStore)
    : db_(db), preferences_(std::move(preferences)), syncStore_(std::move(syncStore)) {}

std::vector<Uuid> TaskShortcutRepository::loadIds() const {
    std::vector<Uuid> ids;
    const auto texts = preferences_->getStringList(kTaskShortcutsKey);
    if (!texts) return ids;
    for (const std::string& text : *texts) {
        if (auto id = shortcutUuidOfText(text)) ids.push_back(*id);
        else Logger::instance().warning("Skipped a task shortcut that is not a task id: \"" + text + "\"");
    }
    return ids;
}

// Applies the same test as loadIds with the outcome reversed, so a stored text turns up in exactly
// one of the two results.
std::vector<std::string> TaskShortcutRepository::unreadableTexts() const {
    std::vector<std::string> out;
    if (const auto texts = preferences_->getStringList(kTaskShortcutsKey))
        for (const std::string& text : *texts)
            if (!shortcutUuidOfText(text)) out.push_back(text);
    return out;
}

Task<void> TaskShortcutRepository::saveIds(std::vector<Uuid> ids) {
    // Held over both awaits below, so a second save starts after the first has written its list
    // and its sync mark.
    auto guard = co_await writes_.lock();
    PreferenceStore::StringList texts;
    for (const Uuid& id : ids) texts.push_back(id.toBase64Url());
    for (std::string& kept : unreadableTexts()) texts.push_back(std::move(kept));
    co_await preferences_->setStringList(kTaskShortcutsKey, std::move(texts));
    // An empty lookup function and a lookup that returns null both end with the list written and
    // no mark made.
    if (UserPrefStore* sync = syncStore_ ? syncStore_() : nullptr) {
        co_await sync->markLocalChange(std::string(kTaskShortcutsKey), toEpochMs(EventLoop::instance().now()));
    }
}

Task<void> TaskShortcutRepository::add(Uuid uuid) {
    std::vector<Uuid> ids = loadIds();
    // A uuid already listed returns before the save, so nothing is written or marked for sync.
    if (std::find(ids.begin(), ids.end(), uuid) != ids.end()) co_return;
    ids.push_back(uuid);
    co_await saveIds(std::move(ids));
    if (!cache_) co_return;
    if (auto task = co_await loadTaskById(db_, uuid)) {
        // Tested a second time because dropCache() may have run while the task was being read.
        if (cache_) cache_->push_back(std::move(*task));
    }
}

Task<void> TaskShortcutRepository::remove(Uuid uuid) {
    std::vector<Uuid> ids = loadIds();
    std::erase(ids, uuid);
    if (cache_) std::erase_if(*cache_, [&uuid](const TaskModel& t) { return t.uuid == uuid; });
    co_await saveIds(std::move(ids));
}

Task<std::optional<TaskModel>> TaskShortcutRepository::getTask(Uuid uuid) {
    std::optional<TaskModel> task = co_await loadTaskById(db_, uuid);
    if (!task) co_await remove(uuid);
    co_return task;
}

Task<std::vector<TaskModel>> TaskShortcutRepository::loadAll() {
    std::vector<TaskModel> kept;
    // The loop runs over its own copy of the uuids, so the pruning below can rewrite the stored
    // list without disturbing it.
    for (const Uuid& id : loadIds()) {
        if (auto task = co_await loadTaskById(db_, id)) kept.push_back(std::move(*task));
        else co_await remove(id);
    }
    co_return kept;
}

Task<std::vector<TaskModel>> TaskShortcutRepository::all() {
    if (!cache_) {
        std::vector<TaskModel> loaded = co_await loadAll();
        // An add or a remove that finished meanwhile already saw no cache; the list read here
        // may predate it, so it is kept only while nobody else filled the cache.
        if (!cache_) cache_ = std::move(loaded);
    }
    // Hands out a copy; later changes to the cache do not reach the caller.
    co_return *cache_;
}

const Provider<std::shared_ptr<TaskShortcutRepository>> taskShortcutRepositoryProvider(
    "taskShortcutRepositoryProvider", [](Ref ref) {
        return std::make_shared<TaskShortcutRepository>(*ref.watch(databaseProvider),
                                                        ref.watch(sharedPreferencesProvider),
                                                        [] { return userPrefStoreInstance(); });
    });

Task<std::vector<TaskModel>> TaskShortcutsNotifier::build(Ref ref) {
    auto repository = ref.watch(taskShortcutRepositoryProvider);
    // A list downloaded from another device replaces the stored one: read it again.
    ref.listen(userPrefChangesProvider,
               [ref, weak = std::weak_ptr<TaskShortcutRepository>(repository)](
                   const std::optional<AsyncValue<UserPrefChange>>&, const AsyncValue<UserPrefChange>& next) {
                   if (!next.hasValue() || *next.valueOrNull() != UserPrefChange::applied) return;
                   // The cache has to go before the invalidation: the rebuild calls all() on the
                   // same repository and would get the old list back.
                   if (auto r = weak.lock()) r->dropCache();
                   if (ref.mounted()) ref.invalidateSelf();
               });
    co_return co_await repository->all();
}

Task<void> TaskShortcutsNotifier::addShortcut(Uuid uuid) {
    auto repository = ref().read(taskShortcutRepositoryProvider);
    co_await repository->add(uuid);
    ref().invalidateSelf();
}

Task<void> TaskShortcutsNotifier::removeShortcut(Uuid uuid) {
    auto repository = ref().read(taskShortcutRepositoryProvider);
    co_await repository->remove(uuid);
    ref().invalidateSelf();
}

const AsyncNotifierProvider<TaskShortcutsNotifier> taskShortcutsProvider("taskShortcutsProvider");

TempItemState draftWithShortcut(TempItemState draft, const TaskModel& shortcut) {
    draft.content = shortcut.content;
    draft.timeTaken =
        shortcut.style && shortcut.style->timeTaken ? *shortcut.style->timeTaken : Duration::zero();
    draft.selectedTime = shortcut.startTime;
    draft.reminder = shortcut.style && shortcut.style->reminder.value_or(false);
    draft.progressId = shortcut.link.progressId;
    draft.timezone = shortcut.timezone;
    draft.enableSync = shortcut.sync.enableSync;
    return draft;
}

Task<bool> applyShortcut(TaskShortcutRepository& repository, TempItemNotifier& draft, TaskModel shortcut) {
    if (!shortcut.uuid) co_return false;
    const std::optional<TaskModel> task = co_await repository.getTask(*shortcut.uuid);
    if (!task) co_return false;
    // The draft's state is read after the await, so edits made to it during the load survive in
    // the fields the shortcut does not set.
    draft.setState(draftWithShortcut(draft.state(), *task));
    co_return true;
}

}  // namespace ksv
