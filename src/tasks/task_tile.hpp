// The row every task list draws for one entry (a task or a potential task): the leading done
// toggle, selection circle or countdown ring, the title, the info line, the hidden and conflict
// markers, colours that follow the entry's style colour, and the entry's actions in a context
// menu. The row renders a display-free view (task_tile_model.hpp); its owner hands it each new
// entry with update(), so a list changes rows in place rather than building them again.
#pragma once

#include <functional>
#include <memory>

#include "model/task_wrapper.hpp"
#include "tasks/task_tile_model.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

struct TaskTileHandlers {
    std::function<void(const TaskWrapper&)> open;        // a click on the row
    std::function<void(const TaskWrapper&)> toggleDone;  // the leading done toggle
    std::function<void(const TaskWrapper&)> toggleSelected;
    std::function<void(const TaskWrapper&, const TaskRowActionItem&)> act;  // a menu item
};

class TaskTile {
public:
    TaskTile(TaskTileOptions options, TaskTileHandlers handlers);
    ~TaskTile();
    TaskTile(const TaskTile&) = delete;
    TaskTile& operator=(const TaskTile&) = delete;

    // The row, shown; a list puts it into its own row widget. It takes the keyboard focus, so the
    // Menu key and Shift+F10 open its menu and Return or Space open the entry.
    Gtk::Widget& widget();
    // Renders the entry; parts whose view did not change are left as they are.
    void update(const TaskWrapper& entry, const TaskTileContext& context);
    const TaskWrapper& entry() const;
    const TaskTileView& view() const;
    // Opens the context menu below the row (the Menu key of a list row that holds the tile);
    // nothing when the entry offers no action.
    void openMenu();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ksv
