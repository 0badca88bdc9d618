// The "Sub Plans" section of a stored plan's page: its sub-plans as plan tiles (open one, its
// actions), an add row, and drag to reorder. Like the task page's sub-task section it works on
// the stored rows: a sub-plan added or moved is written at once, and the list follows the
// database by itself.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "model/plan.hpp"
#include "model/uuid.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
class Window;
}

namespace ksv {

class AppDatabase;
class PlanEditController;
class ProviderContainer;
class Router;

class SubPlansSection {
public:
    // `form` is the parent plan's page form: the list is that of its stored plan (none for a copy
    // form), and a form that puts the plan under a parent gets no add button.
    SubPlansSection(ProviderContainer& container, AppDatabase& db, Router* router, PlanEditController& form);
    ~SubPlansSection();
    SubPlansSection(const SubPlansSection&) = delete;
    SubPlansSection& operator=(const SubPlansSection&) = delete;

    // Hidden while the list loads, when it failed and while it is empty.
    Gtk::Widget& widget();
    // Where the focus goes when the last row goes and the list hides (see SubItemCard).
    void setFocusWhenHidden(std::vector<Gtk::Widget*> controls);
    std::size_t count() const;
    // Told each time the count changes.
    void setCountChanged(std::function<void(std::size_t)> changed);
    // The form's parent changed: the add button follows it.
    void refresh();
    void languageChanged();

    // The uuids of the rows in their shown order.
    std::vector<Uuid> shownOrder() const;
    // Moves the row at `from` so that it stands at `to` and stores that order (a drop, or Alt+Up
    // / Alt+Down); false when the indices are out of range or equal.
    bool moveRow(std::size_t from, std::size_t to);

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

// Opens the add sheet over `window` for a new sub-plan of the stored `parent` and stores what
// it returns under it (the parent's category). True when one was added. The relations
// section's add row uses it too.
Task<bool> addSubPlan(ProviderContainer& container, AppDatabase& db, Gtk::Window& window, Router* router, Plan parent);

}  // namespace ksv
