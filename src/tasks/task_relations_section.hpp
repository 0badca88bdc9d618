// The "Relationship" section of the task and potential-task pages: the summary under its title,
// the plan row (open the plan, or "Create Plan" from a task), the parent task picker, the
// progress account row with its reason chip. It reads and writes the page's form; nothing is
// stored before the page saves, except a plan made by "Create Plan" (stored at once, as the add
// sheet stores one, and linked in the form).
#pragma once

#include <memory>

namespace Gtk {
class Widget;
}

namespace ksv {

class AppDatabase;
class ProviderContainer;
class PTaskEditController;
class Router;
class TaskEditController;

class TaskRelationsSection {
public:
    TaskRelationsSection(ProviderContainer& container, AppDatabase& db, Router* router, TaskEditController& form);
    TaskRelationsSection(ProviderContainer& container, AppDatabase& db, Router* router, PTaskEditController& form);
    ~TaskRelationsSection();
    TaskRelationsSection(const TaskRelationsSection&) = delete;
    TaskRelationsSection& operator=(const TaskRelationsSection&) = delete;

    Gtk::Widget& widget();
    // The row that adds a sub-item, shown while there is none; none where it is never offered.
    Gtk::Widget* addSubItemControl();
    // The form changed from elsewhere on the page (or was reverted): show it again.
    void refresh();
    void languageChanged();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
