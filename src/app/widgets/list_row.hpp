// The row of a list whose rows are the keyboard's stops: Tab lands on the row (named by its
// entry's text) and then on its controls, Return or Space on the row itself opens the entry, and
// a screen reader finds the same as the row's one action, "activate".
#pragma once

#include <gtkmm/listboxrow.h>

#include <functional>
#include <string>

namespace ksv {

// Who takes the keyboard focus for a tile: the tile itself (a tile in a plain box), or the list
// row that holds it, and the tile then none.
enum class RowFocus { tile, listRow };

// Whether the keyboard focus is on a control inside the widget (not on the widget itself): a key
// that reaches the widget then came up from that control.
bool keyFromControlWithin(Gtk::Widget& widget);

// What a row's keys do, for a screen reader (the row's description): the reorder keys of a list
// the user may reorder (its drag handle is for the pointer only) and the key of its actions menu.
std::string rowKeysDescription(bool reorderable, bool hasActions);
// A row's whole description: what it shows beside its name (a task's state, a plan's triggers),
// then the keys of rowKeysDescription.
std::string rowDescription(const std::string& shows, bool reorderable, bool hasActions);

// A row whose content takes the focus (a tile named by its text) as the row's one Tab stop: the
// row takes none itself and hands each move of the focus into it on to its content. A list box
// moves the focus onto the row it enters, and a row that cannot take it would keep Tab there.
void passRowFocusToContent(Gtk::ListBoxRow& row);

class ActivatableListRow : public Gtk::ListBoxRow {
public:
    ActivatableListRow();
    // Return or Space on the row, or the accessible action.
    std::function<void()> activated;

protected:
    bool on_key_press_event(GdkEventKey* event) override;
};

// A picker's entry: a screen reader hears the current choice as selected and checked, though the
// list selects nothing (its cursor must not change the choice).
class ChoiceListRow : public Gtk::ListBoxRow {
public:
    ChoiceListRow();
    void setCurrent(bool current);
    bool current() const { return current_; }

private:
    bool current_ = false;
};

}  // namespace ksv
