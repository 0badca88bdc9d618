// An entry of a task list: a stored task, or a potential task with the plan that proposed it,
// together with its order key in the list, the entries nested under it and the start time the
// list computed for an entry without one of its own. Lists are trees of these entries; the
// entries without a parent identifier are the top level.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "model/plan.hpp"
#include "model/ptask.hpp"
#include "model/record.hpp"
#include "model/task_model.hpp"

namespace ksv {

class TaskWrapper;

struct TaskWrapperTask {
    static constexpr std::string_view kRecordName = "TaskWrapper.task";

    std::int64_t seq = 0;
    TaskModel task;
    std::optional<std::vector<TaskWrapper>> subs;
    std::optional<DateTime> inferTime;

    static constexpr auto fields =
        std::make_tuple(field("seq", &TaskWrapperTask::seq), field("task", &TaskWrapperTask::task),
                        field("subs", &TaskWrapperTask::subs), field("inferTime", &TaskWrapperTask::inferTime));
    friend bool operator==(const TaskWrapperTask&, const TaskWrapperTask&) = default;
};

struct TaskWrapperPTask {
    static constexpr std::string_view kRecordName = "TaskWrapper.pTask";

    std::int64_t seq = 0;
    PTask pTask;
    Plan plan;
    std::optional<std::vector<TaskWrapper>> subs;
    std::optional<DateTime> inferTime;

    static constexpr auto fields =
        std::make_tuple(field("seq", &TaskWrapperPTask::seq), field("pTask", &TaskWrapperPTask::pTask),
                        field("plan", &TaskWrapperPTask::plan), field("subs", &TaskWrapperPTask::subs),
                        field("inferTime", &TaskWrapperPTask::inferTime));
    friend bool operator==(const TaskWrapperPTask&, const TaskWrapperPTask&) = default;
};

class TaskWrapper {
public:
    using Variant = std::variant<TaskWrapperTask, TaskWrapperPTask>;

    TaskWrapper(TaskWrapperTask entry) : value_(std::move(entry)) {}
    TaskWrapper(TaskWrapperPTask entry) : value_(std::move(entry)) {}
    static TaskWrapper task(std::int64_t seq, TaskModel task) { return TaskWrapperTask{seq, std::move(task), {}, {}}; }
    static TaskWrapper pTask(std::int64_t seq, PTask pTask, Plan plan) {
        return TaskWrapperPTask{seq, std::move(pTask), std::move(plan), {}, {}};
    }

    const Variant& value() const { return value_; }
    bool isTask() const { return std::holds_alternative<TaskWrapperTask>(value_); }
    const TaskWrapperTask* asTask() const { return std::get_if<TaskWrapperTask>(&value_); }
    const TaskWrapperPTask* asPTask() const { return std::get_if<TaskWrapperPTask>(&value_); }

    // TaskType::task or TaskType::pTask.
    TaskType type() const { return isTask() ? TaskType::task : TaskType::pTask; }
    std::int64_t seq() const;
    const std::string& content() const;
    // The uuid of the wrapped record; StateError for one not stored yet.
    const Uuid& uuid() const;
    std::optional<Uuid> parentId() const;
    const std::optional<std::vector<TaskWrapper>>& subs() const;
    const std::optional<DateTime>& inferTime() const;
    // The same kind of entry with its nested list replaced.
    TaskWrapper withSubs(std::optional<std::vector<TaskWrapper>> subs) const;

    std::string toString() const;
    std::size_t hash() const;
    friend bool operator==(const TaskWrapper&, const TaskWrapper&) = default;

private:
    Variant value_;
};

// The potential task and its plan; StateError "Not a PTask" for a stored task.
std::pair<PTask, Plan> pTaskAndPlanOf(const TaskWrapper& entry);

}  // namespace ksv
