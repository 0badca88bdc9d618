// The "Parent Task" row of the task page's relations section: the chosen parent's content (or
// "None") and, on a tap, the select dialog over the top-level tasks of the edited task's own day
// with a "None" entry. A pick goes to the form through setParentLink, so the page hears of it
// (it hides the reminder and start-time rows of a sub-task). The candidates are read from the
// database and read again when the form's day changes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/task_model.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class AppDatabase;
class TaskEditController;

class ParentTaskPicker {
public:
    ParentTaskPicker(AppDatabase& db, TaskEditController& form);
    ~ParentTaskPicker();
    ParentTaskPicker(const ParentTaskPicker&) = delete;
    ParentTaskPicker& operator=(const ParentTaskPicker&) = delete;

    // Hidden until the candidates are read, and when reading them failed.
    Gtk::Widget& widget();
    // Shows the form's parent again, and reads the candidates again when its day changed.
    void refresh();
    void retitle();
    // Null until the candidates are read.
    const std::vector<TaskModel>* candidates() const;

    // Told after a pick reached the form.
    std::function<void()> onPicked;

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
