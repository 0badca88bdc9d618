// The plan page's "Relationship" section: the summary under its title, "View Related Tasks"
// (with "Create Task for Today" in that row's context menu), the parent plan picker, the add
// row for a sub-plan, and the progress account row with its reason chip. Everything but the two
// actions works on the page's form; "Create Task for Today" stores a task at once, and "View
// Related Tasks" leaves the page only after `mayLeave` allowed it (the unsaved-changes check).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class AppDatabase;
class PlanEditController;
class ProviderContainer;
class Router;

class PlanRelationsSection {
public:
    // `mayLeave` answers whether the page may be left now (true also when nothing is unsaved).
    PlanRelationsSection(ProviderContainer& container, AppDatabase& db, Router* router, PlanEditController& form,
                         std::function<Task<bool>()> mayLeave);
    ~PlanRelationsSection();
    PlanRelationsSection(const PlanRelationsSection&) = delete;
    PlanRelationsSection& operator=(const PlanRelationsSection&) = delete;

    Gtk::Widget& widget();
    // The row that adds a sub-item, shown while there is none; none where it is never offered.
    Gtk::Widget* addSubItemControl();
    // The live sub-plans of the page's plan changed in number (the sub-plan section tells it):
    // a plan with sub-plans gets no parent picker.
    void setSubPlanCount(std::size_t count);
    // The form changed from elsewhere on the page (or was reverted): show it again.
    void refresh();
    void languageChanged();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
