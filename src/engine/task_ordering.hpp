// The order of a generated day. The tasks built from the plans' states go through five stages,
// each on the result of the one before: sub-plans' tasks follow their parent's task; timed tasks
// are sorted by start, each dragging the untimed tasks behind it along; "after x" / "before x"
// plans stand next to the task tagged x; "about hh:mm" plans go where the inferred times come
// nearest; banner tasks come first. The stages are pure. reorderDayTasks runs after a day is
// stored and moves the user's own timed tasks of the day to their place among the generated ones.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/civil_date.hpp"
#include "model/plan.hpp"
#include "model/task_model.hpp"
#include "model/task_wrapper.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;

// The wall reading (what a clock in the zone shows) of a resolved time expression: an instant
// read in the named zone, or a local time read as it shows when the zone is empty.
DateTime wallReadingIn(const DateTime& resolved, std::string_view zone);

// Each root task followed, depth first, by the tasks of its sub-plans, siblings in list order.
std::vector<TaskModel> orderTasksByParent(std::vector<TaskModel> tasks);
// orderTasksByParent, then the runs that open with a timed task sorted by that start (the
// untimed head stays first).
std::vector<TaskModel> orderTasksByStartTime(std::vector<TaskModel> tasks);
// Tasks whose plan's `at` is "after x" / "before x" placed right after / before the first task
// tagged x; a constraint naming no tag, or closing a cycle, is dropped.
std::vector<TaskModel> orderTasksByTags(std::vector<TaskModel> tasks, const std::vector<Plan>& plans);
// Tasks whose plan's `at` is "about <time>" placed in front of the task whose inferred time is
// nearest to that time.
std::vector<TaskModel> placeAboutTimeTasks(const CivilDate& date, std::vector<TaskModel> tasks,
                                           const std::vector<Plan>& plans, const nlohmann::ordered_json* tables,
                                           std::string_view zone);
std::vector<TaskModel> bannerTasksFirst(std::vector<TaskModel> tasks);

// The order a stored day should have, or none when it has it already (fewer than two entries,
// or placement changes nothing).
std::optional<std::vector<Uuid>> reorderedDayEntries(const std::vector<TaskWrapper>& stored);

// Reads the day's tasks (deleted ones left out) and, when the order changes, gives them fresh
// spread keys in the new order, in one transaction: a failure leaves every key as it was.
Task<void> reorderDayTasks(AppDatabase& db, CivilDate date, std::optional<std::string> zone);

}  // namespace ksv
