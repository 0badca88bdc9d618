// What the relations and sub-task sections write, over a real database file: the plan made from
// a task and its link in the form, a sub-task stored from a draft that still holds a start time
// and a reminder, and the bookings a save makes after the account and parent picks of the form.
#include <gtest/gtest.h>

#include <functional>

#include "database/app_database.hpp"
#include "database/plan_dao.hpp"
#include "database/task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "platform/run.hpp"
#include "support/day_values.hpp"
#include "support/fake_notification_service.hpp"
#include "support/test_env.hpp"
#include "support/test_times.hpp"
#include "tasks/parent_task_picker_rules.hpp"
#include "tasks/task_edit_controller.hpp"
#include "tasks/task_relation_actions.hpp"
#include "tasks/task_relations_state.hpp"
#include "tasks/task_saving.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

constexpr CivilDate kRelationDay{2026, 3, 10};

TaskModel relationTask(std::string content, Duration taken = 30min) {
    TaskCreation c;
    c.content = std::move(content);
    c.startTime = test::clockAt(7, 45);
    c.tag = {"health", "morning"};
    c.seq = 640;
    c.enableSync = false;
    StyleModel style;
    style.timeTaken = taken;
    style.reminder = true;
    c.style = style;
    TaskModel t = TaskModel::create(wallDate(kRelationDay), c);
    t.uuid = Uuid::generate();
    return t;
}

// One booking a save would make: the account, taken back or booked, and whether the balance moves
// (a planned task moves the totals only).
struct RelationBooked {
    Uuid account;
    ProgressLogReason reason;
    bool changeBalance;
    friend bool operator==(const RelationBooked&, const RelationBooked&) = default;
};

class TaskRelationActionsTest : public ::testing::Test {
protected:
    void SetUp() override { db = AppDatabase::forPath(test::freshDir("relation-actions") / "k.db"); }
    Uuid store(TaskModel t) { return runUntilComplete(db->taskDao().insertTask(std::move(t))); }

    test::FakeClockScope clock;
    test::FakeNotificationScope notifications;
    std::unique_ptr<AppDatabase> db;
};

}  // namespace

// A plan that loses the task's tags, style, assignment, start time or sync switch, takes its
// seconds or a link, or a form that is not told of the new plan (the row would offer to make
// another one).
TEST_F(TaskRelationActionsTest, APlanMadeFromATaskIsStoredAndLinkedInTheForm) {
    TaskModel task = relationTask("Stretch");
    task.startTime = wallDateTime({{0, 1, 1}, 7, 45, 30, 0});
    task.assign.url = "https://example.invalid/hook";
    task.link = {Uuid::generate(), Uuid::generate(), PgReason::planned};
    const Plan plan = planFromTask(task);
    EXPECT_EQ(plan.model.desc, "Stretch");
    EXPECT_EQ(plan.model.tag, (TextList{"health", "morning"}));
    EXPECT_EQ(plan.model.at, std::optional<std::string>("07:45"));
    EXPECT_EQ(plan.model.style, task.style);
    EXPECT_EQ(plan.model.assign, task.assign);
    EXPECT_TRUE(plan.model.trigger.empty());
    EXPECT_EQ(plan.seq, 640);
    EXPECT_FALSE(plan.sync.enableSync);
    EXPECT_EQ(plan.link, LinkModel{});
    EXPECT_EQ(plan.category, std::nullopt);
    TaskModel untimed = task;
    untimed.startTime.reset();
    EXPECT_EQ(planFromTask(untimed).model.at, std::nullopt);

    TaskEditController form(task);
    int heard = 0;
    form.addListener([&] { ++heard; });
    const Uuid stored = runUntilComplete(storePlanFromTask(*db, form.current()));
    const std::optional<Plan> read = runUntilComplete(db->planDao().getByUuid(stored));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->model.desc, "Stretch");
    EXPECT_EQ(read->model.at, std::optional<std::string>("07:45"));
    linkTaskToPlan(form, stored);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(form.current().planPk, stored);
    EXPECT_TRUE(form.isDirty());
    const RelationRows rows = taskRelationRows(form.current(), 0);
    EXPECT_FALSE(rows.planRowCreatesPlan);
    EXPECT_EQ(rows.planRoute, std::optional<std::string>(planEditRoute(stored)));
}

// A sub-task that keeps the draft's start time, reminder, date or zone instead of its parent's,
// lands outside its parent's day, or is keyed before its parent.
TEST_F(TaskRelationActionsTest, ASubTaskTakesItsParentsDayAndNoStartTimeOrReminder) {
    TempItemState draft = TempItemState::taskDraft();
    draft.content = "Warm up";
    draft.selectedTime = test::clockAt(18, 0);
    draft.selectedDate = wallDate({2026, 4, 1});
    draft.reminder = true;
    draft.timezone = "Europe/Berlin";
    draft.timeTaken = 10min;

    TaskModel undated = relationTask("Someday");
    undated.date.reset();
    undated.timezone = "Asia/Tokyo";
    struct Case {
        std::string name;
        TaskModel parent;
    };
    for (const Case& c : {Case{"dated", relationTask("Run")}, Case{"undated", undated}}) {
        const TempItemState sub = subTaskDraft(draft, c.parent);
        EXPECT_EQ(sub.selectedDate, c.parent.date) << c.name;
        EXPECT_EQ(sub.selectedTime, std::nullopt) << c.name;
        EXPECT_FALSE(sub.reminder) << c.name;
        EXPECT_EQ(sub.timezone, c.parent.timezone) << c.name;
        EXPECT_EQ(sub.content, "Warm up") << c.name;
        EXPECT_EQ(sub.timeTaken, std::optional<Duration>(10min)) << c.name;
    }

    TaskModel parent = relationTask("Run");
    parent.uuid.reset();
    const Uuid parentId = store(parent);
    parent.uuid = parentId;
    store(TaskModel::create(wallDate(kRelationDay), {.content = "Later", .seq = 4096}));
    const Uuid first = runUntilComplete(addSubTaskFromDraft(*db, draft, parent, std::nullopt));
    draft.content = "Cool down";
    const Uuid second = runUntilComplete(addSubTaskFromDraft(*db, draft, parent, std::nullopt));
    for (const Uuid& uuid : {first, second}) {
        const std::optional<TaskModel> t = runUntilComplete(db->taskDao().getTask(uuid));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->link.parentId, parentId);
        EXPECT_EQ(t->date, parent.date);
        EXPECT_EQ(t->startTime, std::nullopt);
        EXPECT_FALSE(t->style && t->style->reminder.value_or(false));
    }
    EXPECT_TRUE(notifications.service().scheduled.empty());
    const auto day = runUntilComplete(db->taskOrderDao().taskWrappersOfDate(kRelationDay, std::nullopt, true));
    const std::vector<std::string> contents = test::contentsOf(day);
    ASSERT_EQ(contents.size(), 4u);
    EXPECT_EQ(contents.front(), "Run");
    EXPECT_EQ(contents.back(), "Later");
}

// The account and parent picks of the form, saved: a reason that does not follow the pick (a
// task given an account books as proposed, a planned one keeps totals only), a parent pick that
// drops the account or books it again, or a cleared account that leaves a booking behind.
TEST_F(TaskRelationActionsTest, AccountAndParentPicksBookWhatTheReasonSays) {
    const Uuid account = Uuid::generate(), other = Uuid::generate(), parent = Uuid::generate();
    TaskModel plain = relationTask("Read");
    TaskModel proposed = plain;
    proposed.link = {std::nullopt, account, PgReason::proposed};
    TaskModel planned = plain;
    planned.link = {std::nullopt, account, PgReason::planned};
    TaskModel child = plain;
    child.link = {parent, account, PgReason::planned};

    using Step = std::function<void(TaskEditController&)>;
    struct Case {
        std::string name;
        TaskModel opened;
        std::vector<Step> steps;
        LinkModel link;
        std::vector<RelationBooked> bookings;
    };
    const Step pickAccount = [&](TaskEditController& f) { setLinkedProgress(f, account); };
    const Step pickOther = [&](TaskEditController& f) { setLinkedProgress(f, other); };
    const Step clearAccount = [](TaskEditController& f) { setLinkedProgress(f, std::nullopt); };
    const Step pickParent = [&](TaskEditController& f) { setParentLink(f, parent); };
    const Step clearParent = [](TaskEditController& f) { setParentLink(f, std::nullopt); };
    const std::vector<Case> cases = {
        {"account on a plain task books as proposed", plain, {pickAccount}, {std::nullopt, account, PgReason::proposed},
         {{account, ProgressLogReason::taskLink, true}}},
        {"parent without account books nothing", plain, {pickParent}, {parent, std::nullopt, std::nullopt}, {}},
        {"parent picked then cleared: nothing left", plain, {pickParent, clearParent}, LinkModel{}, {}},
        {"parent on a planned task keeps its booking", planned, {pickParent}, {parent, account, PgReason::planned}, {}},
        {"parent cleared on a booked sub-task keeps the account", child, {clearParent},
         {std::nullopt, account, PgReason::planned}, {}},
        {"a planned task moved to another account keeps totals only", planned, {pickOther},
         {std::nullopt, other, PgReason::planned},
         {{account, ProgressLogReason::taskUnlink, false}, {other, ProgressLogReason::taskLink, false}}},
        {"account cleared on a sub-task keeps the parent", child, {clearAccount}, {parent, std::nullopt, std::nullopt},
         {{account, ProgressLogReason::taskUnlink, false}}},
        {"account cleared then picked again books the same", proposed, {clearAccount, pickAccount},
         {std::nullopt, account, PgReason::proposed}, {}},
    };
    for (const Case& c : cases) {
        TaskEditController form(c.opened);
        for (const Step& step : c.steps) step(form);
        EXPECT_EQ(form.current().link, c.link) << c.name;
        std::vector<RelationBooked> got;
        for (const TaskLinkBooking& b : taskLinkBookings(form.initial(), form.current()))
            got.push_back({b.account, b.reason, b.changeBalance});
        EXPECT_EQ(got, c.bookings) << c.name;
    }
}
