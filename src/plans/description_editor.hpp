// The plan page's description: a single text, a list of texts, or a clipping source, edited in
// place on the form. The page's menu entry "Change Description Source" opens the source dialog
// through changeDescriptionSource.
#pragma once

#include <memory>

#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class PlanEditController;
class ProviderContainer;
class Router;

class DescriptionEditor {
public:
    // Without `offersIndex` the editor has no "Current" index stepper (a form that keeps no index).
    DescriptionEditor(ProviderContainer& container, Router* router, PlanEditController& form, bool offersIndex = true);
    ~DescriptionEditor();
    DescriptionEditor(const DescriptionEditor&) = delete;
    DescriptionEditor& operator=(const DescriptionEditor&) = delete;

    Gtk::Widget& widget();
    void refresh();
    void languageChanged();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

// The "Change Description Source" dialog over `anchor`'s window; what the user confirms goes
// into the form. True when the form changed.
Task<bool> changeDescriptionSource(ProviderContainer& container, Gtk::Widget& anchor, PlanEditController& form);

}  // namespace ksv
