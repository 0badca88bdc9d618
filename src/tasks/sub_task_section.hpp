// The "Sub Tasks" section of a stored task's page: its sub-tasks as rows (open, done toggle),
// an add row that opens the add sheet as a sub-item of the task, and drag to reorder. Unlike
// the rest of the page it works on the stored rows: a sub-task added or moved is written at
// once, and the list follows the database by itself.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/task_model.hpp"
#include "model/uuid.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
class Window;
}

namespace ksv {

class AppDatabase;
class ProviderContainer;
class PTaskEditController;
class Router;
class TaskEditController;

class SubTaskSection {
public:
    // `form` is the parent task's page form: its current day and parent link decide what is
    // offered (a task with a parent gets no add row).
    SubTaskSection(ProviderContainer& container, AppDatabase& db, Router* router, TaskEditController& form);
    // A potential task's sub-entries: they can be opened and reordered, not added to here.
    SubTaskSection(ProviderContainer& container, AppDatabase& db, Router* router, PTaskEditController& form);
    ~SubTaskSection();
    SubTaskSection(const SubTaskSection&) = delete;
    SubTaskSection& operator=(const SubTaskSection&) = delete;

    // Hidden while the list loads, when it failed and while it is empty.
    Gtk::Widget& widget();
    // Where the focus goes when the last row goes and the list hides (see SubItemCard).
    void setFocusWhenHidden(std::vector<Gtk::Widget*> controls);
    // How many sub-tasks the list shows now (the relations section hides the parent picker
    // while there are any).
    std::size_t count() const;
    // Told each time the count changes.
    void setCountChanged(std::function<void(std::size_t)> changed);
    void refresh();
    void languageChanged();

    // The uuids of the rows in their shown order.
    std::vector<Uuid> shownOrder() const;
    // Moves the row at `from` so that it stands at `to` and stores that order (what a drop and
    // Alt+Up / Alt+Down do); false when the indices are out of range or equal.
    bool moveRow(std::size_t from, std::size_t to);

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

// "Add Sub Task": what the card's add button and the relations section's "Sub Tasks" row say.
std::string addSubTaskName();

// Opens the add sheet over `window` for a new sub-task of the stored `parent` and stores what it
// returns under it. True when one was added. Used by the relations section's "Sub Tasks" row too.
Task<bool> addSubTask(ProviderContainer& container, AppDatabase& db, Gtk::Window& window, Router* router,
                      TaskModel parent);

}  // namespace ksv
