// The "Sub Tasks" section of a stored task's page: its sub-tasks as rows (open, done toggle),
// an add row that opens the add sheet as a sub-item of the task, and drag to reorder. Unlike
// the rest of the page it works on the stored rows: a sub-task added or moved is written at
// once, and the list follows the database by itself.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "model/uuid.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class AppDatabase;
class ProviderContainer;
class Router;
class TaskEditController;

class SubTaskSection {
public:
    // `form` is the parent task's page form: its current day and parent link decide what is
    // offered (a task with a parent gets no add row).
    SubTaskSection(ProviderContainer& container, AppDatabase& db, Router* router, TaskEditController& form);
    ~SubTaskSection();
    SubTaskSection(const SubTaskSection&) = delete;
    SubTaskSection& operator=(const SubTaskSection&) = delete;

    Gtk::Widget& widget();
    // How many sub-tasks the list shows now (the relations section hides the parent picker
    // while there are any).
    std::size_t count() const;
    // Told each time the count changes.
    void setCountChanged(std::function<void(std::size_t)> changed);
    void refresh();
    void languageChanged();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
