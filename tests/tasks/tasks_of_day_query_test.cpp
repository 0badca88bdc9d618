// The day lists: today's generated before it is shown, past dates never generated, future
// dates merging potential tasks with tasks, live updates, and a failed generation beside the list.
#include <gtest/gtest.h>

#include "database/task_dao.hpp"
#include "engine/api_failure.hpp"
#include "engine/day_generation.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/day_values.hpp"
#include "support/fake_notification_service.hpp"
#include "tasks/day_list_steps.hpp"
#include "tasks/tasks_of_day_query.hpp"

using namespace ksv;
using namespace std::chrono_literals;
using test::runSpinning;

namespace {

constexpr const char* kQueryZone = "Europe/Berlin";
const CivilDate kQueryToday{2026, 3, 10};

class TasksOfDayQueryTest : public ::testing::Test {
protected:
    TasksOfDayQueryTest() {
        test::ensureInferCore();
        settings.timezone = kQueryZone;
        test::DayPlanRow first, second;
        first.model = test::everyDayPlanModel("Walk at {{ at }}", "08:00");
        first.model.style = StyleModel{};
        first.model.style->timeTaken = 45min;
        first.seq = 1;
        second.model = test::everyDayPlanModel("Then tea");
        second.seq = 2;
        auto body = [&](Tx& tx) {
            test::insertDayPlan(tx, *db, first);
            test::insertDayPlan(tx, *db, second);
        };
        runSpinning(db->transaction(body));
    }

    TasksOfDayQuery query(bool withClient = true) {
        return TasksOfDayQuery(*db, settings, nullptr, withClient ? service.client(kQueryZone) : nullptr);
    }

    test::FakeClockScope clock{WallTime(std::chrono::seconds(1773133200))};  // 10:00 in Berlin
    test::FakeNotificationScope notifications;
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::freshDir("dayquery") / "kestrova.db");
    test::FakeInferService service;
    SettingsModel settings;
};

}  // namespace

// Today's one-shot list generates first and comes back through the list steps: the inferred
// time of the untimed entry and the filled "{{ at }}" text.
TEST_F(TasksOfDayQueryTest, FetchTodayGeneratesAndPrepares) {
    const auto list = runSpinning(query().fetch(kQueryToday));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].content(), "Walk at 08:00");
    EXPECT_EQ(list[1].content(), "Then tea");
    ASSERT_TRUE(list[1].inferTime());
    EXPECT_EQ(list[1].inferTime()->hour(), 8);
    EXPECT_EQ(list[1].inferTime()->minute(), 45);
    EXPECT_EQ(service.server.requests().size(), 1u);
}

// Past dates are read, never generated; without a client today is only read too.
TEST_F(TasksOfDayQueryTest, PastDatesAndNoClientNeverGenerate) {
    EXPECT_TRUE(runSpinning(query().fetch({2026, 3, 9})).empty());
    EXPECT_TRUE(runSpinning(query(false).fetch(kQueryToday)).empty());
    EXPECT_EQ(service.server.requests().size(), 0u);
    EXPECT_EQ(query().kindOf(std::nullopt), DayKind::undated);
    EXPECT_EQ(query().kindOf(CivilDate{2026, 3, 11}), DayKind::future);
}

// Hidden tasks come through the query; the screens that show rows drop them by showHidden.
TEST_F(TasksOfDayQueryTest, HiddenTasksStayInTheList) {
    const CivilDate yesterday{2026, 3, 9};
    StyleModel hide;
    hide.hide = true;
    runSpinning(db->taskDao().insertTask(TaskModel::create(wallDate(yesterday), {.content = "shown", .seq = 1})));
    runSpinning(db->taskDao().insertTask(
        TaskModel::create(wallDate(yesterday), {.content = "hidden", .seq = 2, .style = hide})));
    const auto list = runSpinning(query().fetch(yesterday));
    ASSERT_EQ(test::contentsOf(list), (std::vector<std::string>{"shown", "hidden"}));
    EXPECT_FALSE(isHiddenEntry(list[0]));
    EXPECT_TRUE(isHiddenEntry(list[1]));
}

// A future date lists its potential tasks and its stored tasks in one list by key.
TEST_F(TasksOfDayQueryTest, FutureDateMergesPotentialTasksByKey) {
    const CivilDate tomorrow = kQueryToday.nextDay();
    runSpinning(generateDayPTasks(*db, service.client(kQueryZone), settings, nullptr, tomorrow));
    TaskModel own = TaskModel::create(wallDate(tomorrow), {.content = "dentist", .seq = 1});
    runSpinning(db->taskDao().insertTask(own));
    const auto list = runSpinning(query().fetch(tomorrow));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].content(), "dentist");
    EXPECT_TRUE(list[1].asPTask() && list[2].asPTask());
    EXPECT_LT(list[1].seq(), list[2].seq());
}

// The live list of today: generated, then emitted again when a task is added.
TEST_F(TasksOfDayQueryTest, WatchTodayEmitsAfterGeneratingAndOnChanges) {
    std::vector<std::size_t> sizes;
    auto sub = query().watch(kQueryToday, std::nullopt).listen([&](const std::vector<TaskWrapper>& l) {
        sizes.push_back(l.size());
    });
    ASSERT_TRUE(test::spinUntil([&] { return !sizes.empty(); }));
    EXPECT_EQ(sizes.front(), 2u);
    runSpinning(db->taskDao().insertTask(TaskModel::create(wallDate(kQueryToday), {.content = "extra"})));
    ASSERT_TRUE(test::spinUntil([&] { return sizes.back() == 3u; }, 3s)) << ::testing::PrintToString(sizes);
}

// A generation that fails never hides the day's stored tasks: the list shows them, the failure
// is reported with a way to run the pass again, the service's failures are tried again on the
// list's delays, and a pass that runs through reports the day as fine and lists its tasks.
TEST_F(TasksOfDayQueryTest, FailedGenerationKeepsStoredTasksAndIsTriedAgain) {
    runSpinning(db->taskDao().insertTask(TaskModel::create(wallDate(kQueryToday), {.content = "mine", .seq = 9})));
    service.failStatus = 503;
    const int& refusals = service.failures;
    struct Report {
        CivilDate date;
        std::exception_ptr error;
        std::function<void()> retry;
    };
    std::vector<Report> reports;
    TasksOfDayQuery q(*db, settings, nullptr, service.client(kQueryZone), {},
                      [&](CivilDate d, std::exception_ptr e, std::function<void()> retry) {
                          reports.push_back({d, e, std::move(retry)});
                      });
    std::vector<std::vector<std::string>> lists;
    bool failed = false;
    auto sub = q.watch(kQueryToday, std::nullopt)
                   .listen([&](const std::vector<TaskWrapper>& l) { lists.push_back(test::contentsOf(l)); },
                           [&](std::exception_ptr) { failed = true; });
    ASSERT_TRUE(test::spinUntil([&] { return !lists.empty() && !reports.empty(); }));
    EXPECT_EQ(lists.back(), std::vector<std::string>{"mine"});
    EXPECT_EQ(reports.back().date, kQueryToday);
    ASSERT_TRUE(reports.back().error);
    EXPECT_THROW(std::rethrow_exception(reports.back().error), ApiFailure);
    ASSERT_TRUE(reports.back().retry);

    // Three automatic attempts after 600, 1200 and 2400 ms, then none.
    for (const auto delay : {600ms, 1200ms, 2400ms}) {
        const int before = refusals;
        clock.clock().advance(delay - 1ms);
        test::spinUntil([] { return false; }, 100ms);
        EXPECT_EQ(refusals, before) << delay.count();
        clock.clock().advance(1ms);
        ASSERT_TRUE(test::spinUntil([&] { return refusals == before + 1 && reports.size() == std::size_t(before + 1); }))
            << delay.count();
    }
    clock.clock().advance(60s);
    test::spinUntil([] { return false; }, 100ms);
    EXPECT_EQ(refusals, 4);
    EXPECT_FALSE(failed);
    EXPECT_EQ(lists.back(), std::vector<std::string>{"mine"});

    // The user's retry once the service is back: generated, the tasks listed, reported fine.
    service.failStatus = 0;
    reports.back().retry();
    ASSERT_TRUE(test::spinUntil([&] { return !reports.back().error && lists.back().size() == 3u; }, 3s))
        << ::testing::PrintToString(lists.back());
    EXPECT_EQ(reports.back().date, kQueryToday);
    EXPECT_FALSE(failed);
}

// A database error of the pass is reported but not tried again by itself.
TEST_F(TasksOfDayQueryTest, OtherFailuresAreNotRetriedByThemselves) {
    EXPECT_EQ(tasksRetryDelay(0, std::make_exception_ptr(std::runtime_error("database is locked"))), std::nullopt);
    EXPECT_EQ(tasksRetryDelay(2, std::make_exception_ptr(ApiFailure("down", 503))), Duration(2400ms));
    EXPECT_EQ(tasksRetryDelay(0, std::make_exception_ptr(ApiFailure("no route", std::nullopt))), Duration(600ms));
    EXPECT_EQ(tasksRetryDelay(3, std::make_exception_ptr(ApiFailure("down", 503))), std::nullopt);
}

// The steps run in their order: sub-entries are attached before the keyword looks at the display
// text (the parent is found by its sub-task), the time is inferred before the placeholder is
// filled, and the filled text reaches the nested copy too.
TEST(PrepareDayList, NestsInfersFiltersThenRenders) {
    using test::dayTask;
    TaskModel walk = dayTask({.content = "Walk", .start = test::clockAt(9, 0), .minutesTaken = 30});
    walk.uuid = test::uuidOf(1);
    TaskModel call = dayTask({.content = "Call at {{at}}"});
    call.uuid = test::uuidOf(2);
    TaskModel dial = dayTask({.content = "dial at {{at}}"});
    dial.uuid = test::uuidOf(3);
    dial.link.parentId = call.uuid;
    const std::vector<TaskWrapper> entries = {TaskWrapper::task(1, walk), TaskWrapper::task(2, call),
                                              TaskWrapper::task(3, dial)};
    SearchModel filter;
    filter.keyword = "DIAL";
    const auto list = prepareDayList(entries, filter);
    ASSERT_EQ(test::contentsOf(list), std::vector<std::string>{"Call at 09:30"});
    ASSERT_TRUE(list[0].subs());
    // The sub-entry has no time of its own and none inferred, so its placeholder stays.
    EXPECT_EQ(displayText(list[0]), "Call at 09:30: dial at {{at}}");
    EXPECT_EQ(test::contentsOf(prepareDayList(entries, {})), (std::vector<std::string>{"Walk", "Call at 09:30"}));
}
