// The add sheet: the modal dialog over the application's task or plan draft
// (tempTaskProvider / tempPlanProvider) in which a new entry is typed, given its fields and
// added. The draft outlives the dialog: closing it without adding keeps what was typed, and a
// failed add keeps the dialog open with the draft and its error.
#pragma once

#include <optional>

#include "model/civil_date.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Window;
}

namespace ksv {

class AppDatabase;
class ProviderContainer;
class Router;

enum class AddSheetKind { task, plan };

struct AddTaskSheetOptions {
    AddSheetKind kind = AddSheetKind::task;
    // The day a new task gets; none adds it without a date (My Task).
    std::optional<CivilDate> date;
    // Opens what the shortcut menu's "open" item names; none on the desktop quick add, which
    // has no pages to open.
    Router* router = nullptr;
};

// Shows the sheet modally over `parent` and resolves when it closes: true when an entry was added.
Task<bool> showAddTaskSheet(ProviderContainer& container, AppDatabase& db, Gtk::Window& parent,
                            AddTaskSheetOptions options);

}  // namespace ksv
