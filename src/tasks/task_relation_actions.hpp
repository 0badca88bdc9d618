// What the "Relationship" and "Sub Tasks" sections write, without a display: the plan a task
// becomes when the user makes one from it (stored at once and linked in the form, so a second
// tap opens that plan instead of making another), and the sub-task the add sheet's draft gives
// under a stored task.
#pragma once

#include <optional>
#include <string>

#include "model/plan.hpp"
#include "model/task_model.hpp"
#include "model/temp_item_state.hpp"
#include "model/uuid.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class TaskEditController;

// A new plan with the task's content as description, its tags, style and assignment, its start
// time as "HH:mm" (none without one), its key and sync switch; no category, no link, no trigger.
Plan planFromTask(const TaskModel& task);
// Stores planFromTask (validated, keyed after every stored plan); the new plan's uuid.
Task<Uuid> storePlanFromTask(AppDatabase& db, TaskModel task);
// The form's task now belongs to the plan (a change the page saves like any other).
void linkTaskToPlan(TaskEditController& form, const Uuid& plan);

// A sub-task takes its parent's day and zone and never a start time or a reminder of its own,
// whatever the shared task draft still holds from an earlier use of the sheet.
TempItemState subTaskDraft(TempItemState draft, const TaskModel& parent);
// Stores the draft as a sub-task of the stored `parent`, keyed among its siblings; `zone` is the
// settings' zone. The new uuid.
Task<Uuid> addSubTaskFromDraft(AppDatabase& db, TempItemState draft, TaskModel parent, std::optional<std::string> zone);

}  // namespace ksv
