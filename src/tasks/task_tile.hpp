// The row every task list draws for one entry (a task or a potential task): the leading done
// toggle, selection circle or countdown ring, the title, the info line, the hidden and conflict
// markers, colours that follow the entry's style colour, and the entry's actions in a context
// menu and in swipe panes on both sides (swipe_row.hpp). The row renders a display-free view (task_tile_model.hpp); its owner hands it each new
// entry with update(), so a list changes rows in place rather than building them again.
#pragma once

#include <functional>
#include <memory>

#include "app/widgets/list_row.hpp"
#include "model/task_wrapper.hpp"
#include "tasks/task_tile_model.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class SwipeRow;
class SwipeRowGroup;

struct TaskTileHandlers {
    std::function<void(const TaskWrapper&)> open;        // a click on the row
    std::function<void(const TaskWrapper&)> toggleDone;  // the leading done toggle
    std::function<void(const TaskWrapper&)> toggleSelected;
    std::function<void(const TaskWrapper&, const TaskRowActionItem&)> act;  // a menu or pane item
};

class TaskTile {
public:
    // With RowFocus::listRow the list row that holds the tile is its keyboard stop (and opens its
    // menu); the tile's own frame then takes no focus.
    TaskTile(TaskTileOptions options, TaskTileHandlers handlers, RowFocus focus = RowFocus::tile);
    ~TaskTile();
    TaskTile(const TaskTile&) = delete;
    TaskTile& operator=(const TaskTile&) = delete;

    // The row, shown; a list puts it into its own row widget. With RowFocus::tile it takes the
    // keyboard focus, so the Menu key and Shift+F10 open its menu and Return or Space open the
    // entry.
    Gtk::Widget& widget();
    // The swipe panes: the start pane (the move to another day, or a potential task's
    // "Abandon") and the end pane, as the view's actions say.
    SwipeRow& swipe();
    // The list's rows, of which one at a time shows its pane.
    void setSwipeGroup(SwipeRowGroup* group);
    // A control of the list's at the row's trailing end, inside the card (a drag handle); a
    // press on it is neither a click on the row nor a swipe.
    void setTrailing(Gtk::Widget& control);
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
