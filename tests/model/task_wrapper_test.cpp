// List entries: their identity, kind and parent for both kinds, copies with a new nested list,
// the written form of a potential task and the task it becomes.
#include <gtest/gtest.h>

#include "model/task_date_time.hpp"
#include "model/task_wrapper.hpp"
#include "model/unset_date.hpp"
#include "platform/errors.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

PTask pTask() {
    PTask p;
    p.uuid = Uuid::generate();
    p.planPk = Uuid::generate();
    p.whichDay = wallDate({2025, 6, 1});
    p.content = "Stretch";
    return p;
}

}  // namespace

// A wrapper answering for the wrong kind, a potential task without link given a parent, or a
// copy that changes kind or loses fields.
TEST(TaskWrapperTest, IdentityParentAndCopiesOfBothKinds) {
    TaskModel t = TaskModel::create(std::nullopt, {.content = "Read"});
    t.uuid = Uuid::generate();
    Plan plan;
    plan.model.desc = "Plan text";
    const TaskWrapper task = TaskWrapper::task(5, t);
    const TaskWrapper proposed = TaskWrapper::pTask(9, pTask(), plan);

    EXPECT_EQ(task.content(), "Read");
    EXPECT_EQ(proposed.content(), "Stretch");
    EXPECT_EQ(task.uuid(), *t.uuid);
    EXPECT_EQ(proposed.seq(), 9);
    EXPECT_EQ(task.parentId(), std::nullopt);
    EXPECT_EQ(proposed.parentId(), std::nullopt);
    PTask child = pTask();
    const Uuid parent = Uuid::generate();
    child.link = LinkModel{parent, std::nullopt, std::nullopt};
    EXPECT_EQ(TaskWrapper::pTask(1, child, plan).parentId(), parent);

    const TaskWrapper nested = task.withSubs(std::vector<TaskWrapper>{proposed});
    ASSERT_TRUE(nested.isTask());
    EXPECT_EQ(nested.subs()->size(), 1u);
    EXPECT_EQ(nested.asTask()->task, t);
    EXPECT_EQ(nested.withSubs(std::nullopt), task);
    EXPECT_NE(nested, task);
    EXPECT_EQ(nested.withSubs(std::nullopt).hash(), task.hash());
    EXPECT_EQ(nested.toString().rfind("TaskWrapper.task(seq: 5, ", 0), 0u);
    EXPECT_NE(nested.toString().find("TaskWrapper.pTask(seq: 9, "), std::string::npos);

    EXPECT_THROW((void)TaskWrapper::task(1, TaskModel::create(std::nullopt)).uuid(), StateError);
    EXPECT_EQ(plan.withSubs({}).numberOfSubs, 0);
    EXPECT_TRUE(plan.withSubs({}).subs.has_value());
}

// A potential task written with a zone designator on its day, or with keys missing.
TEST(TaskWrapperTest, PotentialTaskJsonWritesEveryKey) {
    const PTask p = pTask();
    const auto j = p.toJson();
    EXPECT_EQ(j.size(), 11u);
    EXPECT_TRUE(j["link"].is_null());
    EXPECT_TRUE(j["startTime"].is_null());
    EXPECT_EQ(j["whichDay"], "2025-06-01T00:00:00.000");
    EXPECT_EQ(j["planPk"], p.planPk.toJson());
}

// User edits of a potential task lost in the generated task of its plan, or taken from a
// potential task that was never changed.
TEST(TaskWrapperTest, ChangedPotentialTasksOverlayTheGeneratedTasksOfTheirPlan) {
    const Uuid planA = Uuid::generate(), planB = Uuid::generate();
    PTask edited = pTask();
    edited.planPk = planA;
    edited.changed = true;
    edited.content = "Edited";
    edited.seq = 77;
    edited.deleted = true;
    edited.startTime = wallDateTime({{2025, 6, 1}, 7, 0, 0, 0});
    PTask untouched = pTask();
    untouched.planPk = planB;
    untouched.content = "Untouched";
    const TaskModel a = TaskModel::create(wallDate({2025, 6, 1}), {.content = "From plan A", .planPk = planA});
    const TaskModel b = TaskModel::create(wallDate({2025, 6, 1}), {.content = "From plan B", .planPk = planB});
    const TaskModel own = TaskModel::create(wallDate({2025, 6, 1}), {.content = "Own"});
    const auto out = applyChangedPTasks({a, b, own}, {{planA, edited}, {planB, untouched}});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].content, "Edited");
    EXPECT_EQ(out[0].seq, 77);
    EXPECT_TRUE(out[0].deleted);
    EXPECT_EQ(out[0].startTime, edited.startTime);
    EXPECT_EQ(out[0].planPk, planA);
    EXPECT_EQ(out[1], b);
    EXPECT_EQ(out[2], own);
}

// The potential task's own zone or link leaking into the task, a sub-entry keeping its parent
// potential task's uuid as a task parent, or the placeholder day stored as a real date.
TEST(TaskWrapperTest, PotentialTaskBecomesATaskWithThePlansSettings) {
    test::FakeClockScope clock(WallTime(std::chrono::seconds(1767225600)));
    PTask p = pTask();
    p.timezone = "America/New_York";
    p.link = LinkModel{Uuid::generate(), Uuid::generate(), PgReason::proposed};
    p.startTime = wallDateTime({{0, 1, 1}, 7, 45, 0, 0});
    p.seq = 640;
    p.deleted = true;
    Plan plan;
    plan.uuid = p.planPk;
    plan.timezone = "Asia/Tokyo";
    plan.link = LinkModel{std::nullopt, Uuid::generate(), PgReason::planned};
    plan.model.tag = {"health", "morning"};
    plan.model.style = StyleModel{};
    plan.model.style->reminder = true;
    plan.model.assign.url = "https://example.org/hook";

    const TaskModel t = toTask(p, plan);
    EXPECT_FALSE(t.uuid);
    EXPECT_EQ(t.planPk, std::optional<Uuid>(p.planPk));
    EXPECT_EQ(t.link, (LinkModel{std::nullopt, plan.link.progressId, PgReason::planned}));
    EXPECT_EQ(t.content, "Stretch");
    EXPECT_EQ(t.date, std::optional<DateTime>(p.whichDay));
    EXPECT_EQ(t.startTime, p.startTime);
    EXPECT_EQ(t.timezone, std::optional<std::string>("Asia/Tokyo"));
    EXPECT_EQ(t.scheduledTs, 0);
    EXPECT_EQ(t.style, plan.model.style);
    EXPECT_EQ(t.assign, plan.model.assign);
    EXPECT_EQ(t.seq, 640);
    EXPECT_FALSE(t.done);
    EXPECT_TRUE(t.deleted);
    EXPECT_FALSE(t.completedAt || t.updatedAt || t.notificationId);
    EXPECT_EQ(t.createdAt.millisecondsSinceEpoch(), 1767225600000);
    EXPECT_EQ(t.tag, (std::vector<std::string>{"health", "morning"}));
    EXPECT_EQ(t.sync, (SyncModel{0, SyncStatus::pending, "", true}));

    p.whichDay = unsetDate();
    EXPECT_FALSE(toTask(p, plan).date) << "an entry without a day becomes an undated task";
}

TEST(TaskWrapperTest, PTaskAndPlanOfAPotentialEntryOnly) {
    Plan plan;
    plan.model.desc = "Plan text";
    const PTask p = pTask();
    const auto [gotPTask, gotPlan] = pTaskAndPlanOf(TaskWrapper::pTask(5, p, plan));
    EXPECT_EQ(gotPTask, p);
    EXPECT_EQ(gotPlan, plan);
    EXPECT_EQ(TaskWrapper::pTask(5, p, plan).type(), TaskType::pTask);

    TaskModel t = TaskModel::create(std::nullopt, {.content = "Read"});
    t.uuid = Uuid::generate();
    const TaskWrapper task = TaskWrapper::task(1, t);
    EXPECT_EQ(task.type(), TaskType::task);
    try {
        pTaskAndPlanOf(task);
        FAIL() << "a task entry is no potential task";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "Not a PTask");
    }
}
