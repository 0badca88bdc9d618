// My Day's page state without a display: the title and date line in the interface language, the
// day chooser's calendar days, the day before, the menu's entries from the live providers, the
// import callback, the summary copy and its failures, and the two notices (yesterday's count,
// the countdowns that ran out) with and without a message-bar host.
#include <gtest/gtest.h>

#include <any>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/countdown_providers.hpp"
#include "app/daily_jobs.hpp"
#include "app/date_locale_names.hpp"
#include "app/intro_state.hpp"
#include "app/logical_day.hpp"
#include "app/route_table.hpp"
#include "app/widgets/text_import_dialog_state.hpp"
#include "database/task_dao.hpp"
#include "database/user_pref_store.hpp"
#include "engine/countdown_service.hpp"
#include "engine/task_countdown.hpp"
#include "model/task_date_time.hpp"
#include "platform/clipboard.hpp"
#include "platform/run.hpp"
#include "platform/texts.hpp"
#include "database/task_order_dao.hpp"
#include "support/fake_notification_service.hpp"
#include "support/test_env.hpp"
#include "tasks/day_data_rows.hpp"
#include "tasks/my_day_page_state.hpp"
#include "tasks/task_providers.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

struct MyDayRecordedBars : MessageBarHost {
    std::vector<std::string> shown;
    void showMessageBar(const std::string& text, Duration) override { shown.push_back(text); }
};

// Mounted for the test's life; a test unmounts it to see what happens without a host.
struct MyDayBarsMounted {
    MyDayRecordedBars bars;
    MyDayBarsMounted() { appMessengerKey.mount(&bars); }
    ~MyDayBarsMounted() { appMessengerKey.unmount(&bars); }
};

struct MyDayRecordingClipboard : Clipboard {
    std::vector<std::string> texts;
    bool fail = false;
    void setText(std::string_view text) override {
        if (fail) throw std::runtime_error("The clipboard is not available");
        texts.emplace_back(text);
    }
};

class MyDayPageStateTest : public ::testing::Test {
protected:
    MyDayPageStateTest()
        : container({sharedPreferencesProvider.overrideWithValue(store),
                     settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
                     loggerProvider.overrideWithValue(&Logger::instance()),
                     planInferProvider.overrideWithValue(nullptr), databaseProvider.overrideWithValue(db.get())}) {
        SettingsModel s;
        s.autoGenerateTasks = false;
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(SettingsRepository(store).save(s)));
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store->setBool("intro_done", true)));
        runUntilComplete(loadIntroState(IntroState::instance(), store));
        router = buildRouter(IntroState::instance());
        router->start("/");
    }
    ~MyDayPageStateTest() override {
        CountdownService::shutDown();
        AppLocalizations::setCurrent(Language::en);
    }

    void show(CivilDate day) {
        container.notifier(dateIsUnspecifiedProvider).set(false);
        container.notifier(selectedDateProvider).setDate(day);
    }
    void insertTask(std::optional<CivilDate> day, const std::string& content) {
        TaskCreation c;
        c.content = content;
        TaskModel t = TaskModel::create(day ? std::optional<DateTime>(wallDate(*day)) : std::nullopt, std::move(c));
        runUntilComplete(db->taskDao().insertTask(std::move(t)));
    }
    std::vector<std::string> contentsOn(CivilDate day) {
        std::vector<std::string> out;
        for (const TaskWrapper& w : runUntilComplete(db->taskOrderDao().taskWrappersOfDate(day, std::nullopt, true)))
            out.push_back(w.content());
        return out;
    }
    // The menu once the lists it looks at have loaded.
    std::vector<std::string> settledMenu(MyDayPageState& state, const std::vector<std::string>& expected) {
        test::spinUntil([&] { return state.menuValues() == expected; }, 5s);
        return state.menuValues();
    }

    // 10:00 UTC on 1 March 2026.
    test::FakeClockScope clock{WallTime(Duration(DateTime::utc(2026, 3, 1, 10).microsecondsSinceEpoch()))};
    test::FakeNotificationScope notifications;
    std::filesystem::path dir = test::freshDir("my-day-state");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(dir / "kestrova.db");
    std::shared_ptr<PreferenceStore> store = std::make_shared<PreferenceStore>(dir / "prefs.json");
    ProviderContainer container;
    std::unique_ptr<Router> router;
};

}  // namespace

// Catches a date line built from the wrong names, a leading zero on the day, or the undated
// list offering the chooser.
TEST(MyDayTitleTest, TitleAndDateLineInTheInterfaceLanguage) {
    struct Case {
        const char* language;
        std::optional<CivilDate> day;
        std::string heading, line;
        bool choosesDay;
    };
    const Case cases[] = {
        {"en", CivilDate{2026, 12, 14}, "My Day", "Monday, December 14", true},
        {"en", CivilDate{2026, 3, 1}, "My Day", "Sunday, March 1", true},
        {"en", std::nullopt, "My Task", "Unscheduled Tasks", false},
        {"es", CivilDate{2026, 12, 14}, "Mi día", "lunes, diciembre 14", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        AppLocalizations::setCurrent(std::string_view(c.language) == "es" ? Language::es : Language::en);
        const MyDayTitle t = myDayTitle(c.day, dateLocaleNamesFor(c.language));
        EXPECT_EQ(t.heading, c.heading);
        EXPECT_EQ(t.line, c.line);
        EXPECT_EQ(t.lineChoosesDay, c.choosesDay);
    }
    AppLocalizations::setCurrent(Language::en);
}

// Catches the chooser's days taken as 24-hour steps or off by one across a month or a year, and
// a check mark on a day that is not shown.
TEST(MyDayTitleTest, DayChooserOffersCalendarDaysAroundToday) {
    struct Case {
        CivilDate today;
        std::optional<CivilDate> shown;
        CivilDate yesterday, tomorrow;
        std::vector<bool> checked;
    };
    const Case cases[] = {
        {{2026, 3, 1}, CivilDate{2026, 3, 1}, {2026, 2, 28}, {2026, 3, 2}, {false, true, false}},
        {{2024, 12, 31}, CivilDate{2025, 1, 1}, {2024, 12, 30}, {2025, 1, 1}, {false, false, true}},
        {{2024, 3, 1}, CivilDate{2024, 2, 29}, {2024, 2, 29}, {2024, 3, 2}, {true, false, false}},
        {{2026, 6, 10}, CivilDate{2026, 1, 1}, {2026, 6, 9}, {2026, 6, 11}, {false, false, false}},
        {{2026, 6, 10}, std::nullopt, {2026, 6, 9}, {2026, 6, 11}, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today.year * 10000 + c.today.month * 100 + c.today.day);
        const std::vector<DayChoice> choices = dayChooserChoices(c.today, c.shown);
        ASSERT_EQ(choices.size(), 3u);
        EXPECT_EQ(choices[0].label, "Yesterday");
        EXPECT_EQ(choices[1].label, "Today");
        EXPECT_EQ(choices[2].label, "Tomorrow");
        EXPECT_EQ(choices[0].day, c.yesterday);
        EXPECT_EQ(choices[1].day, c.today);
        EXPECT_EQ(choices[2].day, c.tomorrow);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(choices[i].current, c.checked[i]) << i;
    }
}

// Catches "task" and "tasks" chosen by anything but the language's plural rule.
TEST(MyDayTitleTest, YesterdayTextFollowsThePluralRule) {
    struct Case {
        Language language;
        std::int64_t count;
        std::string text;
    };
    const Case cases[] = {
        {Language::en, 1, "You have 1 uncompleted task from yesterday"},
        {Language::en, 3, "You have 3 uncompleted tasks from yesterday"},
        {Language::es, 1, "Tienes 1 tarea sin completar de ayer"},
        {Language::es, 21, "Tienes 21 tareas sin completar de ayer"},
        {Language::zh, 1, "你有 1 个昨天未完成的任务"},
    };
    for (const Case& c : cases) {
        AppLocalizations::setCurrent(c.language);
        EXPECT_EQ(yesterdayUncompletedText(c.count), c.text);
    }
    AppLocalizations::setCurrent(Language::en);
}

// Catches the mode read from anything but dateIsUnspecifiedProvider, the day before computed in
// hours (a day that lost an hour to summer time), and a chosen day that does not ask the list to
// scroll once more.
TEST_F(MyDayPageStateTest, ModeShownDayAndTheDayBefore) {
    MyDayPageState state(container, *router, *db);
    int changes = 0;
    state.setOnChange([&] { ++changes; });

    show({2026, 3, 1});
    EXPECT_TRUE(state.dateSpecified());
    EXPECT_EQ(state.previousDay(), (CivilDate{2026, 2, 28}));
    EXPECT_EQ(state.title().line, "Sunday, March 1");

    SettingsModel berlin = container.read(settingsProvider);
    berlin.timezone = "Europe/Berlin";
    runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(container.notifier(settingsProvider).update(berlin)));
    show({2026, 3, 30});
    EXPECT_EQ(state.previousDay(), (CivilDate{2026, 3, 29})) << "the day after the clocks went forward";

    container.notifier(isFirstViewMyDayProvider).set(false);
    state.chooseDay({2026, 4, 2});
    EXPECT_EQ(container.read(selectedDateProvider), (CivilDate{2026, 4, 2}));
    EXPECT_TRUE(container.read(isFirstViewMyDayProvider));

    const int before = changes;
    container.notifier(dateIsUnspecifiedProvider).set(true);
    EXPECT_GT(changes, before) << "the page is told of the mode";
    EXPECT_FALSE(state.dateSpecified());
    EXPECT_EQ(state.shownDate(), std::nullopt);
    EXPECT_EQ(state.previousDay(), std::nullopt);
    EXPECT_EQ(state.title().heading, "My Task");
}

// Catches the chooser's "Today" taken from the calendar date: at 05:59, before the day start, the
// day My Day shows is still the day before, and that day carries the check mark as "Today".
TEST_F(MyDayPageStateTest, DayChooserTodayIsTheLogicalDay) {
    struct Case {
        int hour, minute;
        CivilDate today;
    };
    const Case cases[] = {{5, 59, {2028, 2, 28}}, {0, 30, {2028, 2, 28}}, {6, 0, {2028, 2, 29}}};
    SettingsModel utc = container.read(settingsProvider);
    utc.timezone = "UTC";
    runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(container.notifier(settingsProvider).update(utc)));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute);
        clock.clock().setNow(WallTime(Duration(DateTime::utc(2028, 2, 29, c.hour, c.minute).microsecondsSinceEpoch())));
        container.notifier(dayClockProvider).refresh();
        MyDayPageState state(container, *router, *db);
        EXPECT_EQ(state.today(), c.today);
        show(c.today);
        const std::vector<DayChoice> choices = state.dayChoices();
        ASSERT_EQ(choices.size(), 3u);
        EXPECT_EQ(choices[1].day, c.today);
        EXPECT_TRUE(choices[1].current) << "the shown day is today";
    }
}

// Catches the menu's conditions read from stale or unloaded lists: the day's entries, the
// undated ones in My Task, and potential tasks that make "Clear virtual tasks" appear.
TEST_F(MyDayPageStateTest, MenuFollowsTheShownList) {
    using V = std::vector<std::string>;
    const CivilDate day{2026, 3, 1};
    show(day);
    MyDayPageState state(container, *router, *db);
    EXPECT_EQ(settledMenu(state, V{"import", "journal"}), (V{"import", "journal"}));

    // Potential tasks that today's list does not show still have something to clear.
    test::insertDayPotentialTask(*db, day);
    EXPECT_EQ(settledMenu(state, V{"import", "delete_ptasks", "journal"}), (V{"import", "delete_ptasks", "journal"}));
    insertTask(day, "Read");
    EXPECT_EQ(settledMenu(state, V{"import", "export", "multi-select", "delete_ptasks", "journal"}),
              (V{"import", "export", "multi-select", "delete_ptasks", "journal"}));

    runUntilComplete(state.clearVirtualTasks());
    EXPECT_EQ(settledMenu(state, V{"import", "export", "multi-select", "journal"}),
              (V{"import", "export", "multi-select", "journal"}));

    container.notifier(dateIsUnspecifiedProvider).set(true);
    EXPECT_EQ(settledMenu(state, V{"import"}), (V{"import"}));
    insertTask(std::nullopt, "Someday");
    EXPECT_EQ(settledMenu(state, V{"import", "multi-select"}), (V{"import", "multi-select"}));
}

// Catches the import page's callback answering success for an empty text, losing the
// importer's error, or filing the tasks under another day than the shown one.
TEST_F(MyDayPageStateTest, ImportCallbackAnswersForTheDialog) {
    const CivilDate day{2026, 3, 1};
    show(day);
    MyDayPageState state(container, *router, *db);
    const TextImportDialogOptions options = state.importOptions();
    EXPECT_EQ(options.title, "Import Tasks");
    EXPECT_EQ(options.hint, "Paste task JSON or one task per line");
    EXPECT_EQ(options.buttonLabel, "Import");
    EXPECT_FALSE(options.allowFile);
    EXPECT_EQ(options.extensions, (std::vector<std::string>{"json"}));

    struct Case {
        std::string text, answer;
    };
    const Case cases[] = {
        {"", ""},
        {"42", "Invalid format: expected string, map, or list"},
        {"Read\n\n   Walk  ", "success"},
    };
    for (const Case& c : cases) EXPECT_EQ(runUntilComplete(options.onImport(c.text)), c.answer) << c.text;
    EXPECT_EQ(contentsOn(day), (std::vector<std::string>{"Read", "Walk"}));
}

// Catches a summary copied or announced for the wrong day, a message shown after the page went,
// and a failing clipboard that fails silently.
TEST_F(MyDayPageStateTest, SummaryCopyAndItsMessages) {
    MyDayBarsMounted mounted;
    const CivilDate day{2026, 3, 1};
    show(day);
    MyDayPageState state(container, *router, *db);
    MyDayRecordingClipboard clipboard;

    runUntilComplete(state.copySummary(clipboard, [] { return true; }));
    EXPECT_TRUE(clipboard.texts.empty());
    EXPECT_EQ(mounted.bars.shown, (std::vector<std::string>{"No tasks to export"}));

    insertTask(day, "Read");
    insertTask(day.nextDay(), "Not today");
    mounted.bars.shown.clear();
    runUntilComplete(state.copySummary(clipboard, [] { return true; }));
    EXPECT_EQ(clipboard.texts, (std::vector<std::string>{"Read, "}));
    EXPECT_EQ(mounted.bars.shown, (std::vector<std::string>{"Tasks copied to clipboard"}));

    mounted.bars.shown.clear();
    runUntilComplete(state.copySummary(clipboard, [] { return false; }));
    EXPECT_EQ(clipboard.texts.size(), 2u) << "copied even when the page is gone";
    EXPECT_TRUE(mounted.bars.shown.empty());

    clipboard.fail = true;
    runUntilComplete(state.copySummary(clipboard, [] { return true; }));
    EXPECT_EQ(mounted.bars.shown, (std::vector<std::string>{"The clipboard is not available"}));
}

// Catches a notice shown twice, shown for 0, lost when no bar host is mounted, or a count that
// arrived before the page was built being lost.
TEST_F(MyDayPageStateTest, YesterdayNoticeIsShownOnce) {
    auto& count = container.notifier(yesterdayUncompletedCountProvider);
    count.set(1);
    MyDayBarsMounted mounted;
    MyDayPageState state(container, *router, *db);
    EXPECT_EQ(mounted.bars.shown, (std::vector<std::string>{"You have 1 uncompleted task from yesterday"}));
    EXPECT_EQ(container.read(yesterdayUncompletedCountProvider), std::nullopt);

    count.set(3);
    count.set(0);
    count.set(-2);
    EXPECT_EQ(mounted.bars.shown, (std::vector<std::string>{"You have 1 uncompleted task from yesterday",
                                                            "You have 3 uncompleted tasks from yesterday"}));
    EXPECT_EQ(container.read(yesterdayUncompletedCountProvider), std::optional<std::int64_t>(-2));

    appMessengerKey.unmount(&mounted.bars);
    count.set(5);
    EXPECT_EQ(container.read(yesterdayUncompletedCountProvider), std::optional<std::int64_t>(5))
        << "kept while no bar can show it";
    EXPECT_EQ(mounted.bars.shown.size(), 2u);
    // The next My Day with a bar host takes it.
    MyDayBarsMounted again;
    MyDayPageState later(container, *router, *db);
    EXPECT_EQ(again.bars.shown, (std::vector<std::string>{"You have 5 uncompleted tasks from yesterday"}));
    EXPECT_EQ(container.read(yesterdayUncompletedCountProvider), std::nullopt);
}

// Catches expired countdowns without their bars (also when the store settled them first), a bar
// per rebuild for the same countdown, bars shown after the page went, and changes dropped when
// no bar can be shown.
TEST_F(MyDayPageStateTest, ExpiredCountdownsGetOneBarEach) {
    const Uuid tasks[] = {Uuid::parse("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4c01"),
                          Uuid::parse("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4c02"),
                          Uuid::parse("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4c03")};
    auto stored = [&](const Uuid& task, const std::string& name, std::optional<Duration> ranFor) {
        TaskCountdown::Options o;
        o.state = CountdownState::inProgress;
        o.shouldAutoContinue = false;
        if (ranFor) o.startTime = toEpochMs(clock.clock().now()) - std::chrono::duration_cast<std::chrono::milliseconds>(*ranFor).count();
        return TaskCountdown(task, 25min, name, "", false, o).toJson().dump();
    };
    auto seed = [&](std::vector<std::string> texts) {
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store->setStringList(kTaskCountdownsKey, texts)));
    };
    seed({stored(tasks[0], "Tea", 30min), stored(tasks[1], "Still going", 5min), stored(tasks[2], "Laundry", 26min)});
    CountdownService& service = CountdownService::init(store, nullptr);

    MyDayBarsMounted mounted;
    MyDayPageState state(container, *router, *db);
    // The store's own settling runs before the page's first frame is drawn; what it would
    // settle silently was taken when the page was built.
    clock.clock().advanceToNextTimer();
    EXPECT_EQ(state.noticeExpiredCountdowns([] { return true; }), (std::vector<std::string>{"Tea", "Laundry"}));
    EXPECT_EQ(mounted.bars.shown, (std::vector<std::string>{"Tea", "Laundry"}));
    EXPECT_TRUE(state.noticeExpiredCountdowns([] { return true; }).empty()) << "no longer running";
    EXPECT_EQ(service.get(tasks[1])->state, CountdownState::inProgress);

    // The page went before the check ran, or no host is mounted: no bars, the change still made.
    CountdownService::shutDown();
    seed({stored(tasks[0], "Tea", 30min), stored(tasks[2], "Laundry", 26min)});
    CountdownService& again = CountdownService::init(store, nullptr);
    EXPECT_TRUE(state.noticeExpiredCountdowns([] { return false; }).empty());
    EXPECT_NE(again.get(tasks[0])->state, CountdownState::inProgress);
    CountdownService::shutDown();
    seed({stored(tasks[2], "Laundry", 26min)});
    CountdownService& third = CountdownService::init(store, nullptr);
    appMessengerKey.unmount(&mounted.bars);
    EXPECT_TRUE(state.noticeExpiredCountdowns([] { return true; }).empty());
    EXPECT_NE(third.get(tasks[2])->state, CountdownState::inProgress);
    EXPECT_EQ(mounted.bars.shown.size(), 2u);
}

// Catches the journal opened without its day or the multi-select page under another route.
TEST_F(MyDayPageStateTest, MenuPagesArePushedWithTheShownDay) {
    show({2026, 3, 1});
    MyDayPageState state(container, *router, *db);
    state.openJournal();
    ASSERT_EQ(router->current().path, "/journal");
    const CivilDate* extra = std::any_cast<CivilDate>(&router->current().extra);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(*extra, (CivilDate{2026, 3, 1}));
    router->pop();
    state.openMultiSelect();
    EXPECT_EQ(router->current().path, "/my-day/multi-select");
    EXPECT_EQ(router->depth(), 2u);
}
