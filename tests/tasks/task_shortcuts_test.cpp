// Task shortcuts: the stored list (no duplicates, every copy removed, stale uuids pruned, an
// unreadable entry skipped and kept), saves marking the synced preference pending, the
// provider's rebuilds, and a shortcut applied to the draft with and without a style.
#include <gtest/gtest.h>

#include "app/app_providers.hpp"
#include "app/draft_providers.hpp"
#include "app/start_up.hpp"
#include "database/task_dao.hpp"
#include "database/user_pref_store.hpp"
#include "platform/preference_store.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/day_values.hpp"
#include "support/test_env.hpp"
#include "support/test_times.hpp"
#include "tasks/task_shortcuts.hpp"

using namespace ksv;
using namespace std::chrono_literals;
using test::runSpinning;

namespace {

class TaskShortcutsTest : public ::testing::Test {
protected:
    Uuid storeTask(const std::string& content, std::optional<StyleModel> style = std::nullopt) {
        TaskModel t = TaskModel::create(wallDate({2026, 3, 2}), {.startTime = test::clockAt(8, 15), .content = content,
                                                                 .style = style, .timezone = "Asia/Tokyo"});
        return runSpinning(db->taskDao().insertTask(std::move(t)));
    }
    std::vector<std::string> stored() const { return prefs->getStringList(kTaskShortcutsKey).value_or(std::vector<std::string>{}); }
    void storeTexts(std::vector<std::string> texts) {
        runSpinning([](Future<void> f) -> Task<void> { co_await f; }(prefs->setStringList(kTaskShortcutsKey, std::move(texts))));
    }

    test::FakeClockScope clock;
    std::filesystem::path dir = test::freshDir("shortcuts");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(dir / "kestrova.db");
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir / "prefs.json");
    UserPrefStore sync{prefs};
    TaskShortcutRepository repo{*db, prefs, [this] { return &sync; }};
};

}  // namespace

// Adding twice keeps one entry, in the order added; removing drops every copy, also copies
// that came in from elsewhere; the cache follows both.
TEST_F(TaskShortcutsTest, AddKeepsOneEntryAndRemoveDropsEveryCopy) {
    const Uuid tea = storeTask("Tea");
    const Uuid walk = storeTask("Walk");
    runSpinning(repo.add(tea));
    EXPECT_EQ(test::contentsOf(runSpinning(repo.all())), (std::vector<std::string>{"Tea"}));
    runSpinning(repo.add(walk));
    runSpinning(repo.add(tea));
    EXPECT_EQ(stored(), (std::vector<std::string>{tea.toBase64Url(), walk.toBase64Url()}));
    EXPECT_EQ(test::contentsOf(runSpinning(repo.all())), (std::vector<std::string>{"Tea", "Walk"}));

    storeTexts({tea.toBase64Url(), walk.toBase64Url(), tea.toBase64Url()});
    runSpinning(repo.remove(tea));
    EXPECT_EQ(stored(), (std::vector<std::string>{walk.toBase64Url()}));
    EXPECT_EQ(test::contentsOf(runSpinning(repo.all())), (std::vector<std::string>{"Walk"}));
}

// A shortcut whose task was deleted for ever is gone from the next load and from the stored
// list; a task only moved to the trash stays a shortcut.
TEST_F(TaskShortcutsTest, AStaleShortcutIsPruned) {
    const Uuid gone = storeTask("Gone");
    const Uuid trashed = storeTask("Trashed");
    const Uuid kept = storeTask("Kept");
    storeTexts({gone.toBase64Url(), trashed.toBase64Url(), kept.toBase64Url()});
    runSpinning(db->taskDao().deleteForever(gone));
    runSpinning(db->taskDao().softDeleteTask(trashed));
    EXPECT_EQ(test::contentsOf(runSpinning(repo.loadAll())), (std::vector<std::string>{"Trashed", "Kept"}));
    EXPECT_EQ(stored(), (std::vector<std::string>{trashed.toBase64Url(), kept.toBase64Url()}));
    EXPECT_EQ(runSpinning(repo.getTask(gone)), std::nullopt);
}

// One stored text that is no uuid is skipped: the others still load, and a later save keeps
// the text as it was, since the user never changed it.
TEST_F(TaskShortcutsTest, AnUnreadableEntryIsSkippedAndKept) {
    const Uuid tea = storeTask("Tea");
    const Uuid walk = storeTask("Walk");
    storeTexts({"not a uuid!", tea.toBase64Url()});
    EXPECT_EQ(repo.loadIds(), (std::vector<Uuid>{tea}));
    EXPECT_EQ(test::contentsOf(runSpinning(repo.all())), (std::vector<std::string>{"Tea"}));
    runSpinning(repo.add(walk));
    EXPECT_EQ(stored(), (std::vector<std::string>{tea.toBase64Url(), walk.toBase64Url(), "not a uuid!"}));
}

// Every save marks the synced preference pending and tells the sync side of a local change.
TEST_F(TaskShortcutsTest, SavesMarkThePreferencePending) {
    UserPrefMeta applied;
    applied.uuid = Uuid::generate();
    applied.syncStatus = SyncStatus::applied;
    runSpinning(sync.writeMeta(kTaskShortcutsKey, applied));
    std::vector<UserPrefChange> changes;
    auto sub = sync.changes().listen([&changes](const UserPrefChange& c) { changes.push_back(c); });
    runSpinning(repo.add(storeTask("Tea")));
    const auto meta = sync.readMeta(kTaskShortcutsKey);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->syncStatus, SyncStatus::pending);
    EXPECT_EQ(meta->uuid, applied.uuid);
    ASSERT_TRUE(test::spinUntil([&changes] { return !changes.empty(); }, 2s));
    EXPECT_EQ(changes.front(), UserPrefChange::localChanged);
}

// Applying fills content, time taken, start time, reminder, account, zone and sync switch, and
// keeps the draft's day, reason and category; without a style the time is zero and the reminder
// off; a shortcut whose task is gone changes nothing.
TEST_F(TaskShortcutsTest, ApplyingFillsTheDraft) {
    StyleModel style;
    style.timeTaken = 45min;
    style.reminder = true;
    style.hide = true;
    const Uuid styled = storeTask("Stretch", style);
    const Uuid plain = storeTask("Plain");
    const Uuid gone = storeTask("Gone");

    ProviderContainer c;
    auto& draft = c.notifier(tempTaskProvider);
    const Uuid category = Uuid::generate();
    draft.setSelectedDate(wallDate({2026, 5, 1}));
    draft.setPgReason(PgReason::planned);
    draft.setCategoryUuid(category);
    draft.setContent("typed");

    const auto applyFrom = [&](const Uuid& uuid) {
        return runSpinning(applyShortcut(repo, draft, runSpinning(db->taskDao().getTask(uuid)).value()));
    };
    EXPECT_TRUE(applyFrom(styled));
    TempItemState s = c.read(tempTaskProvider);
    EXPECT_EQ(s.content, "Stretch");
    EXPECT_EQ(s.timeTaken, std::optional<Duration>(45min));
    EXPECT_EQ(s.selectedTime, wallDateTime({{2026, 3, 2}, 8, 15, 0, 0}));  // the start as the task holds it
    EXPECT_TRUE(s.reminder);
    EXPECT_EQ(s.timezone, std::optional<std::string>("Asia/Tokyo"));
    EXPECT_EQ(s.selectedDate, wallDate({2026, 5, 1}));
    EXPECT_EQ(s.pgReason, PgReason::planned);
    EXPECT_EQ(s.categoryUuid, category);

    EXPECT_TRUE(applyFrom(plain));
    s = c.read(tempTaskProvider);
    EXPECT_EQ(s.content, "Plain");
    EXPECT_EQ(s.timeTaken, std::optional<Duration>(Duration::zero()));
    EXPECT_FALSE(s.reminder);

    const TaskModel goneTask = runSpinning(db->taskDao().getTask(gone)).value();
    storeTexts({gone.toBase64Url()});
    runSpinning(db->taskDao().deleteForever(gone));
    EXPECT_FALSE(runSpinning(applyShortcut(repo, draft, goneTask)));
    EXPECT_EQ(c.read(tempTaskProvider), s);
    EXPECT_TRUE(stored().empty());
}

// The provider lists the shortcuts, rebuilds after addShortcut and removeShortcut, and reads
// the list again after a change applied from another device.
TEST_F(TaskShortcutsTest, ProviderFollowsItsChanges) {
    const Uuid tea = storeTask("Tea");
    const Uuid walk = storeTask("Walk");
    ProviderContainer c({sharedPreferencesProvider.overrideWithValue(prefs), databaseProvider.overrideWithValue(db.get())});
    auto sub = c.listen(taskShortcutsProvider, [](const auto&, const auto&) {});
    EXPECT_TRUE(runSpinning(c.future(taskShortcutsProvider)).empty());
    runSpinning(c.notifier(taskShortcutsProvider).addShortcut(tea));
    EXPECT_EQ(test::contentsOf(runSpinning(c.future(taskShortcutsProvider))), (std::vector<std::string>{"Tea"}));

    // A downloaded list replaced the stored one.
    storeTexts({walk.toBase64Url(), tea.toBase64Url()});
    ensureUserPrefStore(prefs).notify(UserPrefChange::applied);
    ASSERT_TRUE(test::spinUntil([&] {
        const auto v = c.read(taskShortcutsProvider);
        return v.hasValue() && test::contentsOf(*v.valueOrNull()) == std::vector<std::string>{"Walk", "Tea"};
    }, 5s));

    runSpinning(c.notifier(taskShortcutsProvider).removeShortcut(walk));
    EXPECT_EQ(test::contentsOf(runSpinning(c.future(taskShortcutsProvider))), (std::vector<std::string>{"Tea"}));
}
