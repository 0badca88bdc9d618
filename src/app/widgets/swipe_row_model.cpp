/*
 * Turns pointer drags and touchpad scrolls into one clamped sideways offset and decides which pane
 * stays open. A drag runs press, motion, release and a scroll runs through repeated scroll calls
 * until a stop or endScroll; each has its own claim, but both share the offset and the gesture's
 * starting offset. Either way the first few pixels only decide between swipe and scroll, and a
 * swipe that ends goes through settle, which snaps the row fully open or shut. Pane widths are
 * derived from the row's width, so until a width is set no pane exists and opening one just closes
 * the row.
 */
#include "app/widgets/swipe_row_model.hpp"

#include <algorithm>
#include <cmath>

namespace ksv {

void SwipeRowModel::setPanes(const SwipePanes& panes) {
    panes_ = panes;
    if (!hasPane(open_)) open_ = SwipeSide::none;
    moveTo(open_ == SwipeSide::start ? paneWidth(SwipeSide::start)
           : open_ == SwipeSide::end ? -paneWidth(SwipeSide::end)
                                     : limit(offset_));
}

// During a swipe the offset is only clamped to the new limits, so a resize does not snap the row
// away from the finger.
void SwipeRowModel::setWidth(double width) {
    width_ = std::max(0.0, width);
    // An open pane keeps its share of the new width.
    if (open_ != SwipeSide::none && !dragging_ && scrollClaim_ != SwipeClaim::swipe) open(open_);
    else moveTo(offset_);
}

double SwipeRowModel::paneWidth(SwipeSide side) const {
    switch (side) {
        case SwipeSide::start: return panes_.startActions ? std::round(panes_.startShare * width_) : 0;
        case SwipeSide::end: return panes_.endActions ? std::round(panes_.endShare * width_) : 0;
        case SwipeSide::none: return 0;
    }
    return 0;
}

double SwipeRowModel::actionWidth(SwipeSide side) const {
    const std::size_t n = side == SwipeSide::start ? panes_.startActions : side == SwipeSide::end ? panes_.endActions : 0;
    return n ? paneWidth(side) / static_cast<double>(n) : 0;
}

SwipeSide SwipeRowModel::shownSide() const {
    if (offset_ > 0) return SwipeSide::start;
    if (offset_ < 0) return SwipeSide::end;
    return SwipeSide::none;
}

double SwipeRowModel::limit(double offset) const {
    return std::clamp(offset, -paneWidth(SwipeSide::end), paneWidth(SwipeSide::start));
}

void SwipeRowModel::moveTo(double offset) { offset_ = limit(offset); }

void SwipeRowModel::press(double x, double y) {
    pressX_ = x;
    pressY_ = y;
    claim_ = SwipeClaim::undecided;
    startOffset_ = offset_;
    dragging_ = false;
}

SwipeClaim SwipeRowModel::motion(double x, double y) {
    const double dx = x - pressX_, dy = y - pressY_;
    if (claim_ == SwipeClaim::undecided) {
        if (std::max(std::abs(dx), std::abs(dy)) < kSlop) return claim_;
        // A row with no pane to show that way still takes a horizontal move when a pane is open:
        // that is the swipe back.
        claim_ = std::abs(dx) > std::abs(dy) && (hasPane(SwipeSide::start) || hasPane(SwipeSide::end))
                     ? SwipeClaim::swipe
                     : SwipeClaim::scroll;
        if (claim_ == SwipeClaim::swipe) dragging_ = true;
    }
    // Measured from the press, not from the last position: with a 120 px pane, a drag to 200 and
    // back to 150 still stands at 120.
    if (claim_ == SwipeClaim::swipe) moveTo(startOffset_ + dx);
    return claim_;
}

bool SwipeRowModel::release() {
    const bool swiped = claim_ == SwipeClaim::swipe;
    // Settling comes before the claim is reset; a gesture that never became a swipe leaves an open
    // pane as it was.
    if (swiped) settle();
    dragging_ = false;
    claim_ = SwipeClaim::undecided;
    return swiped;
}

bool SwipeRowModel::scroll(double dx, double dy, bool stop) {
    if (stop) {
        const bool mine = scrollClaim_ == SwipeClaim::swipe;
        endScroll();
        return mine;
    }
    if (scrollClaim_ == SwipeClaim::undecided) {
        // Zero sums mark the first event of a gesture, the only moment the offset is still where
        // the row stood at rest.
        if (scrollX_ == 0 && scrollY_ == 0) startOffset_ = offset_;
        scrollX_ += dx;
        scrollY_ += dy;
        if (std::max(std::abs(scrollX_), std::abs(scrollY_)) * kScrollScale < kSlop / 2) {
            // Too little to tell yet: a mostly vertical start still scrolls the list.
            return std::abs(scrollX_) > std::abs(scrollY_);
        }
        scrollClaim_ = std::abs(scrollX_) > std::abs(scrollY_) && (hasPane(SwipeSide::start) || hasPane(SwipeSide::end))
                           ? SwipeClaim::swipe
                           : SwipeClaim::scroll;
        // Applies the whole sum, so the deltas spent on deciding are not lost: 2 and then 2 move
        // the row by -4 at once.
        if (scrollClaim_ == SwipeClaim::swipe) moveTo(startOffset_ - scrollX_ * kScrollScale);
        return scrollClaim_ == SwipeClaim::swipe;
    }
    if (scrollClaim_ != SwipeClaim::swipe) return false;
    moveTo(offset_ - dx * kScrollScale);
    return true;
}

void SwipeRowModel::endScroll() {
    if (scrollClaim_ == SwipeClaim::swipe) settle();
    scrollClaim_ = SwipeClaim::undecided;
    scrollX_ = scrollY_ = 0;
}

void SwipeRowModel::settle() {
    const SwipeSide side = shownSide();
    if (side == SwipeSide::none) {
        open_ = SwipeSide::none;
        return;
    }
    // A shown side implies a pane wider than zero, since the offset is clamped to the pane widths,
    // so the division holds.
    const double shown = std::abs(offset_) / paneWidth(side);
    const bool wasOpen = (side == SwipeSide::start && startOffset_ > 0) || (side == SwipeSide::end && startOffset_ < 0);
    // Opening takes a part of the pane shown; closing takes a part of it hidden again.
    const bool stays = wasOpen ? shown >= 1 - kOpenShare : shown >= kOpenShare;
    if (stays) open(side);
    else close();
}

void SwipeRowModel::open(SwipeSide side) {
    if (!hasPane(side)) {
        close();
        return;
    }
    open_ = side;
    offset_ = side == SwipeSide::start ? paneWidth(side) : -paneWidth(side);
}

void SwipeRowModel::close() {
    open_ = SwipeSide::none;
    offset_ = 0;
}

}  // namespace ksv
