// The multi-select page's frame, for any kind of entry: the select-all toggle the page puts in its
// app bar, the kind's list in selection mode, and under it, pinned to the bottom edge while
// something is ticked, the bar with the kind's actions. It renders selectionBarView and forwards
// presses to its owner; the rules live in selection_action_bar_state.hpp and in the kind's page.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "app/widgets/selection_action_bar_state.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

struct SelectionActionBarHandlers {
    std::function<void()> selectAll;
    // An action of the kind's table was pressed, by its key.
    std::function<void(std::string_view key)> act;
};

class SelectionActionBar {
public:
    // `list` is the kind's list in selection mode; it must outlive the bar. `kind` is the kind's
    // table of actions (taskSelectionActions).
    SelectionActionBar(Gtk::Widget& list, std::vector<SelectionActionSpec> kind, SelectionActionBarHandlers handlers);
    ~SelectionActionBar();
    SelectionActionBar(const SelectionActionBar&) = delete;
    SelectionActionBar& operator=(const SelectionActionBar&) = delete;

    // The list over the bar.
    Gtk::Widget& widget();
    // The select-all toggle, for the page's app bar.
    Gtk::Widget& selectAllToggle();

    void render(const SelectionBarInputs& inputs);
    void languageChanged();
    // While an action runs its buttons take no second press.
    void setBusy(bool busy);
    // The button of an action while it is offered, else null.
    Gtk::Widget* actionButton(std::string_view key) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ksv
