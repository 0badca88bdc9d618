// A row that slides sideways to show a pane of actions on either side: a horizontal drag with
// the pointer or a finger, or a two-finger horizontal scroll on a touchpad, moves the row's face
// and shows the pane under it; a vertical move is left to the list, so it still scrolls. A
// released swipe settles open or closed (swipe_row_model.hpp); a pane closes when one of its
// actions is pressed, when the row is swiped back, or when another row of its group opens one.
//
// The pane's buttons take no keyboard focus: the keyboard reaches the same actions through the
// row's context menu.
#pragma once

#include <gdk/gdk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/swipe_row_model.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

struct SwipeAction {
    std::string label;
    std::string icon;
    SwipeActionTone tone = SwipeActionTone::primary;
    bool faded = false;  // the colours at 60 %
    std::function<void()> pressed;
};

class SwipeRow;

// The rows of one list: at most one of them has its pane open.
class SwipeRowGroup {
public:
    SwipeRowGroup() = default;
    SwipeRowGroup(const SwipeRowGroup&) = delete;
    SwipeRowGroup& operator=(const SwipeRowGroup&) = delete;

    // The row opens (or starts to swipe): the one open before closes.
    void opening(SwipeRow& row);
    void closed(SwipeRow& row);
    SwipeRow* openRow() const { return open_; }

private:
    SwipeRow* open_ = nullptr;
};

class SwipeRow {
public:
    // The face is the row's content, which slides; `radius` rounds the row's corners.
    SwipeRow(Gtk::Widget& face, int radius);
    ~SwipeRow();
    SwipeRow(const SwipeRow&) = delete;
    SwipeRow& operator=(const SwipeRow&) = delete;

    Gtk::Widget& widget();

    // The actions of one side's pane, left to right, and the pane's share of the
    // row's width; compact panes show icons only. No actions: no pane on that side. The pane's
    // buttons are made when it first shows (until then the pane costs nothing); a pane whose
    // actions look the same keeps its buttons.
    void setPane(SwipeSide side, double share, std::vector<SwipeAction> actions, bool compact);
    // The pointer and scroll events of this widget (the row's face or an ancestor of it) drive
    // the row.
    void watch(Gtk::Widget& surface);
    // A press that starts on this control (a done toggle, a drag handle) is never a swipe.
    void exclude(Gtk::Widget& control);
    // Whether the press started on an excluded control (or on a pane's button).
    bool startsOnControl(GdkEventButton* press) const;
    // True from the moment the current pointer gesture became a swipe until the next press: its
    // release is no click.
    bool tookGesture() const;
    void setGroup(SwipeRowGroup* group);

    void open(SwipeSide side);
    void close();
    const SwipeRowModel& model() const;
    // The buttons of a pane, for tests: none before the pane first showed.
    std::vector<Gtk::Widget*> paneButtons(SwipeSide side) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ksv
