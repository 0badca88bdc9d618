// The row that stands for one plan in every plan list: title, summary line with its pieces, the
// conflict and hidden badges, colours that follow the plan's style colour, a check mark in
// selection mode, and the plan's actions (Delete and Copy, or Restore and Del Forever) in a
// swipe pane (swipe_row.hpp) and in a context menu opened by a right click, the Menu key or
// openMenu(). The row renders a
// display-free view (plan_tile_model.hpp) and reports every press to its owner, which writes;
// update() re-renders in place.
#pragma once

#include <functional>
#include <memory>

#include "app/widgets/list_row.hpp"
#include "plans/plan_tile_model.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class SwipeRow;
class SwipeRowGroup;

struct PlanTileHandlers {
    std::function<void(const Plan&)> open;            // a click, Return or Space: push view().route
    std::function<void(const Plan&)> toggleSelected;  // the check mark of a selectable row
    std::function<void(const Plan&, PlanTileAction)> act;  // a menu or pane item
};

class PlanTile {
public:
    // With RowFocus::listRow the list row that holds the tile is its keyboard stop; the tile's own
    // frame then takes no focus.
    PlanTile(PlanTileOptions options, PlanTileHandlers handlers, RowFocus focus = RowFocus::tile);
    ~PlanTile();
    PlanTile(const PlanTile&) = delete;
    PlanTile& operator=(const PlanTile&) = delete;

    // The row (focusable with RowFocus::tile); a list puts it into its own row widget.
    Gtk::Widget& widget();
    // The end pane a sideways swipe shows, with the menu's actions.
    SwipeRow& swipe();
    // The list's rows, of which one at a time shows its pane.
    void setSwipeGroup(SwipeRowGroup* group);
    void update(const Plan& plan, const PlanTileContext& context);
    const Plan& plan() const;
    const PlanTileView& view() const;
    // Opens the context menu below the row; nothing when the row offers no action.
    void openMenu();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
