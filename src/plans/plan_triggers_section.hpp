// The plan page's "Triggers" section: its header ("Match any"/"Match all" from two triggers on,
// and "+" with the "Add Trigger" menu), one tile per trigger, and the trigger dialog a click (or
// "Edit as pattern...") opens. It changes the plan only through the form's addTrigger,
// replaceTriggerAt, removeTriggerAt and setMatch.
#pragma once

#include <memory>
#include <optional>

#include "model/trigger_model.hpp"
#include "plans/trigger_list_port.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class PlanEditController;
class ProviderContainer;

// The "Add Trigger" flow: the kind menu, then the trigger dialog of a fresh trigger of that kind
// for today. The saved trigger, or none when either was dismissed or `mounted` turned false
// (the caller went away) while the menu was open.
Task<std::optional<TriggerModel>> pickNewTrigger(Gtk::Widget* over, ProviderContainer& container,
                                                 std::shared_ptr<bool> mounted);

class PlanTriggersSection {
public:
    PlanTriggersSection(ProviderContainer& container, PlanEditController& form);
    // Over any form that holds a trigger list.
    PlanTriggersSection(ProviderContainer& container, TriggerListPort port);
    ~PlanTriggersSection();
    PlanTriggersSection(const PlanTriggersSection&) = delete;
    PlanTriggersSection& operator=(const PlanTriggersSection&) = delete;

    Gtk::Widget& widget();
    // The form changed from elsewhere on the page (or was reverted): show it again.
    void refresh();
    void languageChanged();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
