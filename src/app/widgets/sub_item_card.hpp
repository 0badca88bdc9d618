// The card in which an edit page lists the sub-items of its record (the sub-task and sub-plan
// sections): a header with the title and an add button, and the rows in a box of a given height
// that scrolls beyond it. Each row is the owner's widget beside a drag handle. Dropping a row on
// another, or Alt+Up / Alt+Down on a focused row, reports the old and the new index to the owner,
// which stores the order; the card itself never reorders, it shows whatever order the owner
// hands it next, keeping the rows it already has (and the focus in them).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/uuid.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

struct SubItemCardRow {
    Uuid uuid;
    Gtk::Widget* content = nullptr;  // the owner's; put into the uuid's row when that is made
};

class SubItemCard {
public:
    // `dragTarget`: the type of the drag's data, one per kind of list, so that a row dragged out
    // of one list is never dropped into another. `rowHeight`: the least height of a row. The
    // contents of the rows must outlive the card (declare the card after them).
    SubItemCard(std::string dragTarget, int rowHeight);
    ~SubItemCard();
    SubItemCard(const SubItemCard&) = delete;
    SubItemCard& operator=(const SubItemCard&) = delete;

    // The card; hidden while it has no rows.
    Gtk::Widget& widget();
    void setTitle(const std::string& title);
    // The add button's tooltip and accessible name.
    void setAddName(const std::string& name);
    void setAddShown(bool shown);
    // The handles' tooltip, in the current language.
    void retitle();

    // Shows `rows` in this order in a list box `listHeight` high. A uuid shown before keeps its
    // row; the rows of uuids no longer listed go, and their content is taken out of them before
    // this returns, so the owner may destroy it afterwards. A row that held the focus and goes
    // hands it to the next row that stays, else the previous one; when none stays the card hides
    // with its add button, and the focus goes to the first of the controls given below that shows.
    void setRows(const std::vector<SubItemCardRow>& rows, int listHeight);
    // The owner's controls outside the card that add to it (its section's add row, then the
    // section's header): where the focus goes when the last row goes. Not owned; they outlive
    // the card. They are asked once the loop turns, after the owner has shown what replaces the
    // card.
    void setFocusWhenHidden(std::vector<Gtk::Widget*> controls);
    std::vector<Uuid> order() const;

    std::function<void()> onAdd;
    // A drop or a key asks to move the row at `from` to `to` (both within the shown rows);
    // answers whether the move was taken.
    std::function<bool(std::size_t from, std::size_t to)> onMove;

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
