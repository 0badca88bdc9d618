/*
 * Builds new records from a task: a plan with its content, or a sub-task from a draft beneath it.
 * planFromTask and subTaskDraft shape the values first without touching the database, and the two
 * coroutines then store them and return the new uuid. Linking is a separate step after storing,
 * since linkTaskToPlan needs the plan's uuid and changes only the form.
 */
#include "tasks/task_relation_actions.hpp"

#include "database/app_database.hpp"
#include "model/time_of_day.hpp"
#include "engine/plan_create.hpp"
#include "tasks/task_edit_controller.hpp"
#include "tasks/task_from_draft.hpp"

namespace ksv {

Plan planFromTask(const TaskModel& task) {
    PlanModel model;
    model.desc = task.content;
    model.tag = task.tag;
    if (task.startTime) model.at = formatHourMinute(*task.startTime);
    model.style = task.style;
    model.assign = task.assign;
    PlanCreation values;
    values.seq = task.seq;
    values.enableSync = task.sync.enableSync;
    return createPlan(std::move(model), values);
}

Task<Uuid> storePlanFromTask(AppDatabase& db, TaskModel task) {
    Plan plan = planFromTask(task);
    co_return co_await insertNewPlan(db, std::move(plan));
}

void linkTaskToPlan(TaskEditController& form, const Uuid& plan) {
    TaskModel task = form.current();
    task.planPk = plan;
    form.setValue(std::move(task));
}

TempItemState subTaskDraft(TempItemState draft, const TaskModel& parent) {
    draft.selectedDate = parent.date;
    draft.reminder = false;
    draft.selectedTime.reset();
    draft.timezone = parent.timezone;
    return draft;
}

Task<Uuid> addSubTaskFromDraft(AppDatabase& db, TempItemState draft, TaskModel parent, std::optional<std::string> zone) {
    TaskFromDraftOptions where;
    where.parentId = parent.uuid;
    // An undated parent leaves pageDate unset, just as subTaskDraft leaves the draft without a
    // date.
    if (parent.date) where.pageDate = parent.date->civil().date;
    co_return co_await createTaskFromDraft(db, subTaskDraft(std::move(draft), parent), std::move(zone), where);
}

}  // namespace ksv
