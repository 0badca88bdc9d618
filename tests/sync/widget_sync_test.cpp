// The home widget's entry points on a real database and preference file: the toggle action's URI
// checks one open task of today off (completion time, order key kept, reminder cancelled, the
// time stamp for the main window, then the refresh and the sync), and every other URI or task
// changes nothing; today's list as the widget reads it follows the stored day start.
#include "sync/widget_sync.hpp"

#include <gtest/gtest.h>

#include "app/app_providers.hpp"
#include "app/settings_repository.hpp"
#include "app/widget_updates.hpp"
#include "database/app_database.hpp"
#include "database/now_epoch_ms.hpp"
#include "database/task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "engine/task_reminders.hpp"
#include "model/task_date_time.hpp"
#include "model/task_model.hpp"
#include "model/time_of_day.hpp"
#include "platform/preference_store.hpp"
#include "platform/provider.hpp"
#include "tasks/task_providers.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/day_values.hpp"
#include "support/fake_notification_service.hpp"
#include "support/test_env.hpp"
#include "support/test_times.hpp"

using namespace ksv;
using namespace std::chrono_literals;
using test::runSpinning;

namespace {

Task<void> awaitWidgetFuture(Future<void> f) { co_await f; }

constexpr CivilDate kWidgetDay{2026, 3, 10};
// 2026-03-10 10:00 UTC (the tests run in UTC; the day starts at 06:00).
const WallTime kWidgetNow = WallTime(std::chrono::seconds(1773136800));

class WidgetCallbackTest : public ::testing::Test {
protected:
    WidgetCallbackTest() {
        installHomeWidgetBridge([this]() -> Task<void> {
            ++refreshes;
            co_return;
        });
    }
    ~WidgetCallbackTest() override { installHomeWidgetBridge({}); }

    // A task at 12:00 on the day with its reminder armed.
    Uuid addArmed(const std::string& content, CivilDate day = kWidgetDay, std::int64_t seq = 2048) {
        TaskCreation c;
        c.content = content;
        c.seq = seq;
        c.startTime = test::clockAt(12, 0);
        c.style = StyleModel{};
        c.style->reminder = true;
        const Uuid u = runSpinning(db->taskDao().insertTask(TaskModel::create(wallDate(day), c)));
        runSpinning(rescheduleTaskReminder(*db, get(u)));
        return u;
    }
    TaskModel get(const Uuid& u) { return runSpinning(db->taskDao().getTaskWithOrder(u)).value(); }
    HomeWidgetServices services() {
        HomeWidgetServices s;
        s.database = db.get();
        s.preferences = prefs;
        s.backgroundSync = [this](std::shared_ptr<PreferenceStore> given) -> Task<void> {
            syncedWith.push_back(given.get());
            co_return;
        };
        return s;
    }
    bool run(std::optional<std::string> uri) { return runSpinning(homeWidgetBackgroundCallback(std::move(uri), services())); }
    std::optional<std::int64_t> stamp() {
        PreferenceStore reread(prefsFile);
        return reread.getInt(kLastWidgetUpdateKey);
    }
    test::FakeNotificationService& notifier() { return notifications.service(); }

    test::FakeClockScope clock{kWidgetNow};
    test::FakeNotificationScope notifications;
    std::filesystem::path dir = test::freshDir("widget");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(dir / "kestrova.db");
    std::filesystem::path prefsFile = dir / "shared_preferences.json";
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(prefsFile);
    int refreshes = 0;
    std::vector<PreferenceStore*> syncedWith;
};

}  // namespace

// The widget's one action: the task done now, its key and place kept, its reminder cancelled,
// the stamp the main window looks for on disk, and the widget refreshed and synced afterwards.
TEST_F(WidgetCallbackTest, ToggleActionChecksTodaysTaskOff) {
    const Uuid task = addArmed("Water the plants");
    const Uuid other = addArmed("Call the bank", kWidgetDay, 4096);
    const std::int64_t reminder = taskReminderId(task);
    ASSERT_EQ(get(task).notificationId, std::optional<std::int64_t>(reminder));
    const std::int64_t keyBefore = get(task).seq;
    clock.clock().advance(90s);

    EXPECT_TRUE(run("kestrova://toggle-task?uuid=" + task.toBase64Url()));

    const TaskModel done = get(task);
    EXPECT_TRUE(done.done);
    ASSERT_TRUE(done.completedAt);
    EXPECT_EQ(done.completedAt->millisecondsSinceEpoch(), nowEpochMs());
    EXPECT_EQ(done.seq, keyBefore);
    EXPECT_EQ(notifier().cancelled, std::vector<std::int64_t>{reminder});
    EXPECT_FALSE(done.notificationId);
    EXPECT_EQ(stamp(), std::optional<std::int64_t>(nowEpochMs()));
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(syncedWith, std::vector<PreferenceStore*>{prefs.get()});
    EXPECT_FALSE(get(other).done) << "only the named task";
}

// A URI that is not the toggle action, or a task the widget must not touch (done, in the trash,
// unknown), writes nothing: no stamp, no change of the row, no reminder cancelled, no sync.
TEST_F(WidgetCallbackTest, OtherUrisAndTasksChangeNothing) {
    const Uuid open = addArmed("Open task");
    const Uuid done = addArmed("Done task");
    const Uuid trashed = addArmed("Trashed task");
    {
        TaskModel d = get(done);
        d.done = true;
        d.completedAt = DateTime::fromEpochMillis(1'000'000);
        runSpinning(db->taskDao().updateTask(d));
        TaskModel t = get(trashed);
        t.deleted = true;
        runSpinning(db->taskDao().updateTask(t));
    }
    const std::string id = open.toBase64Url();
    const std::vector<std::optional<std::string>> uris{
        std::nullopt,
        "",
        "not a uri at all",
        "kestrova://toggle-task",
        "kestrova://toggle-task?uuid=",
        "kestrova://toggle-task?id=" + id,
        "kestrova://open-task?uuid=" + id,
        "kestrova://toggle-task/?uuid=" + id.substr(0, 20),
        "kestrova://toggle-task?uuid=" + id + "AA",
        "kestrova://toggle-task?uuid=%%%",
        "kestrova://toggle-task?uuid=" + Uuid::generate().toBase64Url(),
        "kestrova://toggle-task?uuid=" + done.toBase64Url(),
        "kestrova://toggle-task?uuid=" + trashed.toBase64Url(),
    };
    const std::vector<TaskModel> before{get(open), get(done), get(trashed)};
    for (const auto& uri : uris) {
        EXPECT_FALSE(run(uri)) << uri.value_or("(none)");
        const std::vector<TaskModel> after{get(open), get(done), get(trashed)};
        EXPECT_EQ(after, before) << uri.value_or("(none)");
    }
    EXPECT_FALSE(stamp());
    EXPECT_TRUE(notifier().cancelled.empty());
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(syncedWith.empty());
}

// The widget shows the logical today of the stored settings: before the stored day start that is
// still the day before, with the day list's shape (sub-tasks under their parent, not beside it).
TEST_F(WidgetCallbackTest, TodaysListFollowsTheStoredDayStart) {
    addArmed("Tuesday");
    const Uuid monday = addArmed("Monday", {2026, 3, 9});
    TaskCreation sub;
    sub.content = "Monday's step";
    sub.parentId = monday;
    runSpinning(db->taskDao().insertTask(TaskModel::create(wallDate({2026, 3, 9}), sub)));

    EXPECT_EQ(test::contentsOf(runSpinning(loadTodayTasksForWidget(*db, prefs))), std::vector<std::string>{"Tuesday"});
    SettingsRepository repository(prefs);
    SettingsModel later = repository.load();
    later.dayStartTime = timeOfDay(11, 0);
    runSpinning(awaitWidgetFuture(repository.save(later)));
    EXPECT_EQ(test::contentsOf(runSpinning(loadTodayTasksForWidget(*db, prefs))), std::vector<std::string>{"Monday"});
}

// The main window's follower of today's list: without it the widget never hears of a change made
// in the window; with it every new list of today refreshes the widget, and once the root lets it
// go, nothing does.
TEST_F(WidgetCallbackTest, TodaysListRefreshesTheWidgetWhileFollowed) {
    ProviderContainer container({sharedPreferencesProvider.overrideWithValue(prefs),
                                 settingsRepositoryProvider.overrideWithValue(SettingsRepository(prefs)),
                                 loggerProvider.overrideWithValue(&Logger::instance()),
                                 planInferProvider.overrideWithValue(nullptr), databaseProvider.overrideWithValue(db.get())});
    std::shared_ptr<void> follower = followTodayListForHomeWidget(container);
    ASSERT_TRUE(test::spinUntil([&] { return refreshes == 1; }, 10s)) << refreshes;
    addArmed("Added in the window");
    ASSERT_TRUE(test::spinUntil([&] { return refreshes == 2; }, 10s)) << refreshes;
    follower.reset();
    addArmed("Added later");
    test::spinUntil([] { return false; }, 300ms);
    EXPECT_EQ(refreshes, 2);
}

// Today's list is read once: while My Day shows today the follower hears My Day's own list, so a
// write runs the day's statement once (not once per list) and the follower holds no list of its
// own; while My Day shows another day the follower reads today itself and still refreshes, and
// back on today it lets its own list go again.
TEST_F(WidgetCallbackTest, FollowerReadsTodayThroughMyDaysList) {
    ProviderContainer container({sharedPreferencesProvider.overrideWithValue(prefs),
                                 settingsRepositoryProvider.overrideWithValue(SettingsRepository(prefs)),
                                 loggerProvider.overrideWithValue(&Logger::instance()),
                                 planInferProvider.overrideWithValue(nullptr), databaseProvider.overrideWithValue(db.get())});
    const std::string daySql = TaskOrderDao::tasksOfDateQuery(kWidgetDay, std::nullopt).sql;
    int dayReads = 0;
    db->setStatementObserver([&](std::string_view sql) {
        if (sql == daySql) ++dayReads;
    });
    const auto insert = [&](const std::string& content, CivilDate day) {
        TaskCreation c;
        c.content = content;
        runSpinning(db->taskDao().insertTask(TaskModel::create(wallDate(day), c)));
    };
    auto myDay = container.listen(tasksProvider(false), [](const auto&, const auto&) {});
    ASSERT_TRUE(test::spinUntil([&] { return container.read(tasksProvider(false)).hasValue(); }, 10s));
    std::shared_ptr<void> follower = followTodayListForHomeWidget(container);
    ASSERT_TRUE(test::spinUntil([&] { return refreshes == 1; }, 10s)) << refreshes;
    EXPECT_FALSE(container.exists(todayTasksProvider)) << "no second list of today";

    dayReads = 0;
    insert("Added in the window", kWidgetDay);
    ASSERT_TRUE(test::spinUntil([&] { return refreshes == 2; }, 10s)) << refreshes;
    test::spinUntil([] { return false; }, 300ms);
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(dayReads, 1) << "one read of the day for My Day and the widget";

    container.notifier(selectedDateProvider).setDate(kWidgetDay.plusDays(1));
    ASSERT_TRUE(test::spinUntil([&] { return container.exists(todayTasksProvider); }, 10s));
    const int before = refreshes;
    insert("Added while tomorrow shows", kWidgetDay);
    EXPECT_TRUE(test::spinUntil([&] { return refreshes > before; }, 10s)) << "today is still followed";

    container.notifier(selectedDateProvider).setDate(kWidgetDay);
    EXPECT_TRUE(test::spinUntil([&] { return !container.exists(todayTasksProvider); }, 10s));
    const int back = refreshes;
    insert("Added back on today", kWidgetDay);
    EXPECT_TRUE(test::spinUntil([&] { return refreshes > back; }, 10s));
    db->setStatementObserver(nullptr);
}
