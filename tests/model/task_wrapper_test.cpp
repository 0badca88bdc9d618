// List entries: their identity and parent for both kinds, copies with a new nested list, and
// the written form of a potential task.
#include <gtest/gtest.h>

#include "model/task_date_time.hpp"
#include "model/task_wrapper.hpp"
#include "platform/errors.hpp"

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
