// The add sheet: the modal dialog over the application's task or plan draft
// (tempTaskProvider / tempPlanProvider) in which a new entry is typed, given its fields and
// added. The draft outlives the dialog: closing it without adding keeps what was typed, and a
// failed add keeps the dialog open with the draft and its error.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "model/civil_date.hpp"
#include "model/temp_item_state.hpp"
#include "model/uuid.hpp"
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
    std::optional<CivilDate> date{};
    // Opens what the shortcut menu's "open" item names; none on the desktop quick add, which
    // has no pages to open.
    Router* router = nullptr;
    // The sheet adds a sub-item under a parent: only the duration, progress and sync rows.
    bool asSubItem = false;
    // The parent of a new sub-task (task sheets without addEntry).
    std::optional<Uuid> parentId{};
    // The header's title; empty: "New Task" or "New Plan" by kind.
    std::string title{};
    // Stores the finished draft; a throw keeps the sheet open with the draft and shows the
    // error. Empty for a task sheet: createTaskFromDraft in the settings' zone on `date`. A plan
    // sheet must be given one (the plan screens pass createPlanFromTempItem).
    std::function<Task<void>(TempItemState)> addEntry{};
};

// Shows the sheet modally over `parent` and resolves when it closes: true when an entry was added.
Task<bool> showAddTaskSheet(ProviderContainer& container, AppDatabase& db, Gtk::Window& parent,
                            AddTaskSheetOptions options);

}  // namespace ksv
