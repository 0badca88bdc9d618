// What an item of a task row's menu does, for every list that shows task rows (the day lists and
// the search results): the write behind each item, the question "Del Forever" asks first, and
// how a failed action reaches the user.
#pragma once

#include <string>

#include "model/task_wrapper.hpp"
#include "platform/task.hpp"
#include "tasks/task_tile_model.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class AppDatabase;

// The stored data changed as the item says; failures are thrown (the lists show them in the
// message bar).
Task<void> runTaskRowAction(AppDatabase& db, TaskWrapper entry, TaskRowActionItem item);

// Runs a user's action, its failure logged and shown in the message bar. Spawned without an
// owner: a write that started finishes even when the page that started it is gone meanwhile.
Task<void> runReportingTaskAction(Task<void> work, std::string what);

// True when the user confirmed deleting the entry and its sub-tasks for ever.
Task<bool> confirmDeleteTaskForever(Gtk::Widget* over, TaskWrapper entry, std::string confirmLabel);

}  // namespace ksv
