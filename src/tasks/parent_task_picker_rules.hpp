// The rules of the "Parent Task" picker and of the other link edits of the task form, without
// a display: which tasks may become the edited task's parent, which one is shown as chosen, and
// the link each pick or account change gives the task.
//
// Candidates are the top-level stored tasks of the edited task's own day (not the day My Day
// shows), never the task itself nor one of its sub-tasks, never a potential task: a task cannot
// become the child of its own descendant, and nesting stays one level deep. The save checks the
// stored links again, in case the day changed while the page was open.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/link_model.hpp"
#include "model/task_model.hpp"
#include "model/task_wrapper.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class TaskEditController;
class PTaskEditController;

// The entries of a day that may be the edited task's parent, in the day's order.
std::vector<TaskModel> parentTaskCandidates(const std::vector<TaskWrapper>& dayEntries, const TaskModel& edited);
// The candidates read from the database: the day (or the undated tasks) of the edited task in
// its own zone, deleted tasks left out.
Task<std::vector<TaskModel>> loadParentTaskCandidates(AppDatabase& db, TaskModel edited);
// The candidate shown as chosen: none without a parent, or when the parent is not among them
// (another day, filtered out); the stored link stays until the user picks.
std::optional<std::size_t> chosenParentIndex(const std::vector<TaskModel>& candidates, const TaskModel& edited);

// Whether the picker is offered: only to a task without sub-tasks.
inline bool offersParentPicker(std::size_t subTaskCount) { return subTaskCount == 0; }

// The task's link after picking `parent` (none: "None"). Without a parent and an account the
// link is empty; the account stays, with its reason (proposed when it had none), and without an
// account there is no reason.
LinkModel parentLinkFor(const LinkModel& current, const std::optional<Uuid>& parent);
void setParentLink(TaskEditController& form, const std::optional<Uuid>& parent);

// The link after choosing an account (none: "None"): the parent kept, the reason kept or
// proposed; without an account, no reason.
LinkModel progressLinkFor(const LinkModel& current, const std::optional<Uuid>& account);
void setLinkedProgress(TaskEditController& form, const std::optional<Uuid>& account);
// The reason, kept only while the task has an account.
LinkModel reasonLinkFor(const LinkModel& current, PgReason reason);
void setLinkedPgReason(TaskEditController& form, PgReason reason);

}  // namespace ksv
