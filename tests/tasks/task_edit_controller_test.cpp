// The task and potential-task forms without a display: copies, setters that must not notify
// without a real change, the reminder notice's reasons, the links a parent or account pick gives,
// which tasks the parent picker offers, and what the relations section shows.
#include <gtest/gtest.h>

#include "platform/texts.hpp"
#include "support/test_times.hpp"
#include "tasks/parent_task_picker_rules.hpp"
#include "tasks/task_edit_controller.hpp"
#include "tasks/task_relations_state.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

TaskModel formTask(std::string content) {
    TaskCreation c;
    c.content = std::move(content);
    c.startTime = test::clockAt(9, 0);
    TaskModel t = TaskModel::create(wallDate({2026, 3, 10}), c);
    t.uuid = Uuid::generate();
    return t;
}

}  // namespace

// A copy form that counts as unchanged (leaving it would drop it silently), keeps the original's
// uuid, notification id or sync part, may be copied again, or changes the content.
TEST(TaskEditControllerTest, CopyFormsAreNewUnstoredRecords) {
    TaskModel t = formTask("Read");
    t.done = true;
    t.completedAt = DateTime::fromEpochMillis(5);
    t.notificationId = 42;
    t.sync.version = 3;
    t.sync.syncStatus = SyncStatus::applied;
    t.seq = 100;
    TaskEditController form(t);
    EXPECT_FALSE(form.isDirty());
    EXPECT_TRUE(form.canCopy());
    const auto copy = form.copy();
    EXPECT_TRUE(copy->isDirty());
    EXPECT_TRUE(copy->isCopy());
    EXPECT_FALSE(copy->canCopy());
    EXPECT_EQ(copy->copiedFrom(), t.uuid);
    const TaskModel& c = copy->current();
    EXPECT_FALSE(c.uuid);
    EXPECT_EQ(c.content, "Read");
    EXPECT_EQ(c.seq, 101);
    EXPECT_FALSE(c.done);
    EXPECT_FALSE(c.completedAt);
    EXPECT_FALSE(c.notificationId);
    EXPECT_EQ(c.sync.version, 0);
    EXPECT_EQ(c.sync.syncStatus, SyncStatus::pending);
    EXPECT_EQ(c.date, t.date);
    EXPECT_FALSE(copy->recordUuid());

    Plan plan;
    plan.uuid = Uuid::generate();
    PTask p;
    p.uuid = Uuid::generate();
    p.planPk = plan.uuid;
    p.content = "Read";
    p.seq = 7;
    PTaskEditController pForm(p, plan);
    const auto pCopy = pForm.copy();
    EXPECT_EQ(pCopy->current().content, "Clone - Read");
    EXPECT_EQ(pCopy->current().seq, 8);
    EXPECT_FALSE(pCopy->current().uuid);
    EXPECT_EQ(pCopy->plan().uuid, plan.uuid);
    EXPECT_FALSE(pCopy->canCopy());
}

// Setters that notify for a value equal to the current one, a style made from nothing for a
// cleared time, a date change that drops the clock of the start time, done without its stamp.
TEST(TaskEditControllerTest, SettersChangeOneThingAndNotifyOnlyOnRealChanges) {
    TaskModel t = formTask("Read");
    t.startTime = test::clockAt(7, 45);
    TaskEditController form(t);
    int heard = 0;
    form.addListener([&] { ++heard; });

    form.setTimeTaken(std::nullopt);
    form.setContent("Read");
    form.setLink(t.link);
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(form.current().style);

    form.changeDate(wallDate({2026, 4, 1}));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(formatDate(*form.current().date), "2026-04-01");
    EXPECT_EQ(form.current().startTime->hour(), 7);
    EXPECT_EQ(form.current().startTime->minute(), 45);
    EXPECT_TRUE(form.dateOrStateChanged());

    form.setReminder(true);
    ASSERT_TRUE(form.current().style);
    EXPECT_EQ(form.current().style->reminder, std::optional<bool>(true));
    form.setTimeTaken(20min);
    EXPECT_EQ(form.current().style->reminder, std::optional<bool>(true)) << "the rest of the style stays";

    const DateTime now = DateTime::fromEpochMillis(1'000'000);
    form.setCompleted(true, now);
    EXPECT_TRUE(form.current().done);
    EXPECT_EQ(form.current().completedAt, std::optional<DateTime>(now));
    form.setCompleted(false, now);
    EXPECT_FALSE(form.current().completedAt);
    EXPECT_EQ(heard, 5);
}

// The notice's reasons in their order of tests: one reason for a deleted or done task, no date,
// a start already past in the task's own zone (not the machine's).
TEST(TaskEditControllerTest, ReminderNoticeReasons) {
    AppLocalizations::setCurrent(Language::en);
    TaskModel t = formTask("Read");
    t.timezone = "Asia/Tokyo";  // 09:00 in Tokyo on 2026-03-10 is 00:00Z
    const DateTime before = DateTime::fromEpochMillis(1773100800000 - 60'000);
    const DateTime after = DateTime::fromEpochMillis(1773100800000 + 60'000);
    struct Case {
        std::string name;
        std::function<void(TaskModel&)> change;
        DateTime now;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"ahead", [](TaskModel&) {}, before, {}},
        {"passed", [](TaskModel&) {}, after, {"Start time has passed"}},
        {"no date", [](TaskModel& x) { x.date.reset(); }, after, {"No date set"}},
        {"done", [](TaskModel& x) { x.done = true; }, after, {"Task is already completed"}},
        {"deleted and done", [](TaskModel& x) { x.done = x.deleted = true; }, before, {"Task is already deleted"}},
    };
    for (const Case& c : cases) {
        TaskModel x = t;
        c.change(x);
        EXPECT_EQ(reminderNoticeReasons(x, "Europe/Berlin", c.now), c.expected) << c.name;
    }
    EXPECT_EQ(completionTimeText(wallDateTime({{2024, 3, 5}, 9, 7, 30, 0})), "2024-03-05 09:07");
}

// The link after picking a parent or an account, with and without an account: a reason kept
// without an account, a missing reason not defaulted, a parent or account lost on the other pick.
TEST(ParentTaskPickerRulesTest, LinksAfterPickingAParentOrAnAccount) {
    const Uuid parent = Uuid::generate(), account = Uuid::generate();
    const LinkModel empty{};
    const LinkModel booked{std::nullopt, account, std::nullopt};
    const LinkModel planned{std::nullopt, account, PgReason::planned};
    const LinkModel childOf{parent, std::nullopt, std::nullopt};
    struct Case {
        std::string name;
        LinkModel got, expected;
    };
    const std::vector<Case> cases = {
        {"parent on a task without account", parentLinkFor(empty, parent), {parent, std::nullopt, std::nullopt}},
        {"parent on a task with account, no reason", parentLinkFor(booked, parent), {parent, account, PgReason::proposed}},
        {"parent keeps a planned reason", parentLinkFor(planned, parent), {parent, account, PgReason::planned}},
        {"cleared without account: empty", parentLinkFor(childOf, std::nullopt), empty},
        {"cleared with account: account stays", parentLinkFor({parent, account, PgReason::planned}, std::nullopt), planned},
        {"account on a sub-task", progressLinkFor(childOf, account), {parent, account, PgReason::proposed}},
        {"account cleared keeps the parent", progressLinkFor({parent, account, PgReason::planned}, std::nullopt), childOf},
        {"reason without account is dropped", reasonLinkFor(childOf, PgReason::planned), childOf},
        {"reason with account", reasonLinkFor(booked, PgReason::planned), planned},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;

    TaskEditController form(formTask("Read"));
    setLinkedProgress(form, account);
    setParentLink(form, parent);
    setLinkedPgReason(form, PgReason::planned);
    EXPECT_EQ(form.current().link, (LinkModel{parent, account, PgReason::planned}));
    setLinkedProgress(form, std::nullopt);
    setParentLink(form, std::nullopt);
    EXPECT_EQ(form.current().link, empty);
}

// Candidates that include the edited task, one of its sub-tasks at any depth, a sub-task of
// another task, a potential task or a trashed task; a parent missing from the list shown as
// chosen.
TEST(ParentTaskPickerRulesTest, CandidatesAreOtherTopLevelTasksOfTheDay) {
    TaskModel edited = formTask("edited");
    TaskModel other = formTask("other");
    TaskModel trashed = formTask("trashed");
    trashed.deleted = true;
    TaskModel child = formTask("child");
    child.link.parentId = edited.uuid;
    TaskModel grandchild = formTask("grandchild");
    grandchild.link.parentId = child.uuid;
    TaskModel otherChild = formTask("other child");
    otherChild.link.parentId = other.uuid;
    Plan plan;
    PTask p;
    p.uuid = Uuid::generate();
    p.content = "potential";
    const std::vector<TaskWrapper> day = {
        TaskWrapper::task(1, edited), TaskWrapper::task(2, other),      TaskWrapper::task(3, child),
        TaskWrapper::task(4, grandchild), TaskWrapper::task(5, otherChild), TaskWrapper::task(6, trashed),
        TaskWrapper::pTask(7, p, plan),
    };
    const std::vector<TaskModel> candidates = parentTaskCandidates(day, edited);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].content, "other");
    // A task that is a sub-task may move under another top-level task.
    const std::vector<TaskModel> forChild = parentTaskCandidates(day, child);
    std::vector<std::string> names;
    for (const TaskModel& t : forChild) names.push_back(t.content);
    EXPECT_EQ(names, (std::vector<std::string>{"edited", "other"}));

    EXPECT_EQ(chosenParentIndex(forChild, child), std::optional<std::size_t>(0));
    EXPECT_EQ(chosenParentIndex(candidates, edited), std::nullopt);
    TaskModel elsewhere = edited;
    elsewhere.link.parentId = Uuid::generate();
    EXPECT_EQ(chosenParentIndex(candidates, elsewhere), std::nullopt);
    EXPECT_TRUE(offersParentPicker(0));
    EXPECT_FALSE(offersParentPicker(2));
}

// The summary's pieces and order, the "(Planned)" mark only for a task's own planned reason, an
// account missing from the list (or the list not loaded) left out, and the rows that keep
// nesting one level deep.
TEST(TaskRelationsStateTest, SummaryAndRows) {
    AppLocalizations::setCurrent(Language::en);
    ProgressDebtModel reading;
    reading.uuid = Uuid::generate();
    reading.name = "Reading";
    const std::vector<ProgressDebtModel> accounts{reading};
    TaskModel t = formTask("Read");
    EXPECT_EQ(taskRelationSummary(t, &accounts), "");
    t.planPk = Uuid::generate();
    t.link = {Uuid::generate(), reading.uuid, PgReason::planned};
    EXPECT_EQ(taskRelationSummary(t, &accounts), "has plan, progress: Reading(Planned), has parent task");
    EXPECT_EQ(taskRelationSummary(t, nullptr), "has plan, has parent task");
    t.link.pgReason = PgReason::proposed;
    t.link.parentId.reset();
    EXPECT_EQ(taskRelationSummary(t, &accounts), "has plan, progress: Reading");
    t.link.progressId = Uuid::generate();
    EXPECT_EQ(taskRelationSummary(t, &accounts), "has plan");

    Plan plan;
    plan.uuid = Uuid::generate();
    plan.link.progressId = reading.uuid;
    plan.link.pgReason = PgReason::planned;
    PTask p;
    p.planPk = plan.uuid;
    p.link = LinkModel{Uuid::generate(), std::nullopt, std::nullopt};
    EXPECT_EQ(pTaskRelationSummary(p, plan, &accounts), "has plan, progress: Reading");

    TaskModel alone = formTask("alone");
    RelationRows rows = taskRelationRows(alone, 0);
    EXPECT_TRUE(rows.planRowCreatesPlan);
    EXPECT_TRUE(rows.parentPicker);
    EXPECT_TRUE(rows.addSubItemRow);
    EXPECT_FALSE(taskRelationRows(alone, 3).parentPicker);
    alone.link.parentId = Uuid::generate();
    EXPECT_FALSE(taskRelationRows(alone, 0).addSubItemRow);
    TaskModel unsaved = formTask("copy");
    unsaved.uuid.reset();
    EXPECT_FALSE(taskRelationRows(unsaved, 0).addSubItemRow);
    const RelationRows pRows = pTaskRelationRows(p, plan);
    EXPECT_EQ(pRows.planRoute, std::optional<std::string>(planEditRoute(plan.uuid)));
    EXPECT_FALSE(pRows.parentPicker);
    EXPECT_FALSE(pRows.addSubItemRow);

    EXPECT_EQ(subItemListHeight(1), 56);
    EXPECT_EQ(subItemListHeight(6), 336);
    EXPECT_EQ(subItemListHeight(7), 360);
    EXPECT_EQ(subItemListHeight(1000), 360);
}
