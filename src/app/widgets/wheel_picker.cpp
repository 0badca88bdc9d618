/*
 * Builds a scrolling column of text cells and keeps its offset, its highlighted cell and the value
 * told to screen readers in step with one WheelPickerState. Scrolling, clicks, keys and values set
 * by a screen reader change that state first; the offset then moves to the selected entry, and a
 * change goes through report() to the highlight, the accessible and the owner's callback. The
 * wheel's own moves raise the same adjustment signal as a user's scroll, so a flag tells them
 * apart. Timer and idle callbacks point at the parts and must be disconnected before these are
 * freed.
 */
#include "app/widgets/wheel_picker.hpp"

#include <gtk/gtk-a11y.h>
#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/viewport.h>

#include <functional>

#include "app/widgets/accessible.hpp"
#include "app/widgets/shared_widget_css.hpp"
#include "app/widgets/wheel_picker_state.hpp"

namespace ksv {

namespace {

// How long the wheel must be still before it snaps: a scroll arrives as many small events.
constexpr unsigned kWheelRestMs = 120;

void ensureWheelCss() {
    static bool added = false;
    if (added) return;
    // The flag takes the call's result, so as long as that is false the next wheel tries again.
    added = addScreenCss(
        ".ksv-wheel { border-radius: 8px; }\n"
        ".ksv-wheel scrolledwindow, .ksv-wheel viewport { background-color: transparent; }\n"
        ".ksv-wheel:focus { box-shadow: inset 0 0 0 2px alpha(@ksv_primary, 0.6); }\n"
        ".ksv-wheel-item { color: alpha(@ksv_onSurface, 0.45); font-size: 1.1em; }\n"
        ".ksv-wheel-item.ksv-wheel-selected { color: @ksv_onSurface; font-weight: 600;"
        " background-color: alpha(@ksv_primary, 0.14); border-radius: 6px; }\n");
}

// The wheel's own widget type, so that its accessible can be one that says its value: a screen
// reader hears a spin button with the entry in the middle, its range, and each change.
class WheelBox : public Gtk::EventBox {
public:
    WheelBox();
    // Both hooks are filled in by Parts::build(). While they are empty, the accessible reads a
    // default WheelValue and ignores a new value.
    std::function<WheelValue()> value;
    std::function<void(double)> valueAsked;
};

// Gives null when the accessible has outlived its widget or the widget has no C++ wrapper of this
// type; callers must check.
WheelBox* wheelBoxOf(AtkValue* accessible) {
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
    if (!widget) return nullptr;
    return dynamic_cast<WheelBox*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(widget)));
}

WheelValue wheelValueFor(AtkValue* accessible) {
    WheelBox* box = wheelBoxOf(accessible);
    return box && box->value ? box->value() : WheelValue{};
}

// Either out pointer may be null. The text is a copy because the caller frees it with g_free.
void wheelValueAndText(AtkValue* accessible, gdouble* value, gchar** text) {
    const WheelValue v = wheelValueFor(accessible);
    if (value) *value = v.value;
    if (text) *text = g_strdup(v.text.c_str());
}

AtkRange* wheelRange(AtkValue* accessible) {
    const WheelValue v = wheelValueFor(accessible);
    // A new range for each call, which the caller owns.
    return atk_range_new(v.minimum, v.maximum, nullptr);
}

gdouble wheelIncrement(AtkValue*) { return 1.0; }

void wheelSetValue(AtkValue* accessible, gdouble value) {
    if (WheelBox* box = wheelBoxOf(accessible); box && box->valueAsked) box->valueAsked(value);
}

// The older calls, which some readers still use.
void wheelDouble(GValue* out, double value) {
    *out = G_VALUE_INIT;
    // g_value_init accepts only a zeroed GValue, hence the reset just before.
    g_value_init(out, G_TYPE_DOUBLE);
    g_value_set_double(out, value);
}
void wheelCurrent(AtkValue* a, GValue* out) { wheelDouble(out, wheelValueFor(a).value); }
void wheelMinimum(AtkValue* a, GValue* out) { wheelDouble(out, wheelValueFor(a).minimum); }
void wheelMaximum(AtkValue* a, GValue* out) { wheelDouble(out, wheelValueFor(a).maximum); }
void wheelStep(AtkValue*, GValue* out) { wheelDouble(out, 1.0); }
// TRUE means that a double was passed on, not that the middle entry changed; the value may already
// be the nearest one.
gboolean wheelSetCurrent(AtkValue* a, const GValue* value) {
    if (!G_VALUE_HOLDS_DOUBLE(value)) return FALSE;
    wheelSetValue(a, g_value_get_double(value));
    return TRUE;
}

void wheelValueInterface(gpointer iface, gpointer) {
    auto* v = static_cast<AtkValueIface*>(iface);
    v->get_value_and_text = wheelValueAndText;
    v->get_range = wheelRange;
    v->get_increment = wheelIncrement;
    v->set_value = wheelSetValue;
    v->get_current_value = wheelCurrent;
    v->get_minimum_value = wheelMinimum;
    v->get_maximum_value = wheelMaximum;
    v->get_minimum_increment = wheelStep;
    v->set_current_value = wheelSetCurrent;
}

// A container's accessible (the entries stay its children) with the value interface.
GType wheelAccessibleType() {
    static const GType type = [] {
        // The subclass adds no fields of its own, so it takes the parent's class and instance
        // sizes, queried at run time. The static guards the registration, since a type name can be
        // registered only once in a process.
        GTypeQuery parent;
        g_type_query(GTK_TYPE_CONTAINER_ACCESSIBLE, &parent);
        const GType t = g_type_register_static_simple(GTK_TYPE_CONTAINER_ACCESSIBLE, "KsvWheelAccessible",
                                                      parent.class_size, nullptr, parent.instance_size, nullptr,
                                                      GTypeFlags(0));
        const GInterfaceInfo value{wheelValueInterface, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_VALUE, &value);
        return t;
    }();
    return type;
}

// The name passed to ObjectBase gives the wheel a GType of its own. Without it the accessible type
// and role set below would land on the class shared with plain event boxes.
WheelBox::WheelBox() : Glib::ObjectBase("KsvWheel"), Gtk::EventBox() {
    // Once for the type, before any wheel's accessible is made.
    static const bool typed = [this] {
        auto* klass = GTK_WIDGET_GET_CLASS(gobj());
        gtk_widget_class_set_accessible_type(klass, wheelAccessibleType());
        // Comes after the accessible type, because setting that type resets the role.
        gtk_widget_class_set_accessible_role(klass, ATK_ROLE_SPIN_BUTTON);
        return true;
    }();
    (void)typed;
}

}  // namespace

// The order of the members matters: state is initialised from fields.items, so fields must come
// first. Labels and cells are declared last and are therefore destroyed before the column that
// holds them.
struct WheelPicker::Parts {
    WheelPickerFields fields;
    WheelPickerState state;
    WheelBox root;
    Gtk::ScrolledWindow scroller;
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 0};
    Gtk::Box topPad, bottomPad;
    std::vector<std::unique_ptr<Gtk::EventBox>> cells;
    std::vector<std::unique_ptr<Gtk::Label>> labels;
    sigc::connection restTimer;
    sigc::connection jumpIdle;
    bool moving = false;      // the wheel sets its own offset: not a user's scroll
    bool pending = true;      // the offset waits for the first layout

    explicit Parts(WheelPickerFields f)
        : fields(std::move(f)), state(static_cast<int>(fields.items.size()), fields.initialIndex) {}

    Glib::RefPtr<Gtk::Adjustment> adjustment() { return scroller.get_vadjustment(); }

    void build() {
        ensureSharedWidgetCss();
        ensureWheelCss();
        root.set_can_focus(true);
        root.set_visible_window(false);
        root.add_events(Gdk::KEY_PRESS_MASK | Gdk::SCROLL_MASK);
        root.get_style_context()->add_class("ksv-wheel");
        // The hooks capture this, which stays valid because Parts lives on the heap behind a
        // unique_ptr and is not moved.
        root.value = [this] { return wheelValueOf(fields.items, state.selected()); };
        root.valueAsked = [this](double value) { choose(wheelIndexOfValue(fields.items, value)); };
        if (!fields.accessibleName.empty()) setAccessibleName(root, fields.accessibleName);
        // No scrollbar is drawn, yet the content can still be scrolled vertically.
        scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_EXTERNAL);
        // The wheel itself is the Tab stop and takes the keys; the area it scrolls is none.
        scroller.set_can_focus(false);
        scroller.set_size_request(fields.width, fields.height);
        scroller.set_min_content_height(fields.height);
        scroller.set_max_content_height(fields.height);
        scroller.set_propagate_natural_height(false);
        // The padding lets the first and last entries reach the middle. With height 96 and extent
        // 32 it is 32, so at offset 0 entry 0 covers 32 to 64, the middle third, and entry i
        // stands there at offset i * 32, as offsetOf() assumes.
        const int pad = std::max(0, (fields.height - fields.itemExtent) / 2);
        topPad.set_size_request(-1, pad);
        bottomPad.set_size_request(-1, pad);
        column.pack_start(topPad, Gtk::PACK_SHRINK);
        column.pack_end(bottomPad, Gtk::PACK_SHRINK);
        scroller.add(column);
        // A Box cannot scroll by itself, so the scrolled window has wrapped it in a Viewport,
        // whose frame is removed here.
        if (auto* viewport = dynamic_cast<Gtk::Viewport*>(scroller.get_child())) viewport->set_shadow_type(Gtk::SHADOW_NONE);
        root.add(scroller);
        fillItems();

        adjustment()->signal_value_changed().connect([this] {
            if (moving) return;
            // Each scroll event restarts the wait, so settle() runs once, after the last of them.
            restTimer.disconnect();
            restTimer = Glib::signal_timeout().connect(
                [this] {
                    settle();
                    return false;
                },
                kWheelRestMs);
        });
        // The offset can be set only once the column has its height.
        adjustment()->signal_changed().connect([this] {
            // Upper minus page size is the largest offset that can be reached; an earlier
            // set_value would be clamped short of the entry. Ten entries of 32 with 64 of padding
            // make 384, less a page of 96 leaves 288, just what entry 9 needs. The 0.5 absorbs
            // rounding.
            if (pending && adjustment()->get_upper() - adjustment()->get_page_size() >=
                               WheelPickerState::offsetOf(state.selected(), fields.itemExtent) - 0.5) {
                pending = false;
                moveTo(state.selected());
            }
        });
        // Connected ahead of the default handler, so that arrow keys turn the wheel before GTK can
        // use them to move the focus.
        root.signal_key_press_event().connect([this](GdkEventKey* e) { return onKey(e->keyval); }, false);
        root.show_all();
    }

    void fillItems() {
        // The cells are taken out of the column while they still exist; clearing the vectors then
        // destroys them.
        for (auto& cell : cells) column.remove(*cell);
        cells.clear();
        labels.clear();
        for (std::size_t i = 0; i < fields.items.size(); ++i) {
            auto cell = std::make_unique<Gtk::EventBox>();
            auto label = std::make_unique<Gtk::Label>(fields.items[i]);
            label->set_size_request(-1, fields.itemExtent);
            label->get_style_context()->add_class("ksv-wheel-item");
            cell->add(*label);
            cell->add_events(Gdk::BUTTON_PRESS_MASK);
            cell->signal_button_press_event().connect([this, i](GdkEventButton* e) {
                // GTK sends extra double and triple click events after the plain presses; those
                // and other buttons are passed on.
                if (e->type != GDK_BUTTON_PRESS || e->button != 1) return false;
                root.grab_focus();
                choose(static_cast<int>(i));
                return true;
            });
            column.pack_start(*cell, Gtk::PACK_SHRINK);
            cell->show_all();
            cells.push_back(std::move(cell));
            labels.push_back(std::move(label));
        }
        // The new cells were appended after both pads, so the bottom pad goes back to the end of
        // the child list.
        column.reorder_child(bottomPad, -1);
        markSelected();
    }

    void markSelected() {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            auto style = labels[i]->get_style_context();
            if (static_cast<int>(i) == state.selected()) style->add_class("ksv-wheel-selected");
            else style->remove_class("ksv-wheel-selected");
        }
        announceValue();
    }

    void announceValue() {
        AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(root.gobj()));
        // Without accessibility support the accessible may be missing or lack the value interface;
        // there is nothing to tell then.
        if (!accessible || !ATK_IS_VALUE(accessible)) return;
        const WheelValue v = wheelValueOf(fields.items, state.selected());
        // Announces the change in both forms: the property notification for older readers and the
        // signal, which carries number and text, for newer ones.
        g_object_notify(G_OBJECT(accessible), "accessible-value");
        g_signal_emit_by_name(accessible, "value-changed", v.value, v.text.c_str());
    }

    void moveTo(int index) {
        // set_value emits value-changed before it returns, so the flag needs to cover just this
        // call. Without it each snap would start the rest timer again.
        moving = true;
        adjustment()->set_value(WheelPickerState::offsetOf(index, fields.itemExtent));
        moving = false;
    }

    void report() {
        markSelected();
        if (fields.onSelected) fields.onSelected(state.selected());
    }

    void settle() {
        const bool changed = state.restAt(adjustment()->get_value(), fields.itemExtent);
        // Moves even when the entry is unchanged, as the scroll may have stopped between two
        // entries: offset 70 with extent 32 rounds to entry 2 and is pulled back to 64.
        moveTo(state.selected());
        if (changed) report();
    }

    void choose(int index) {
        // A scroll still waiting to settle is dropped, since the chosen entry now decides the
        // offset.
        restTimer.disconnect();
        const bool changed = state.select(index);
        moveTo(state.selected());
        if (changed) report();
    }

    bool onKey(guint key) {
        // Up raises the value, as on the spin buttons of the duration wheels.
        const int up = wheelUpStep(fields.items);
        // For rising numbers up is 1 and Up takes the next entry; for falling ones it is -1 and Up
        // takes the one before. Home and End go by place instead, so in a falling list Home
        // reaches the highest value.
        int delta = 0;
        switch (key) {
            case GDK_KEY_Up: case GDK_KEY_KP_Up: delta = up; break;
            case GDK_KEY_Down: case GDK_KEY_KP_Down: delta = -up; break;
            case GDK_KEY_Page_Up: delta = 3 * up; break;
            case GDK_KEY_Page_Down: delta = -3 * up; break;
            case GDK_KEY_Home: choose(0); return true;
            case GDK_KEY_End: choose(state.count() - 1); return true;
            default: return false;
        }
        restTimer.disconnect();
        const bool changed = state.step(delta);
        moveTo(state.selected());
        if (changed) report();
        // The key counts as handled even at an end of the list, so it does not go on to move the
        // focus.
        return true;
    }
};

WheelPicker::WheelPicker(WheelPickerFields fields) : parts_(std::make_unique<Parts>(std::move(fields))) { parts_->build(); }

WheelPicker::~WheelPicker() {
    // Both callbacks use Parts through a plain pointer and could otherwise fire after it is gone.
    parts_->restTimer.disconnect();
    parts_->jumpIdle.disconnect();
}

// The picker keeps ownership of the widget, so the reference must not be used after the picker is
// destroyed.
Gtk::Widget& WheelPicker::widget() { return parts_->root; }
int WheelPicker::selected() const { return parts_->state.selected(); }

// A jump made here is not reported through onSelected; the owner can read selected() afterwards.
void WheelPicker::update(std::vector<std::string> items, int initialIndex) {
    Parts& p = *parts_;
    const bool itemsChanged = items != p.fields.items;
    p.fields.items = std::move(items);
    p.fields.initialIndex = initialIndex;
    if (itemsChanged) p.fillItems();
    const auto jump = p.state.rebuilt(static_cast<int>(p.fields.items.size()), initialIndex);
    if (!jump) return;
    p.markSelected();
    // Right after the frame that shows the rebuilt wheel, without animation.
    p.jumpIdle.disconnect();
    // The capture refers to the Parts object itself, so it outlives this call. The entry is read
    // when the idle runs, and a second update() replaces a waiting jump instead of adding one.
    p.jumpIdle = Glib::signal_idle().connect([&p] {
        p.moveTo(p.state.selected());
        return false;
    });
}

}  // namespace ksv
