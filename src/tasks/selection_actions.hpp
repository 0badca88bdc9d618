// What the multi-select page does with the ticked tasks, without its widgets: the counted texts
// of its confirmations and the bulk delete. "Specify Date" and "No Date" are setTasksDate
// (tasks/task_actions.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/uuid.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;

// "1 task", "3 tasks" (the language's plural rule), in the current language.
std::string countedTasksText(std::int64_t count);
// "Are you sure you want to delete 2 tasks?"
std::string deleteTasksQuestion(std::int64_t count);
// "Are you sure you want to set 2 tasks to no date?"
std::string noDateTasksQuestion(std::int64_t count);

// In one transaction: the ticked tasks and their sub-tasks at every depth soft-deleted, the
// bookings of every task it deletes taken back (a task already deleted had its own taken back
// then), and the ticked potential tasks (with their sub-entries) cancelled. The reminders of the
// deleted tasks are cancelled after the commit, so a failure leaves them armed with the rows.
Task<void> deleteSelectedTasks(AppDatabase& db, std::vector<Uuid> uuids);

}  // namespace ksv
