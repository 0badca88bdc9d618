// The collapsed "More" section at the foot of the task and potential-task pages: for a stored
// task its "As preset task" switch (the task shortcut list, written at once), its update and
// creation times and its sync rows; for a potential task the day it stands on.
#pragma once

#include <memory>

namespace Gtk {
class Widget;
}

namespace ksv {

class ProviderContainer;
class PTaskEditController;
class TaskEditController;

class TaskDetailsSection {
public:
    TaskDetailsSection(ProviderContainer& container, TaskEditController& form);
    TaskDetailsSection(ProviderContainer& container, PTaskEditController& form);
    ~TaskDetailsSection();
    TaskDetailsSection(const TaskDetailsSection&) = delete;
    TaskDetailsSection& operator=(const TaskDetailsSection&) = delete;

    Gtk::Widget& widget();
    void languageChanged();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
