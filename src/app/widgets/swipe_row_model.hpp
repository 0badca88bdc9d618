// The state of a row that slides sideways to show an action pane on either side, without a
// display: how far the row stands off its place, which side is open, when a gesture counts as a
// swipe rather than a vertical scroll or a click, and where a released swipe settles. The row
// widget (swipe_row.hpp) feeds it pointer drags and touchpad scrolls and draws what it says.
//
// Offsets are in pixels: above 0 the row has moved towards the end and shows its start pane,
// below 0 it has moved towards the start and shows its end pane.
#pragma once

#include <cstddef>

namespace ksv {

enum class SwipeSide { none, start, end };

// The colours of a pane action: destructive ones in the error-container colours, date and
// restore actions in the primary-container ones, copy and make-real in the tertiary-container ones.
enum class SwipeActionTone { error, primary, tertiary };

// What a pointer gesture turned out to be, once it moved far enough to tell.
enum class SwipeClaim { undecided, swipe, scroll };

struct SwipePanes {
    double startShare = 0;  // of the row's width; 0: no start pane
    double endShare = 0;    // 0: no end pane
    std::size_t startActions = 0;
    std::size_t endActions = 0;
};

class SwipeRowModel {
public:
    // How far a pointer moves before the gesture is told apart (below the toolkit's drag
    // threshold, so a horizontal move is taken before a drag-and-drop starts).
    static constexpr double kSlop = 6;
    // The share of a pane that must be shown for a released swipe to open it; a swipe back from
    // an open pane closes it once that share of the pane is hidden again.
    static constexpr double kOpenShare = 0.35;
    // A touchpad scroll moves the row by its deltas times this.
    static constexpr double kScrollScale = 1.0;

    void setPanes(const SwipePanes& panes);
    void setWidth(double width);

    double width() const { return width_; }
    double paneWidth(SwipeSide side) const;
    // Each action of the pane gets an equal share of it.
    double actionWidth(SwipeSide side) const;
    bool hasPane(SwipeSide side) const { return paneWidth(side) > 0; }

    double offset() const { return offset_; }
    // The side whose pane shows (any part of it).
    SwipeSide shownSide() const;
    // The side that stays open once the row is at rest.
    SwipeSide openSide() const { return open_; }
    bool moving() const { return dragging_; }

    // A pointer drag: press, motion to an absolute position, release. motion() says what the
    // gesture is; only a swipe moves the row.
    void press(double x, double y);
    SwipeClaim motion(double x, double y);
    // True when the gesture was a swipe (the press must then not count as a click).
    bool release();
    SwipeClaim claim() const { return claim_; }

    // A touchpad's smooth scroll with its deltas (dx above 0: towards the end, which shows the end
    // pane); `stop` ends the gesture. True when the row takes the event, false when it belongs to
    // the list (a vertical scroll).
    bool scroll(double dx, double dy, bool stop);
    // A scroll gesture whose end never came (some touchpads send no stop): settles it.
    void endScroll();
    bool scrolling() const { return scrollClaim_ == SwipeClaim::swipe; }

    // Straight to a side's pane, or closed.
    void open(SwipeSide side);
    void close();

private:
    void moveTo(double offset);
    void settle();
    double limit(double offset) const;

    SwipePanes panes_;
    double width_ = 0;
    double offset_ = 0;
    SwipeSide open_ = SwipeSide::none;
    bool dragging_ = false;
    SwipeClaim claim_ = SwipeClaim::undecided;
    double pressX_ = 0, pressY_ = 0;
    double startOffset_ = 0;  // where the row stood when the gesture began
    SwipeClaim scrollClaim_ = SwipeClaim::undecided;
    double scrollX_ = 0, scrollY_ = 0;
};

}  // namespace ksv
