// The row that stands for one plan in every plan list: title, summary line with its pieces, the
// conflict and hidden badges, colours that follow the plan's style colour, a check mark in
// selection mode, and the plan's actions (Delete and Copy, or Restore and Del Forever) in a
// context menu opened by a right click, the Menu key or openMenu(). The row renders a
// display-free view (plan_tile_model.hpp) and reports every press to its owner, which writes;
// update() re-renders in place.
#pragma once

#include <functional>
#include <memory>

#include "plans/plan_tile_model.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

struct PlanTileHandlers {
    std::function<void(const Plan&)> open;            // a click, Return or Space: push view().route
    std::function<void(const Plan&)> toggleSelected;  // the check mark of a selectable row
    std::function<void(const Plan&, PlanTileAction)> act;  // a menu item
};

class PlanTile {
public:
    PlanTile(PlanTileOptions options, PlanTileHandlers handlers);
    ~PlanTile();
    PlanTile(const PlanTile&) = delete;
    PlanTile& operator=(const PlanTile&) = delete;

    // The row, focusable; a list puts it into its own row widget.
    Gtk::Widget& widget();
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
