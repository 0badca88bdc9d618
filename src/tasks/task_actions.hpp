// What the rows of a day list do to the stored data: checking an entry off, copying, cancelling,
// abandoning, restoring and deleting it for ever, making a potential task real, moving a task
// with its sub-tasks to another day, and reordering by drag and drop. The edit pages and the
// multi-select page call the same operations.
//
// Each operation that writes more than one row is one transaction, and reminders are cancelled
// or armed only after it committed, so a failure leaves the data and the reminders as they were.
// Failures are thrown to the caller (the screens show them in the message bar); an entry that no
// longer exists is left alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/civil_date.hpp"
#include "model/plan.hpp"
#include "model/ptask.hpp"
#include "model/task_wrapper.hpp"
#include "model/uuid.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;

// A task's done flag flipped, with the same flag and completion time on its direct sub-tasks;
// its reminder cancelled when done, armed again when undone. Nothing for a potential task.
Task<void> toggleTaskDone(AppDatabase& db, TaskWrapper entry);

// A copy ("Clone - " and the content) standing directly after the task in its list, with its time
// booked on the task's progress account and its own reminder. The new uuid; StateError "Task not
// found" for an unknown uuid.
Task<Uuid> copyTaskById(AppDatabase& db, Uuid task);

// The potential task and its sub-entries stored as tasks of its day, the potential task then
// cancelled; its reminder armed after the commit. The new task's uuid.
Task<Uuid> convertPTaskToTask(AppDatabase& db, PTask pTask, Plan plan);

// "Cancel" of a potential task: marked deleted and changed.
Task<void> deletePTaskById(AppDatabase& db, Uuid uuid);

// Out of the trash again, with its direct sub-entries; a task's time booked again and its
// reminder armed after the commit.
Task<void> restoreTaskById(AppDatabase& db, bool isPTask, Uuid uuid);

// The task, its sub-tasks and their order rows removed; their reminders cancelled after the
// commit.
Task<void> deleteTaskForever(AppDatabase& db, Uuid uuid);

// The task and its whole subtree moved to the calendar day (its clock time kept); reminders
// follow after the commit. Nothing for a potential task.
Task<void> moveTaskToDate(AppDatabase& db, TaskWrapper entry, CivilDate day);

// The tasks and their subtrees given the day (none: no date); `zone` stands in for rows without
// one. Used by the multi-select page too.
Task<void> setTasksDate(AppDatabase& db, std::vector<Uuid> tasks, std::optional<CivilDate> day,
                        std::optional<std::string> zone);

// A drag within a shown list: the entry at oldIndex placed so that it stands at newIndex once
// dropped (the list's own order, as the list model reports a drop). `above` is the entry shown
// above the list that the moved entry must stay after (the day list's last banner entry), if
// any. The day is renumbered in the same transaction when the keys run out.
Task<void> moveTaskInList(AppDatabase& db, std::vector<TaskWrapper> shown, std::size_t oldIndex, std::size_t newIndex,
                          std::optional<std::string> zone, std::optional<TaskWrapper> above = std::nullopt);

}  // namespace ksv
