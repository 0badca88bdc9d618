// The list steps of the day lists: nesting sub-entries, the filter, and display contents.
#include <gtest/gtest.h>

#include "support/day_values.hpp"
#include "tasks/day_list_steps.hpp"

using namespace ksv;
using ksv::test::contentsOf;
using ksv::test::dayTask;
using ksv::test::uuidOf;

namespace {

TaskWrapper listStepsEntry(int id, test::DayTaskValues given, std::optional<int> parentTask = std::nullopt) {
    TaskModel t = dayTask(given);
    t.uuid = uuidOf(id);
    if (parentTask) t.link.parentId = uuidOf(*parentTask);
    return TaskWrapper::task(id, t);
}

}  // namespace

// Top-level entries get their direct children as subs, children stay in the list, the order is
// kept, and an entry without children gets an empty list.
TEST(AttachSubEntries, NestsChildrenUnderTheirParents) {
    const std::vector<TaskWrapper> list = {listStepsEntry(1, {.content = "child"}, 2),
                                           listStepsEntry(2, {.content = "parent"}),
                                           listStepsEntry(3, {.content = "alone"}),
                                           listStepsEntry(4, {.content = "second child"}, 2)};
    const auto out = attachSubEntries(list);
    EXPECT_EQ(contentsOf(out), (std::vector<std::string>{"child", "parent", "alone", "second child"}));
    EXPECT_FALSE(out[0].subs());
    ASSERT_TRUE(out[1].subs());
    EXPECT_EQ(contentsOf(*out[1].subs()), (std::vector<std::string>{"child", "second child"}));
    ASSERT_TRUE(out[2].subs());
    EXPECT_TRUE(out[2].subs()->empty());
}

// Each criterion of the filter, as a table over one list.
TEST(FilterTaskWrappers, AppliesEachCriterion) {
    TaskModel hidden = dayTask({.content = "hidden"});
    hidden.uuid = uuidOf(5);
    hidden.style = StyleModel{};
    hidden.style->hide = true;
    TaskModel booked = dayTask({.content = "booked"});
    booked.uuid = uuidOf(6);
    booked.link.progressId = uuidOf(60);
    const std::vector<TaskWrapper> list = {
        listStepsEntry(1, {.plan = 10, .content = "Morning Run", .tag = {"Sport", "outside"}}),
        listStepsEntry(2, {.content = "read a book", .tag = {"home"}}),
        listStepsEntry(3, {.content = "sub of run"}, 1),
        TaskWrapper::task(5, hidden),
        TaskWrapper::task(6, booked),
    };
    struct Case {
        const char* name;
        SearchModel filter;
        std::vector<std::string> expected;
    };
    auto with = [](auto set) {
        SearchModel m;
        set(m);
        return m;
    };
    const std::vector<Case> cases = {
        {"default", {}, {"Morning Run", "read a book", "booked"}},
        {"children", with([](SearchModel& m) { m.includeChildren = true; }),
         {"Morning Run", "read a book", "sub of run", "booked"}},
        {"hidden", with([](SearchModel& m) { m.showHidden = true; }), {"Morning Run", "read a book", "hidden", "booked"}},
        {"keyword", with([](SearchModel& m) { m.keyword = "  RUN "; }), {"Morning Run"}},
        {"tags all", with([](SearchModel& m) { m.tags = OrderedSet<std::string>{"sport", "OUTSIDE"}; }), {"Morning Run"}},
        {"tags miss", with([](SearchModel& m) { m.tags = OrderedSet<std::string>{"sport", "home"}; }), {}},
        {"plan", with([](SearchModel& m) { m.planPk = uuidOf(10); }), {"Morning Run"}},
        {"progress", with([](SearchModel& m) { m.pgrId = uuidOf(60); }), {"booked"}},
    };
    for (const auto& c : cases) EXPECT_EQ(contentsOf(filterTaskWrappers(list, c.filter)), c.expected) << c.name;
}

// The "{{ at }}" placeholder takes the entry's time (its own, else the inferred one), also in
// sub-entries; an entry without any time keeps its text.
TEST(RenderWrapperContents, FillsTheTimePlaceholder) {
    TaskWrapper timed = listStepsEntry(1, {.content = "call at {{ at }}", .start = ksv::test::clockAt(9, 5)});
    TaskWrapper inferred = TaskWrapper(TaskWrapperTask{0, dayTask({.content = "then {{at}}"}), {}, ksv::test::clockAt(14, 30)});
    TaskWrapper untimed = listStepsEntry(3, {.content = "sometime {{ at }}"});
    timed = timed.withSubs(std::vector<TaskWrapper>{inferred});
    const auto out = renderWrapperContents({timed, untimed});
    EXPECT_EQ(out[0].content(), "call at 09:05");
    EXPECT_EQ((*out[0].subs())[0].content(), "then 14:30");
    EXPECT_EQ(out[1].content(), "sometime {{ at }}");
}
