// The list steps of the day lists: nesting sub-entries, the filter, display contents and texts,
// and the key of a new entry.
#include <gtest/gtest.h>

#include "platform/errors.hpp"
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

// A potential task of the plan, with its own start time and the list's inferred one.
TaskWrapper listStepsPTask(int id, std::string content, const Plan& plan, std::optional<DateTime> start = {},
                           std::optional<DateTime> inferTime = {}) {
    PTask p;
    p.uuid = uuidOf(id);
    p.planPk = plan.uuid;
    p.seq = id;
    p.startTime = start;
    p.content = std::move(content);
    return TaskWrapperPTask{id, std::move(p), plan, {}, inferTime};
}

// An entry and the text it should come out with.
struct EntryTextCase {
    const char* name;
    TaskWrapper entry;
    std::string expected;
};

// An entry of a display-text tree: a task, done or not, with the given sub-entries.
TaskWrapper textNode(std::string content, bool done, std::vector<TaskWrapper> subs = {}) {
    TaskModel t = dayTask({.content = std::move(content)});
    t.done = done;
    TaskWrapper w = TaskWrapper::task(0, t);
    return subs.empty() ? w : w.withSubs(std::move(subs));
}

}  // namespace

// Top-level entries get their direct children as subs, children stay in the list, the order is
// kept, and entries without children (and a child whose parent is not in the list) are left as
// they were.
TEST(AttachSubEntries, NestsChildrenUnderTheirParents) {
    const std::vector<TaskWrapper> list = {listStepsEntry(1, {.content = "child"}, 2),
                                           listStepsEntry(2, {.content = "parent"}),
                                           listStepsEntry(3, {.content = "alone"}),
                                           listStepsEntry(4, {.content = "second child"}, 2),
                                           listStepsEntry(5, {.content = "orphan"}, 99)};
    const auto out = attachSubEntries(list);
    EXPECT_EQ(contentsOf(out), (std::vector<std::string>{"child", "parent", "alone", "second child", "orphan"}));
    ASSERT_TRUE(out[1].subs());
    EXPECT_EQ(contentsOf(*out[1].subs()), (std::vector<std::string>{"child", "second child"}));
    for (std::size_t i : {0u, 2u, 3u, 4u}) EXPECT_EQ(out[i], list[i]) << i;
    // Without includeChildren the filter then leaves the top level only.
    EXPECT_EQ(contentsOf(filterTaskWrappers(out, {})), (std::vector<std::string>{"parent", "alone"}));

    const std::vector<TaskWrapper> flat = {listStepsEntry(1, {.content = "a"}), listStepsEntry(2, {.content = "b"})};
    EXPECT_EQ(attachSubEntries(flat), flat);
}

// Each criterion of the filter, as a table over one nested list: the keyword is looked for in
// the display text (so a parent is found by its open sub-task), in Unicode lower case; any one
// tag keeps an entry; a potential task is tested by its plan's tags and account; hidden entries
// are left to the list.
TEST(FilterTaskWrappers, AppliesEachCriterion) {
    TaskModel hidden = dayTask({.content = "hidden"});
    hidden.uuid = uuidOf(5);
    hidden.style = StyleModel{};
    hidden.style->hide = true;
    TaskModel booked = dayTask({.content = "booked"});
    booked.uuid = uuidOf(6);
    booked.link.progressId = uuidOf(60);
    Plan gym = test::dayPlan({.id = 20, .tag = {"gym"}});
    gym.link.progressId = uuidOf(60);
    const std::vector<TaskWrapper> list = attachSubEntries({
        listStepsEntry(1, {.plan = 10, .content = "Morning Run", .tag = {"Sport", "outside"}}),
        listStepsEntry(2, {.content = "read a book", .tag = {"home"}}),
        listStepsEntry(3, {.content = "stretch first"}, 1),
        TaskWrapper::task(5, hidden),
        TaskWrapper::task(6, booked),
        listStepsEntry(7, {.content = "Buy Milk and bread", .tag = {"work"}}),
        listStepsPTask(8, "Café ÉCOLE", gym),
        listStepsEntry(9, {.content = "damaged \xE4"}),
    });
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
    auto tags = [&](OrderedSet<std::string> t) { return with([&](SearchModel& m) { m.tags = t; }); };
    auto keyword = [&](const char* k) { return with([&](SearchModel& m) { m.keyword = k; }); };
    const std::vector<std::string> top = {"Morning Run", "read a book", "hidden", "booked", "Buy Milk and bread",
                                          "Café ÉCOLE", "damaged \xE4"};
    const std::vector<Case> cases = {
        {"default", {}, top},
        {"children", with([](SearchModel& m) { m.includeChildren = true; }),
         {"Morning Run", "read a book", "stretch first", "hidden", "booked", "Buy Milk and bread", "Café ÉCOLE",
          "damaged \xE4"}},
        {"showHidden changes nothing here", with([](SearchModel& m) { m.showHidden = true; }), top},
        {"empty keyword and tags", with([](SearchModel& m) {
             m.keyword = "";
             m.tags = OrderedSet<std::string>{};
         }),
         top},
        {"keyword with blanks around", keyword("  RUN "), {"Morning Run"}},
        {"keyword in an open sub-task", keyword("stretch"), {"Morning Run"}},
        {"keyword sub-task with children", with([](SearchModel& m) {
             m.keyword = "stretch";
             m.includeChildren = true;
         }),
         {"Morning Run", "stretch first"}},
        {"keyword parts in any order, two blanks", keyword("milk  buy"), {"Buy Milk and bread"}},
        {"keyword part missing", keyword("buy tea"), {}},
        {"keyword in Unicode lower case", keyword("école"), {"Café ÉCOLE"}},
        {"keyword over damaged bytes", keyword("DAMAGED"), {"damaged \xE4"}},
        {"any one tag", tags({"work", "home"}), {"read a book", "Buy Milk and bread"}},
        {"tags of two entries", tags({"Sport", "home"}), {"Morning Run", "read a book"}},
        {"tags are whole and exact", tags({"Spo", "sport"}), {}},
        {"potential task by its plan's tags", tags({"gym"}), {"Café ÉCOLE"}},
        {"plan", with([](SearchModel& m) { m.planPk = uuidOf(10); }), {"Morning Run"}},
        {"progress, a potential task by its plan", with([](SearchModel& m) { m.pgrId = uuidOf(60); }),
         {"booked", "Café ÉCOLE"}},
        {"plan and tag together", with([](SearchModel& m) {
             m.planPk = uuidOf(10);
             m.tags = OrderedSet<std::string>{"home"};
         }),
         {}},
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

// A potential task renders like a task: its own start time, else the inferred one; with no time
// at all, or without both braces, the content stays.
TEST(RenderWrapperContents, FillsThePlaceholderOfPotentialTasks) {
    const Plan plan = test::dayPlan({.id = 30});
    const EntryTextCase cases[] = {
        {"inferred", listStepsPTask(1, "Meeting at {{at}}", plan, {}, ksv::test::clockAt(9, 5)), "Meeting at 09:05"},
        {"own start first", listStepsPTask(2, "Meeting at {{ at }}", plan, ksv::test::clockAt(7, 0),
                                           ksv::test::clockAt(9, 5)),
         "Meeting at 07:00"},
        {"no time", listStepsPTask(3, "Meeting at {{at}}", plan), "Meeting at {{at}}"},
        {"no closing braces", listStepsPTask(4, "Meeting at {{at", plan, ksv::test::clockAt(7, 0)), "Meeting at {{at"},
    };
    for (const EntryTextCase& c : cases) {
        const auto out = renderWrapperContents({c.entry});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].content(), c.expected) << c.name;
        ASSERT_TRUE(out[0].asPTask()) << c.name;
        EXPECT_EQ(out[0].asPTask()->plan, plan) << c.name;
    }
}

// An open entry lists its open sub-entries, a finished one (with every sub-entry finished) all
// of them, an open one whose sub-entries are all done its content alone; sub-entries show by
// their own display text, and the CJK rules pick the punctuation.
TEST(DisplayText, ListsTheSubEntriesThatMatter) {
    const Plan plan = test::dayPlan({.id = 30});
    const EntryTextCase cases[] = {
        {"no subs", textNode("Trip", false), "Trip"},
        {"empty subs", TaskWrapper::task(0, dayTask({.content = "Trip"})).withSubs(std::vector<TaskWrapper>{}),
         "Trip"},
        {"open: open subs only",
         textNode("Trip", false, {textNode("book", false), textNode("pay", true), textNode("pack", false)}),
         "Trip: book, pack"},
        {"open, only sub done", textNode("Trip", false, {textNode("book", true)}), "Trip"},
        {"done, every sub done", textNode("Trip", true, {textNode("book", true), textNode("pack", true)}),
         "Trip: book, pack"},
        {"done, one sub open", textNode("Trip", true, {textNode("book", true), textNode("pack", false)}),
         "Trip: pack"},
        {"CJK", textNode("旅行准备", false, {textNode("订机票", false), textNode("收拾行李", false)}),
         "旅行准备：订机票，收拾行李"},
        {"Latin label, CJK items", textNode("Trip", false, {textNode("订机票", false), textNode("收拾行李", false)}),
         "Trip: 订机票，收拾行李"},
        {"nested", textNode("Trip", false, {textNode("pack", false, {textNode("socks", false)})}),
         "Trip: pack: socks"},
        {"potential task is never done",
         listStepsPTask(1, "Run", plan).withSubs(std::vector<TaskWrapper>{textNode("warm up", true)}), "Run"},
        {"potential task lists its open subs",
         listStepsPTask(1, "Run", plan)
             .withSubs(std::vector<TaskWrapper>{listStepsPTask(2, "warm up", plan), textNode("shoes", true)}),
         "Run: warm up"},
    };
    for (const EntryTextCase& c : cases) EXPECT_EQ(displayText(c.entry), c.expected) << c.name;
}

TEST(IsHiddenEntry, ReadsTheTaskStyleOrThePlanStyle) {
    TaskModel hidden = dayTask({.content = "hidden"});
    hidden.style = StyleModel{};
    hidden.style->hide = true;
    Plan hiddenPlan = test::dayPlan({.id = 30});
    hiddenPlan.model.style = StyleModel{};
    hiddenPlan.model.style->hide = true;
    TaskModel shown = dayTask({.content = "shown"});
    shown.style = StyleModel{};
    shown.style->hide = false;
    EXPECT_TRUE(isHiddenEntry(TaskWrapper::task(1, hidden)));
    EXPECT_TRUE(isHiddenEntry(listStepsPTask(2, "p", hiddenPlan)));
    EXPECT_FALSE(isHiddenEntry(TaskWrapper::task(3, shown)));
    EXPECT_FALSE(isHiddenEntry(TaskWrapper::task(4, dayTask({.content = "no style"}))));
    EXPECT_FALSE(isHiddenEntry(listStepsPTask(5, "p", test::dayPlan({.id = 31}))));
}

// The new entry goes before the first open one, after the last one when all are done, halfway to
// 2^32 near it, and asks for renumbering whenever there is no room.
TEST(OrderKeyBeforeFirstOpen, PlacesBeforeTheFirstOpenEntry) {
    const Plan plan = test::dayPlan({.id = 30});
    auto entry = [&](std::int64_t seq, bool done) {
        TaskModel t = dayTask({.content = "t"});
        t.done = done;
        return TaskWrapper::task(seq, t);
    };
    const TaskWrapper proposed = TaskWrapperPTask{1024, PTask{}, plan, {}, {}};
    struct Case {
        const char* name;
        std::vector<TaskWrapper> entries;
        OrderKey expected;
    };
    const std::vector<Case> cases = {
        {"all done, last near 2^32", {entry(1024, true), entry(4'294'966'272, true)}, {4'294'966'784, false}},
        {"all done", {entry(1024, true), entry(5'000, true)}, {6'024, false}},
        {"all done, last just below 2^32", {entry(4'294'967'295, true)}, {4'294'967'295, true}},
        {"first open at index 0", {entry(1024, false), entry(2048, true)}, {512, false}},
        {"first open in the middle", {entry(1024, true), entry(2048, true), entry(3072, false), entry(4096, false)},
         {2560, false}},
        {"neighbours without a gap", {entry(1024, true), entry(1025, false)}, {1024, true}},
        {"first open at key 1", {entry(1, false)}, {0, true}},
        {"a potential task is open", {proposed, entry(2048, true)}, {512, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(orderKeyBeforeFirstOpen(c.entries), c.expected) << c.name;
    EXPECT_THROW(orderKeyBeforeFirstOpen(std::vector<TaskWrapper>{}), ArgumentError);
}
