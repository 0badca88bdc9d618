// Inferred times of day-list entries and the placement of fixed-time entries among them.
#include <gtest/gtest.h>

#include "engine/time_placement.hpp"
#include "support/day_values.hpp"

using namespace ksv;
using ksv::test::contentsOf;
using ksv::test::dayTask;

namespace {

TaskWrapper placementEntry(test::DayTaskValues given) { return TaskWrapper::task(0, dayTask(given)); }

std::optional<std::string> placementInferClock(const TaskWrapper& w) {
    if (!w.inferTime()) return std::nullopt;
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", w.inferTime()->hour(), w.inferTime()->minute());
    return std::string(text);
}

}  // namespace

// The chain of inferred times: a wrong end (start plus time taken), a chain that does not stop at
// an entry without a duration, or a first entry that gets a time would all show here.
TEST(FillInferTimes, ChainsEndsOfEntriesAndStopsWithoutDuration) {
    std::vector<TaskWrapper> list = {
        placementEntry({.content = "A", .start = ksv::test::clockAt(8, 0), .minutesTaken = 60}),
        placementEntry({.content = "B", .minutesTaken = 30}),
        placementEntry({.content = "C"}),
        placementEntry({.content = "D", .minutesTaken = 10}),
    };
    const auto filled = fillInferTimes(list);
    ASSERT_EQ(filled.size(), 4u);
    EXPECT_EQ(placementInferClock(filled[0]), std::nullopt);
    EXPECT_EQ(placementInferClock(filled[1]), "09:00");
    EXPECT_EQ(placementInferClock(filled[2]), "09:30");
    EXPECT_EQ(placementInferClock(filled[3]), std::nullopt);
}

// Deleted entries, sub-entries and banner entries must neither take a time nor move the chain;
// a done entry must (a filter on `done` here would shift every later time).
TEST(FillInferTimes, SkipsRemovedSubAndBannerEntriesButNotDoneOnes) {
    TaskModel deleted = dayTask({.content = "deleted", .minutesTaken = 120});
    deleted.deleted = true;
    TaskModel done = dayTask({.content = "done", .minutesTaken = 15});
    done.done = true;
    std::vector<TaskWrapper> list = {
        placementEntry({.content = "A", .start = ksv::test::clockAt(8, 0), .minutesTaken = 60}),
        TaskWrapper(TaskWrapperTask{0, deleted, {}, ksv::test::clockAt(23, 0)}),
        placementEntry({.content = "sub", .parentPlan = 9, .minutesTaken = 45}),
        placementEntry({.content = "banner", .minutesTaken = 45, .banner = true}),
        TaskWrapper::task(0, done),
        placementEntry({.content = "B", .minutesTaken = 30}),
    };
    const auto filled = fillInferTimes(list);
    EXPECT_EQ(placementInferClock(filled[1]), "23:00");  // kept its own
    EXPECT_EQ(placementInferClock(filled[2]), std::nullopt);
    EXPECT_EQ(placementInferClock(filled[3]), std::nullopt);
    EXPECT_EQ(placementInferClock(filled[4]), "09:00");
    EXPECT_EQ(placementInferClock(filled[5]), "09:15");
}

// The total of an entry: its own time taken first, else the sum of its direct subs' times; a
// sum of nothing is none, not a zero duration that would stop the chain differently.
TEST(WrapperTotalTimeTaken, OwnTimeElseSumOfSubs) {
    TaskWrapper parent = placementEntry({.content = "P"});
    parent = parent.withSubs(std::vector<TaskWrapper>{placementEntry({.minutesTaken = 10}),
                                                      placementEntry({.minutesTaken = 20}), placementEntry({})});
    EXPECT_EQ(wrapperTotalTimeTaken(parent), std::optional<Duration>(std::chrono::minutes(30)));
    TaskWrapper bare = placementEntry({}).withSubs(std::vector<TaskWrapper>{placementEntry({})});
    EXPECT_EQ(wrapperTotalTimeTaken(bare), std::nullopt);
    TaskWrapper own = placementEntry({.minutesTaken = 5}).withSubs(std::vector<TaskWrapper>{placementEntry({.minutesTaken = 50})});
    EXPECT_EQ(wrapperTotalTimeTaken(own), std::optional<Duration>(std::chrono::minutes(5)));
}

// The user's timed tasks among generated ones: the first generated entry is no anchor, ties go
// to the earlier anchor, and a time after every anchor goes to the end.
TEST(PlaceFixedTimeTasks, PlacesUserTasksByNearestInferredTime) {
    std::vector<TaskWrapper> day = {
        placementEntry({.plan = 1, .content = "A", .start = ksv::test::clockAt(8, 0), .minutesTaken = 60}),
        placementEntry({.plan = 2, .content = "B", .minutesTaken = 30}),
        placementEntry({.plan = 3, .content = "C"}),
        placementEntry({.content = "09:10", .start = ksv::test::clockAt(9, 10)}),
        placementEntry({.content = "10:00", .start = ksv::test::clockAt(10, 0)}),
        placementEntry({.content = "07:00", .start = ksv::test::clockAt(7, 0)}),
    };
    EXPECT_EQ(contentsOf(placeFixedTimeTasks(day)),
              (std::vector<std::string>{"A", "07:00", "09:10", "B", "C", "10:00"}));
}

// Table of placements through orderTaskWrappers directly: equal fixed minutes keep input order,
// an anchor tie goes to the earlier minutes, no fixed entry or no anchor keeps the order.
TEST(OrderTaskWrappers, TiesAndDegenerateInputs) {
    const std::vector<TaskWrapper> chain = {
        placementEntry({.content = "S", .start = ksv::test::clockAt(8, 30), .minutesTaken = 20}),  // next 08:50
        placementEntry({.content = "X", .minutesTaken = 20}),                           // 08:50, next 09:10
        placementEntry({.content = "Y", .minutesTaken = 20}),                           // 09:10, end 09:30
        placementEntry({.content = "F1"}),
        placementEntry({.content = "F2"}),
    };
    struct Case {
        const char* name;
        std::vector<FixedTimeEntry> fixed;
        std::vector<std::size_t> expected;
    };
    const std::vector<Case> cases = {
        {"tie goes to the earlier anchor", {{3, 9 * 60}}, {0, 3, 1, 2, 4}},
        {"equal minutes keep input order", {{4, 9 * 60 + 10}, {3, 9 * 60 + 10}}, {0, 1, 3, 4, 2}},
        {"later than every anchor", {{3, 11 * 60}}, {0, 1, 2, 4, 3}},
        {"no fixed entries", {}, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orderTaskWrappers({}, chain, c.fixed), c.expected) << c.name;
    }
    const std::vector<TaskWrapper> untimed = {placementEntry({.content = "U"}), placementEntry({.content = "V"})};
    EXPECT_EQ(orderTaskWrappers({}, untimed, {{1, 600}}), (std::vector<std::size_t>{0, 1}));
}

// A skipped free entry gives no anchor, so a fixed entry near its time lands elsewhere.
TEST(OrderTaskWrappers, SkippedEntriesGiveNoAnchor) {
    const std::vector<TaskWrapper> items = {
        placementEntry({.content = "S", .start = ksv::test::clockAt(8, 0), .minutesTaken = 60}),
        placementEntry({.content = "X", .minutesTaken = 60}),  // 09:00
        placementEntry({.content = "Y", .minutesTaken = 60}),  // 10:00, end 11:00
        placementEntry({.content = "F"}),
    };
    EXPECT_EQ(orderTaskWrappers({}, items, {{3, 9 * 60}}), (std::vector<std::size_t>{0, 3, 1, 2}));
    auto skipX = [](std::size_t j, const TaskWrapper&) { return j == 1; };
    EXPECT_EQ(orderTaskWrappers(skipX, items, {{3, 9 * 60}}), (std::vector<std::size_t>{0, 1, 3, 2}));
}
