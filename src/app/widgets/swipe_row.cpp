/*
 * Lets a row's face slide sideways to uncover a pane of action buttons on either side. Pointer and
 * scroll events from the watched surface go into the model, which decides whether a gesture is a
 * swipe and where the row should rest; apply then carries the model's state to the container, at
 * once or over a short animation. The container places the face and panes from the offset and
 * widths last written to it. A group holds at most one open row and closes the previous one when
 * another begins to open. Code that changes the model must call apply afterwards, or the screen
 * and the group fall behind.
 */
#include "app/widgets/swipe_row.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gdkmm/frameclock.h>
#include <glibmm/main.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/widgets/accessible.hpp"
#include "app/widgets/shared_widget_css.hpp"

namespace ksv {

namespace {

// The panes' colours are the theme's container roles; a potential task's are at 60 %.
void ensureSwipeRowCss() {
    // Set from the result, so a row built before there is a screen leaves the rules to a later
    // one.
    static bool added = false;
    if (added) return;
    added = addScreenCss(
        "button.ksv-swipe-action { border: none; border-radius: 0; box-shadow: none; background-image: none;"
        " padding: 2px 4px; min-width: 0; }\n"
        "button.ksv-swipe-action label { font-size: 0.9em; }\n"
        "button.ksv-swipe-error { background-color: @ksv_errorContainer; color: @ksv_onErrorContainer; }\n"
        "button.ksv-swipe-primary { background-color: @ksv_primaryContainer; color: @ksv_onPrimaryContainer; }\n"
        "button.ksv-swipe-tertiary { background-color: @ksv_tertiaryContainer; color: @ksv_onTertiaryContainer; }\n"
        "button.ksv-swipe-error.ksv-swipe-faded { background-color: alpha(@ksv_errorContainer, 0.6); }\n"
        "button.ksv-swipe-primary.ksv-swipe-faded { background-color: alpha(@ksv_primaryContainer, 0.6); }\n"
        "button.ksv-swipe-tertiary.ksv-swipe-faded { background-color: alpha(@ksv_tertiaryContainer, 0.6); }\n"
        "button.ksv-swipe-action:hover { background-image: linear-gradient(alpha(currentColor, 0.08),"
        " alpha(currentColor, 0.08)); }\n");
}

// The switch names every tone it knows and has no default; the return after it covers a value
// outside them.
const char* swipeToneClass(SwipeActionTone tone) {
    switch (tone) {
        case SwipeActionTone::error: return "ksv-swipe-error";
        case SwipeActionTone::primary: return "ksv-swipe-primary";
        case SwipeActionTone::tertiary: return "ksv-swipe-tertiary";
    }
    return "ksv-swipe-primary";
}

// How long a touchpad scroll may pause before the row settles without its stop event.
constexpr unsigned kSwipeScrollSettleMs = 250;

// The row's container: the face over the panes, which it places at the model's offset; while
// the face stands off its place it draws its children clipped to its own rounded bounds. A pane
// is a child only once it has been made, and is measured and placed only while it shows: a row
// at rest costs what its face costs.
class SwipeRowBox : public Gtk::Container {
public:
    // Passing a type name to ObjectBase registers a GType of its own, which lets the overrides
    // below take effect. The container has no window and does not redraw merely because it was
    // allocated again, so showAt queues its own redraw.
    explicit SwipeRowBox(int radius) : Glib::ObjectBase("KsvSwipeRowBox"), radius_(radius) {
        set_has_window(false);
        set_redraw_on_allocate(false);
    }

    // The face is attached, not owned.
    void placeFace(Gtk::Widget& face) {
        face_ = &face;
        face.set_parent(*this);
    }

    // A pane made for its side; it starts hidden.
    void placePane(SwipeSide side, Gtk::Widget& pane) {
        // The pane is hidden before it gets its parent, so it is not mapped even for a moment.
        Gtk::Widget*& slot = side == SwipeSide::start ? start_ : end_;
        slot = &pane;
        pane.set_child_visible(false);
        pane.set_parent(*this);
    }

    // Runs during allocation, before the children are placed, so the values it writes to the
    // fields below are used in that same pass.
    std::function<void(int)> widthChanged;
    // Above 0 the face stands to the right and uncovers the start pane; below 0 it stands to the
    // left and uncovers the end pane.
    double offset = 0;
    double startWidth = 0, endWidth = 0;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

    // This and the other size requests ask only the face, so opening a pane does not change the
    // size of the row.
    void get_preferred_width_vfunc(int& minimum, int& natural) const override {
        minimum = natural = 0;
        if (face_) face_->get_preferred_width(minimum, natural);
    }

    void get_preferred_height_vfunc(int& minimum, int& natural) const override {
        minimum = natural = 0;
        if (face_) face_->get_preferred_height(minimum, natural);
    }

    void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
        minimum = natural = 0;
        if (face_) face_->get_preferred_height_for_width(width, minimum, natural);
    }

    void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override {
        minimum = natural = 0;
        if (face_) face_->get_preferred_width_for_height(height, minimum, natural);
    }

    void on_size_allocate(Gtk::Allocation& allocation) override {
        set_allocation(allocation);
        if (widthChanged) widthChanged(allocation.get_width());
        const int x = allocation.get_x(), y = allocation.get_y();
        const int w = allocation.get_width(), h = allocation.get_height();
        const auto paneAt = [&](Gtk::Widget* pane, bool atStart, int width) {
            // A hidden pane is neither drawn nor reached by the pointer: it is placed once it shows.
            if (!pane || !pane->get_visible() || !pane->get_child_visible()) return;
            int minimum = 0, natural = 0;
            // GTK expects a widget to be measured before it is allocated, so the sizes are asked
            // for even where the pane is wide enough.
            pane->get_preferred_width(minimum, natural);
            int mh = 0, nh = 0;
            pane->get_preferred_height_for_width(std::max(width, minimum), mh, nh);
            // A pane narrower than its buttons keeps their width and is cut by the clip.
            const int pw = std::max(width, minimum);
            // The end pane is held to the right edge. In a row 400 wide at x 0, with an end width
            // of 120 and buttons that need 150, it is placed at 250 with width 150, and the face
            // covers what is too much.
            Gtk::Allocation a(atStart ? x : x + w - pw, y, pw, std::max(h, mh));
            pane->size_allocate(a);
        };
        paneAt(start_, true, static_cast<int>(startWidth));
        paneAt(end_, false, static_cast<int>(endWidth));
        if (face_ && face_->get_visible()) {
            // The face keeps its full width and only its x moves; the offset is rounded to whole
            // pixels, so -120.4 becomes -120.
            Gtk::Allocation a(x + static_cast<int>(std::lround(offset)), y, w, h);
            face_->size_allocate(a);
        }
        // The clip is the row's own rectangle, although the shifted face reaches beyond it.
        set_clip(allocation);
    }

    void forall_vfunc(gboolean, GtkCallback callback, gpointer data) override {
        // The panes first, so the face is drawn over them.
        for (Gtk::Widget* w : {start_, end_, face_})
            if (w) callback(w->gobj(), data);
    }

    // Children come in through placeFace and placePane, so a plain add() does nothing.
    void on_add(Gtk::Widget*) override {}

    // Clearing the slot matters as much as unparenting: forall and the size requests would
    // otherwise go on using a widget that has left.
    void on_remove(Gtk::Widget* child) override {
        for (Gtk::Widget** w : {&start_, &end_, &face_})
            if (*w == child) {
                child->unparent();
                *w = nullptr;
            }
    }

    // Tells GTK that the container takes no further children.
    GType child_type_vfunc() const override { return G_TYPE_NONE; }

    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
        // At rest no pane shows: the face covers the row and draws its own rounded card.
        if (offset == 0) return Gtk::Container::on_draw(cr);
        const double w = get_allocated_width(), h = get_allocated_height();
        // The radius is held to half the shorter side so that the arcs do not overlap: 12 in a row
        // 16 high becomes 8.
        const double r = std::min<double>(radius_, std::min(w, h) / 2);
        cr->save();
        // Starts a fresh path, so that no line is drawn from an earlier point to the first arc.
        // The four arcs then run clockwise from the top right corner.
        cr->begin_new_sub_path();
        cr->arc(w - r, r, r, -std::numbers::pi / 2, 0);
        cr->arc(w - r, h - r, r, 0, std::numbers::pi / 2);
        cr->arc(r, h - r, r, std::numbers::pi / 2, std::numbers::pi);
        cr->arc(r, r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
        cr->close_path();
        cr->clip();
        Gtk::Container::on_draw(cr);
        // Takes the rounded clip off again, so that drawing after this row is not cut by it.
        cr->restore();
        return false;
    }

private:
    int radius_;
    Gtk::Widget* start_ = nullptr;
    Gtk::Widget* end_ = nullptr;
    Gtk::Widget* face_ = nullptr;
};

// A side's actions, and the widgets that show them once the pane has first shown: most rows
// of a long list are never swiped, and every widget costs styling, layout and teardown.
struct SwipePane {
    // Null until the pane first shows; code that looks at the box has to test it.
    std::unique_ptr<Gtk::Box> box;
    std::vector<std::unique_ptr<Gtk::Button>> buttons;
    std::vector<SwipeAction> actions;
    bool compact = false;
    double share = 0;
    // The buttons show the actions as they are now.
    bool filled = false;
};

// Compares what a button shows and leaves out `pressed`, which cannot be compared. That is enough,
// because a button looks its action up when it is clicked.
bool sameSwipeLook(const std::vector<SwipeAction>& a, const std::vector<SwipeAction>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].label != b[i].label || a[i].icon != b[i].icon || a[i].tone != b[i].tone || a[i].faded != b[i].faded)
            return false;
    return true;
}

}  // namespace

struct SwipeRow::Impl {
    SwipeRowBox box;
    SwipePane startPane, endPane;
    SwipeRowModel model;
    SwipeRowGroup* group = nullptr;
    // Not owned. These are read at each press, so they must live as long as presses arrive.
    std::vector<Gtk::Widget*> excluded;
    // True while a press is being followed. It ends at the release, when the model calls the move
    // a scroll, or when the button turns out to be up.
    bool tracking = false;
    // Whether the last press became a swipe. It outlasts the release and is cleared by the next
    // press, so a click handler can still ask.
    bool took = false;
    // The side the group was last told of, so that apply reports a change once and not at every
    // motion.
    SwipeSide lastOpen = SwipeSide::none;
    sigc::connection scrollSettle;

    explicit Impl(int radius) : box(radius) {}

    // Any side but start gives the end pane, so callers that may hold `none` must rule it out
    // first.
    SwipePane& pane(SwipeSide side) { return side == SwipeSide::start ? startPane : endPane; }

    // A released row slides to where it settles rather than jumping there.
    static constexpr double kSettleUs = 160'000;
    // The id of the running tick callback, 0 when there is none.
    guint settleTick = 0;
    double settleFrom = 0, settleTo = 0;
    // The frame time at which the slide began; 0 means that the first frame has yet to set it.
    gint64 settleStart = 0;

    // The face at that offset, and the pane it uncovers (none at 0), made when it first shows.
    void showAt(double offset) {
        // Both panes are updated on every call, as one drag can cross 0 and swap them. When
        // nothing changed, no layout or drawing is asked for.
        const bool moved = offset != box.offset;
        box.offset = offset;
        const bool startChanged = reveal(SwipeSide::start, offset > 0);
        const bool endChanged = reveal(SwipeSide::end, offset < 0);
        if (!moved && !startChanged && !endChanged) return;
        box.queue_allocate();
        box.queue_draw();
    }

    // Whether the pane's showing changed.
    bool reveal(SwipeSide side, bool show) {
        // The pane is filled before it is shown, so its buttons match the actions from the first
        // frame. Hiding a pane that was never made has nothing to do.
        SwipePane& p = pane(side);
        if (show && !p.filled) fillPane(side);
        if (!p.box || p.box->get_child_visible() == show) return false;
        p.box->set_child_visible(show);
        return true;
    }

    void stopSettling() {
        if (settleTick) box.remove_tick_callback(settleTick);
        settleTick = 0;
    }

    bool settleStep(const Glib::RefPtr<Gdk::FrameClock>& clock) {
        const gint64 now = clock->get_frame_time();
        // Timing starts at the first frame drawn, so a late one does not skip the start of the
        // slide.
        if (!settleStart) settleStart = now;
        const double t = std::min(1.0, static_cast<double>(now - settleStart) / kSettleUs);
        // Slows down towards the end. Sliding from 0 to 120, half the time (80 ms) gives 1 - 0.125
        // = 0.875, so the face is already at 105. At the end the factor is exactly 1, so a closing
        // row reaches the exact 0 that on_draw tests for.
        const double eased = 1 - (1 - t) * (1 - t) * (1 - t);
        showAt(settleFrom + (settleTo - settleFrom) * eased);
        if (t < 1) return true;
        // Returning false removes the callback, so its id must be forgotten too, or stopSettling
        // would remove it a second time.
        settleTick = 0;
        return false;
    }

    // The one way from the model to the screen and the group. It writes the pane widths first, as
    // the next layout reads them together with the offset.
    void apply() {
        box.startWidth = model.paneWidth(SwipeSide::start);
        box.endWidth = model.paneWidth(SwipeSide::end);
        const double target = model.offset();
        // A finger on the row moves it at once; so does a row not on screen.
        if (model.moving() || model.scrolling() || !box.get_mapped() || std::abs(target - box.offset) < 1) {
            stopSettling();
            showAt(target);
        } else {
            // A slide begins where the face is now, even in the middle of another one; the tick
            // already running is then reused with its clock reset.
            settleFrom = box.offset;
            settleTo = target;
            settleStart = 0;
            if (!settleTick) settleTick = box.add_tick_callback(sigc::mem_fun(*this, &Impl::settleStep));
        }
        const SwipeSide open = model.openSide();
        if (open != lastOpen) {
            // Recorded before the group is called, as that call can close another row.
            lastOpen = open;
            if (group) {
                if (open != SwipeSide::none) group->opening(*owner);
                else group->closed(*owner);
            }
        }
    }

    // Called when a swipe is recognised rather than when it settles, so the other row closes while
    // this one is still moving.
    void beganSwipe() {
        if (group) group->opening(*owner);
    }

    // GTK stores the owning widget in each window's user data, which gives the widget under the
    // press. A pane counts as a control, so pressing its buttons does not start a drag.
    bool onControl(GdkEventButton* e) {
        gpointer data = nullptr;
        gdk_window_get_user_data(e->window, &data);
        GtkWidget* target = data && GTK_IS_WIDGET(data) ? GTK_WIDGET(data) : nullptr;
        if (!target) return false;
        for (Gtk::Widget* w : excluded)
            if (target == w->gobj() || gtk_widget_is_ancestor(target, w->gobj())) return true;
        for (SwipePane* p : {&startPane, &endPane}) {
            if (!p->box) continue;
            GtkWidget* paneBox = GTK_WIDGET(p->box->gobj());
            if (target == paneBox || gtk_widget_is_ancestor(target, paneBox)) return true;
        }
        return false;
    }

    // Double and triple presses have event types of their own and are ignored. It returns false
    // even when tracking, so the surface still sees an ordinary click.
    bool pressed(GdkEventButton* e) {
        if (e->type != GDK_BUTTON_PRESS || e->button != 1) return false;
        took = false;
        tracking = !onControl(e);
        // Screen coordinates are used because the face moves under the pointer: a position
        // relative to it would shift with every step.
        if (tracking) model.press(e->x_root, e->y_root);
        return false;
    }

    bool moved(GdkEventMotion* e) {
        if (!tracking) return false;
        // The button is up although no release came here, so the drag is dropped.
        if (!(e->state & GDK_BUTTON1_MASK)) {
            tracking = false;
            return false;
        }
        const bool before = model.claim() == SwipeClaim::swipe;
        const SwipeClaim claim = model.motion(e->x_root, e->y_root);
        // The gesture belongs to the list around the row. Tracking ends, so later motion of the
        // same press cannot turn into a swipe.
        if (claim == SwipeClaim::scroll) {
            tracking = false;
            return false;
        }
        if (claim != SwipeClaim::swipe) return false;
        // Only the first motion that counts as a swipe gets here, so the group is told once for
        // each drag.
        if (!before) {
            took = true;
            beganSwipe();
        }
        apply();
        // Taken: a drag-and-drop of the row does not start from a sideways move.
        return true;
    }

    // The release is passed on even after a swipe; tookGesture lets a click handler tell the two
    // apart.
    bool released(GdkEventButton* e) {
        if (e->button != 1 || !tracking) return false;
        tracking = false;
        if (model.release()) apply();
        return false;
    }

    bool scrolled(GdkEventScroll* e) {
        // A wheel's sideways click (a smooth one from a mouse counts in whole clicks, not in
        // pixels as a touchpad does): one step opens the pane on that side or closes the other.
        // A wheel of finer steps moves the row as a touchpad does and settles once it rests.
        GdkDevice* device = gdk_event_get_source_device(reinterpret_cast<GdkEvent*>(e));
        // A mouse reporting 1 and 0 counts as whole clicks; 0.25 and 0 does not and goes to the
        // model as touchpad movement.
        const bool wholeSteps = e->delta_x == std::round(e->delta_x) && e->delta_y == std::round(e->delta_y);
        const bool wheel = device && gdk_device_get_source(device) == GDK_SOURCE_MOUSE && wholeSteps;
        bool sideways = e->direction == GDK_SCROLL_LEFT || e->direction == GDK_SCROLL_RIGHT;
        bool towardsEnd = e->direction == GDK_SCROLL_RIGHT;
        if (e->direction == GDK_SCROLL_SMOOTH && wheel && !e->is_stop) {
            // As much vertical as sideways movement is left to the page's own scrolling.
            if (std::abs(e->delta_x) <= std::abs(e->delta_y)) return false;
            sideways = true;
            towardsEnd = e->delta_x > 0;
        }
        if (sideways) {
            const SwipeSide towards = towardsEnd ? SwipeSide::end : SwipeSide::start;
            // One click does one thing: with the start pane open, a click towards the end closes
            // it, and a second one opens the end pane. A click towards the side already open is
            // taken but changes nothing.
            if (model.openSide() == SwipeSide::none) {
                if (!model.hasPane(towards)) return false;
                beganSwipe();
                model.open(towards);
            } else if (model.openSide() != towards) {
                model.close();
            }
            apply();
            return true;
        }
        // What remains apart from smooth scrolling is up and down, which is not for the row.
        if (e->direction != GDK_SCROLL_SMOOTH) return false;
        // Read before the event is fed in, so the start of a sideways scroll can be told from its
        // continuation.
        const bool wasSwiping = model.scrolling();
        const bool taken = model.scroll(e->delta_x, e->delta_y, e->is_stop);
        if (model.scrolling() && !wasSwiping) beganSwipe();
        // Each event restarts the pause, so the timeout runs only once the scrolling has rested
        // for 250 ms.
        scrollSettle.disconnect();
        if (model.scrolling())
            scrollSettle = Glib::signal_timeout().connect(
                [this] {
                    model.endScroll();
                    apply();
                    return false;
                },
                kSwipeScrollSettleMs);
        if (taken) apply();
        return taken;
    }

    // Makes the box once and the buttons anew each time. It runs when a pane is about to show, or
    // at once when a pane already showing gets a different look.
    void fillPane(SwipeSide side) {
        SwipePane& p = pane(side);
        p.filled = true;
        if (!p.box) {
            p.box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
            p.box->set_homogeneous(true);
            p.box->show();
            box.placePane(side, *p.box);
        }
        // The buttons leave the box first; clearing the vector then destroys them.
        for (auto& b : p.buttons) p.box->remove(*b);
        p.buttons.clear();
        for (std::size_t i = 0; i < p.actions.size(); ++i) {
            const SwipeAction& a = p.actions[i];
            auto button = std::make_unique<Gtk::Button>();
            auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
            auto* icon = Gtk::make_managed<Gtk::Image>();
            icon->set_from_icon_name(a.icon, Gtk::ICON_SIZE_BUTTON);
            content->pack_start(*icon, Gtk::PACK_SHRINK);
            // A compact pane shows only icons; the label is still there as the tooltip and the
            // accessible name.
            if (!p.compact) {
                auto* label = Gtk::make_managed<Gtk::Label>(a.label);
                label->set_ellipsize(Pango::ELLIPSIZE_END);
                content->pack_start(*label, Gtk::PACK_SHRINK);
            }
            content->set_valign(Gtk::ALIGN_CENTER);
            button->add(*content);
            // Neither the Tab key nor a click moves the focus to a pane's button.
            button->set_can_focus(false);
            button->set_focus_on_click(false);
            button->set_tooltip_text(a.label);
            setAccessibleName(*button, a.label);
            auto style = button->get_style_context();
            style->add_class("ksv-swipe-action");
            style->add_class(swipeToneClass(a.tone));
            if (a.faded) style->add_class("ksv-swipe-faded");
            // Captures the index, not the action, so a setPane that changes only the callbacks
            // needs no new buttons. The check covers a list that has become shorter since.
            button->signal_clicked().connect([this, side, i] {
                SwipePane& from = pane(side);
                if (i >= from.actions.size()) return;
                // Copied first: the action may change the row, and with it this pane.
                const std::function<void()> run = from.actions[i].pressed;
                // The row is closed before the action runs, and nothing of it is used afterwards,
                // so the action may change the row freely.
                model.close();
                apply();
                if (run) run();
            });
            button->show_all();
            p.box->pack_start(*button, Gtk::PACK_EXPAND_WIDGET);
            p.buttons.push_back(std::move(button));
        }
    }

    SwipeRow* owner = nullptr;
};

// The old row is forgotten before it is closed, because its close reports back through closed().
// If A is open and B begins, A is cleared and closed, and then B is recorded.
void SwipeRowGroup::opening(SwipeRow& row) {
    if (open_ && open_ != &row) {
        SwipeRow* before = open_;
        open_ = nullptr;
        before->close();
    }
    open_ = &row;
}

// A row that is not the recorded one changes nothing, so a late close cannot wipe out the row that
// opened after it.
void SwipeRowGroup::closed(SwipeRow& row) {
    if (open_ == &row) open_ = nullptr;
}

SwipeRow::SwipeRow(Gtk::Widget& face, int radius) : impl_(std::make_unique<Impl>(radius)) {
    ensureSwipeRowCss();
    Impl& i = *impl_;
    i.owner = this;
    i.box.placeFace(face);
    i.box.widthChanged = [&i](int width) {
        // Most layouts keep the width; leaving early lets a running slide go on instead of cutting
        // it short.
        if (std::abs(i.model.width() - width) < 0.5) return;
        i.model.setWidth(width);
        i.stopSettling();
        // The fields are written directly and not through apply, as this runs inside the
        // allocation that reads them next. The slide is stopped first because its end was worked
        // out for the old width.
        i.box.offset = i.model.offset();
        i.box.startWidth = i.model.paneWidth(SwipeSide::start);
        i.box.endWidth = i.model.paneWidth(SwipeSide::end);
    };
    i.box.show();
}

// The timeout and the tick both point into this object, and the group may hold its address, so all
// three must let go before it is destroyed.
SwipeRow::~SwipeRow() {
    impl_->scrollSettle.disconnect();
    impl_->stopSettling();
    if (impl_->group) impl_->group->closed(*this);
}

Gtk::Widget& SwipeRow::widget() { return impl_->box; }

void SwipeRow::setPane(SwipeSide side, double share, std::vector<SwipeAction> actions, bool compact) {
    if (side == SwipeSide::none) return;
    Impl& i = *impl_;
    SwipePane& p = i.pane(side);
    // Only a changed look makes the buttons outdated; new callbacks alone are picked up at the
    // next click.
    if (!sameSwipeLook(p.actions, actions) || p.compact != compact) p.filled = false;
    p.actions = std::move(actions);
    p.compact = compact;
    // A side without actions gets no share, whatever the caller passed.
    p.share = p.actions.empty() ? 0 : share;
    // A pane showing now follows its new actions at once; a hidden one when it next shows.
    if (!p.filled && p.box && p.box->get_child_visible()) i.fillPane(side);
    SwipePanes panes;
    panes.startShare = i.startPane.share;
    panes.endShare = i.endPane.share;
    panes.startActions = i.startPane.actions.size();
    panes.endActions = i.endPane.actions.size();
    i.model.setPanes(panes);
    // The model may now want another offset or other widths, so the row follows at once.
    i.apply();
}

// The handlers refer to this row's state, so the surface must send no events once the row is gone.
// The event mask is widened because a widget receives only the kinds of event it has asked for.
void SwipeRow::watch(Gtk::Widget& surface) {
    Impl& i = *impl_;
    surface.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK |
                       Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
    // Before the surface's own handlers (a drag-and-drop source among them).
    surface.signal_button_press_event().connect([&i](GdkEventButton* e) { return i.pressed(e); }, false);
    surface.signal_motion_notify_event().connect([&i](GdkEventMotion* e) { return i.moved(e); }, false);
    surface.signal_button_release_event().connect([&i](GdkEventButton* e) { return i.released(e); }, false);
    surface.signal_scroll_event().connect([&i](GdkEventScroll* e) { return i.scrolled(e); }, false);
}

void SwipeRow::exclude(Gtk::Widget& control) { impl_->excluded.push_back(&control); }

bool SwipeRow::startsOnControl(GdkEventButton* press) const { return impl_->onControl(press); }

bool SwipeRow::tookGesture() const { return impl_->took; }

void SwipeRow::setGroup(SwipeRowGroup* group) {
    // The old group must forget this row, or it would later try to close a row that no longer
    // belongs to it.
    if (impl_->group && impl_->group != group) impl_->group->closed(*this);
    impl_->group = group;
}

// A row on screen slides open, and one that is not mapped takes its place at once; either way
// apply reports it to the group.
void SwipeRow::open(SwipeSide side) {
    impl_->model.open(side);
    impl_->apply();
}

void SwipeRow::close() {
    impl_->model.close();
    impl_->apply();
}

const SwipeRowModel& SwipeRow::model() const { return impl_->model; }

// Empty for a pane that has never shown, because its buttons are made only then.
std::vector<Gtk::Widget*> SwipeRow::paneButtons(SwipeSide side) const {
    std::vector<Gtk::Widget*> out;
    if (side == SwipeSide::none) return out;
    for (const auto& b : impl_->pane(side).buttons) out.push_back(b.get());
    return out;
}

}  // namespace ksv
