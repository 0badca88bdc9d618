// The five ordering stages of a generated day and the reorder of a stored day.
#include <gtest/gtest.h>

#include "engine/task_ordering.hpp"
#include "engine/time_placement.hpp"
#include "support/day_values.hpp"

using namespace ksv;
using ksv::test::contentsOf;
using ksv::test::dayPlan;
using ksv::test::dayTask;

using OrderingNames = std::vector<std::string>;

// A sub-plan's task listed before its parent's must follow it, and grandchildren must come
// depth first; a parent loop must still list every task once.
TEST(OrderTasksByParent, ChildrenFollowParentsDepthFirst) {
    std::vector<TaskModel> tasks = {
        dayTask({.plan = 3, .content = "C", .parentPlan = 1}), dayTask({.plan = 1, .content = "P"}),
        dayTask({.plan = 4, .content = "D"}), dayTask({.plan = 5, .content = "G", .parentPlan = 3}),
        dayTask({.plan = 6, .content = "C2", .parentPlan = 1})};
    EXPECT_EQ(contentsOf(orderTasksByParent(tasks)), (OrderingNames{"P", "C", "G", "C2", "D"}));

    std::vector<TaskModel> loop = {dayTask({.plan = 1, .content = "L1", .parentPlan = 2}),
                                   dayTask({.plan = 2, .content = "L2", .parentPlan = 1}),
                                   dayTask({.content = "own"})};
    EXPECT_EQ(contentsOf(orderTasksByParent(loop)), (OrderingNames{"own", "L1", "L2"}));
}

// Timed runs sorted by start, untimed tasks travelling with the timed task before them and an
// untimed head staying first.
TEST(OrderTasksByStartTime, SortsTimedGroupsKeepingTheUntimedHead) {
    std::vector<TaskModel> tasks = {dayTask({.content = "U"}), dayTask({.content = "A", .start = ksv::test::clockAt(10, 0)}),
                                    dayTask({.content = "B"}), dayTask({.content = "C", .start = ksv::test::clockAt(8, 0)})};
    EXPECT_EQ(contentsOf(orderTasksByStartTime(tasks)), (OrderingNames{"U", "C", "A", "B"}));
}

// The order forms of `at`, as a table: placement after/before the tag's first owner, a
// constraint without owner, a cycle and a self anchor each dropped.
TEST(OrderTasksByTags, PlacesByTagAndDropsBrokenConstraints) {
    struct Case {
        const char* name;
        std::vector<Plan> plans;
        std::vector<TaskModel> tasks;
        OrderingNames expected;
    };
    const std::vector<Case> cases = {
        {"after and before",
         {dayPlan({.id = 1}), dayPlan({.id = 2, .at = "after morning"}), dayPlan({.id = 3, .at = "before morning"})},
         {dayTask({.plan = 1, .content = "T0", .tag = {"morning"}}), dayTask({.plan = 2, .content = "T1"}),
          dayTask({.plan = 3, .content = "T2"})},
         {"T2", "T0", "T1"}},
        {"no owner of the tag",
         {dayPlan({.id = 1}), dayPlan({.id = 2, .at = "after lunch"}), dayPlan({.id = 3})},
         {dayTask({.plan = 1, .content = "T0"}), dayTask({.plan = 2, .content = "T1"}),
          dayTask({.plan = 3, .content = "T2"})},
         {"T0", "T1", "T2"}},
        {"cycle",
         {dayPlan({.id = 1, .at = "after b"}), dayPlan({.id = 2, .at = "after a"})},
         {dayTask({.plan = 1, .content = "T0", .tag = {"a"}}), dayTask({.plan = 2, .content = "T1", .tag = {"b"}})},
         {"T1", "T0"}},
        {"self anchor",
         {dayPlan({.id = 1}), dayPlan({.id = 2, .at = "after x"})},
         {dayTask({.plan = 1, .content = "T0"}), dayTask({.plan = 2, .content = "T1", .tag = {"x"}})},
         {"T0", "T1"}},
        {"first owner wins",
         {dayPlan({.id = 1}), dayPlan({.id = 2}), dayPlan({.id = 3, .at = "after x"})},
         {dayTask({.plan = 1, .content = "X1", .tag = {"x"}}), dayTask({.plan = 2, .content = "X2", .tag = {"x"}}),
          dayTask({.plan = 3, .content = "T"})},
         {"X1", "T", "X2"}},
    };
    for (const auto& c : cases) EXPECT_EQ(contentsOf(orderTasksByTags(c.tasks, c.plans)), c.expected) << c.name;
}

// An "about" time later than every anchor goes to the end, and an earlier one in front of the
// nearest anchor; the about task's own position must not count.
TEST(PlaceAboutTimeTasks, PlacesNearestToTheInferredTimes) {
    const std::vector<Plan> plans = {dayPlan({.id = 1, .at = "about 09:30"}), dayPlan({.id = 2}),
                                     dayPlan({.id = 3, .at = "about 8:10"}), dayPlan({.id = 4})};
    std::vector<TaskModel> tasks = {dayTask({.plan = 1, .content = "B"}),
                                    dayTask({.plan = 2, .content = "A", .start = ksv::test::clockAt(8, 0), .minutesTaken = 60})};
    EXPECT_EQ(contentsOf(placeAboutTimeTasks({2026, 3, 10}, tasks, plans, nullptr, "")), (OrderingNames{"A", "B"}));

    std::vector<TaskModel> three = {
        dayTask({.plan = 2, .content = "A", .start = ksv::test::clockAt(7, 0), .minutesTaken = 60}),
        dayTask({.plan = 4, .content = "D", .minutesTaken = 60}),  // 08:00
        dayTask({.plan = 4, .content = "E", .minutesTaken = 60}),  // 09:00
        dayTask({.plan = 3, .content = "about"})};
    EXPECT_EQ(contentsOf(placeAboutTimeTasks({2026, 3, 10}, three, plans, nullptr, "Europe/Berlin")),
              (OrderingNames{"A", "about", "D", "E"}));
}

// Banner tasks first, each group keeping its order.
TEST(BannerTasksFirst, MovesBannerTasksToTheHead) {
    std::vector<TaskModel> tasks = {dayTask({.content = "untimed"}),
                                    dayTask({.content = "banner", .start = ksv::test::clockAt(18, 0), .banner = true}),
                                    dayTask({.content = "other"})};
    EXPECT_EQ(contentsOf(bannerTasksFirst(tasks)), (OrderingNames{"banner", "untimed", "other"}));
}

// The reorder of a stored day writes only when the placement changes something.
TEST(ReorderedDayEntries, NoneWhenNothingMoves) {
    auto stored = [](int n, test::DayTaskValues given) {
        TaskModel t = dayTask(given);
        t.uuid = test::uuidOf(n);
        return TaskWrapper::task(n, t);
    };
    std::vector<TaskWrapper> one = {stored(1, {.content = "own", .start = ksv::test::clockAt(7, 0)})};
    EXPECT_EQ(reorderedDayEntries(one), std::nullopt);
    std::vector<TaskWrapper> inPlace = {stored(1, {.plan = 1, .start = ksv::test::clockAt(8, 0), .minutesTaken = 60}),
                                        stored(2, {.plan = 2, .minutesTaken = 30}),
                                        stored(3, {.content = "own", .start = ksv::test::clockAt(12, 0)})};
    EXPECT_EQ(reorderedDayEntries(inPlace), std::nullopt);
    std::vector<TaskWrapper> moved = {stored(1, {.plan = 1, .start = ksv::test::clockAt(8, 0), .minutesTaken = 60}),
                                      stored(2, {.plan = 2, .minutesTaken = 30}),
                                      stored(3, {.plan = 3}),
                                      stored(4, {.content = "own", .start = ksv::test::clockAt(9, 0)})};
    EXPECT_EQ(reorderedDayEntries(moved),
              (std::optional<std::vector<Uuid>>{{test::uuidOf(1), test::uuidOf(4), test::uuidOf(2), test::uuidOf(3)}}));
}
