#include "app/widgets/focus_rules.hpp"

#include <gtkmm/container.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <algorithm>

namespace ksv {

namespace {

bool tabDirection(GtkDirectionType d) { return d == GTK_DIR_TAB_FORWARD || d == GTK_DIR_TAB_BACKWARD; }

bool pointerEventType(GdkEventType type) {
    switch (type) {
        case GDK_BUTTON_PRESS:
        case GDK_2BUTTON_PRESS:
        case GDK_3BUTTON_PRESS:
        case GDK_BUTTON_RELEASE:
        case GDK_MOTION_NOTIFY:
        case GDK_TOUCH_BEGIN:
        case GDK_TOUCH_UPDATE:
        case GDK_TOUCH_END:
        case GDK_TOUCH_CANCEL:
            return true;
        default:
            return false;
    }
}

// A container keeps the child that last held the focus and starts a Tab walk after it; a walk
// meant to start at the top forgets that chain first.
void forgetFocusChain(GtkWidget* area) {
    GtkWidget* w = area;
    while (w && GTK_IS_CONTAINER(w)) {
        GtkWidget* child = gtk_container_get_focus_child(GTK_CONTAINER(w));
        gtk_container_set_focus_child(GTK_CONTAINER(w), nullptr);
        w = child;
    }
}

// The containers on the way to the focused control name it as their focus child, as the toolkit
// keeps them when the focus moves by itself; a focus given before its window showed can leave the
// chain empty, and a walk would then start again at the top and land on the same control.
void repairFocusChain(GtkWidget* inside) {
    GtkWidget* top = gtk_widget_get_toplevel(inside);
    GtkWidget* focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
    for (GtkWidget* w = focus; w && w != top; w = gtk_widget_get_parent(w))
        if (GtkWidget* parent = gtk_widget_get_parent(w); parent && GTK_IS_CONTAINER(parent))
            gtk_container_set_focus_child(GTK_CONTAINER(parent), w);
}

struct FocusTrap {
    Gtk::Widget* area;
    std::function<bool()> holding;
};

gboolean trapFocus(GtkWidget* outer, GtkDirectionType direction, gpointer data) {
    auto* trap = static_cast<FocusTrap*>(data);
    if (!trap->holding || !trap->holding()) return FALSE;
    GtkWidget* area = trap->area->gobj();
    repairFocusChain(outer);
    gboolean moved = gtk_widget_child_focus(area, direction);
    if (!moved && tabDirection(direction)) {
        // Past the last control (or before the first): round to the other end.
        forgetFocusChain(area);
        moved = gtk_widget_child_focus(area, direction);
    }
    // Whether or not it moved, the walk ends here: nothing outside the area may take the focus.
    g_signal_stop_emission_by_name(outer, "focus");
    return TRUE;
}

struct TabOrder {
    std::vector<Gtk::Widget*> order;
};

// The element of the order that is or holds the focused control, or -1.
int orderedAt(const std::vector<Gtk::Widget*>& order, GtkWidget* container) {
    GtkWidget* top = gtk_widget_get_toplevel(container);
    GtkWidget* focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
    if (!focus) return -1;
    for (std::size_t i = 0; i < order.size(); ++i) {
        GtkWidget* element = order[i]->gobj();
        if (focus == element || gtk_widget_is_ancestor(focus, element)) return static_cast<int>(i);
    }
    return -1;
}

gboolean orderedFocus(GtkWidget* container, GtkDirectionType direction, gpointer data) {
    if (!tabDirection(direction)) return FALSE;
    const auto& order = static_cast<TabOrder*>(data)->order;
    const bool forward = direction == GTK_DIR_TAB_FORWARD;
    repairFocusChain(container);
    const int count = static_cast<int>(order.size());
    const int at = orderedAt(order, container);
    gboolean moved = FALSE;
    if (at >= 0 && gtk_widget_child_focus(order[at]->gobj(), direction)) moved = TRUE;
    const int step = forward ? 1 : -1;
    const auto walkFrom = [&](int i) {
        for (; !moved && i >= 0 && i < count; i += step) {
            GtkWidget* candidate = order[i]->gobj();
            if (!gtk_widget_is_drawable(candidate)) continue;
            forgetFocusChain(candidate);
            moved = gtk_widget_child_focus(candidate, direction);
        }
    };
    walkFrom(at >= 0 ? at + step : (forward ? 0 : count - 1));
    // A window has nothing around it to walk on to: past its last control Tab comes round to the
    // first, as the toolkit's own walk does.
    if (!moved && GTK_IS_WINDOW(container)) walkFrom(forward ? 0 : count - 1);
    // The order is the whole answer: the container's own walk would take its places on screen.
    g_signal_stop_emission_by_name(container, "focus");
    return moved;
}

// A text view that does not accept tabs moves the focus on Tab and back on Shift+Tab, as the
// toolkit's fields do. Set as the view takes the focus, before any key reaches it.
void textLeavesOnTab(GtkWidget* focus) {
    if (focus && GTK_IS_TEXT_VIEW(focus)) gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(focus), FALSE);
}

void focusSet(GtkWindow*, GtkWidget* focus, gpointer) { textLeavesOnTab(focus); }

// A control focused before its window showed: the first Tab must walk on from it, not start over.
void windowMapped(GtkWidget* window, gpointer) {
    if (gtk_window_get_focus(GTK_WINDOW(window))) repairFocusChain(window);
}

}  // namespace

bool focusFirstControl(Gtk::Widget& area) {
    if (!area.get_is_drawable()) return false;
    forgetFocusChain(area.gobj());
    return gtk_widget_child_focus(area.gobj(), GTK_DIR_TAB_FORWARD);
}

bool focusLost(Gtk::Window& window) {
    Gtk::Widget* focus = window.get_focus();
    if (!focus) return true;
    return !focus->get_mapped() || !focus->is_sensitive() || focus->get_toplevel() != &window;
}

bool holdsFocus(Gtk::Widget& widget) {
    auto* window = dynamic_cast<Gtk::Window*>(widget.get_toplevel());
    Gtk::Widget* focus = window ? window->get_focus() : nullptr;
    return focus && (focus == &widget || focus->is_ancestor(widget));
}

void applyWindowFocusRules(Gtk::Window& window) {
    static const char* const kKey = "ksv-window-focus-rules";
    if (window.get_data(kKey)) return;
    window.set_data(kKey, &window);
    g_signal_connect(window.gobj(), "set-focus", G_CALLBACK(focusSet), nullptr);
    g_signal_connect_after(window.gobj(), "map", G_CALLBACK(windowMapped), nullptr);
    if (window.get_mapped()) windowMapped(GTK_WIDGET(window.gobj()), nullptr);
    textLeavesOnTab(gtk_window_get_focus(window.gobj()));
}

void setTabOrder(Gtk::Container& container, std::vector<Gtk::Widget*> order) {
    auto* data = new TabOrder{std::move(order)};
    g_signal_connect_data(container.gobj(), "focus", G_CALLBACK(orderedFocus), data,
                          [](gpointer d, GClosure*) { delete static_cast<TabOrder*>(d); }, GConnectFlags(0));
}

void keepFocusInside(Gtk::Container& outer, Gtk::Widget& area, std::function<bool()> holding) {
    auto* data = new FocusTrap{&area, std::move(holding)};
    g_signal_connect_data(outer.gobj(), "focus", G_CALLBACK(trapFocus), data,
                          [](gpointer d, GClosure*) { delete static_cast<FocusTrap*>(d); }, GConnectFlags(0));
}

std::optional<std::size_t> rowTakingFocus(std::size_t count, std::size_t leaving,
                                          const std::function<bool(std::size_t)>& stays) {
    if (leaving >= count) return std::nullopt;
    for (std::size_t i = leaving + 1; i < count; ++i)
        if (stays(i)) return i;
    for (std::size_t i = leaving; i-- > 0;)
        if (stays(i)) return i;
    return std::nullopt;
}

bool handFocusOn(Gtk::Widget* row, const std::vector<Gtk::Widget*>& fallbacks) {
    if (row && row->get_is_drawable() && row->is_sensitive() && row->get_can_focus()) {
        row->grab_focus();
        if (row->is_focus()) return true;
    }
    for (Gtk::Widget* area : fallbacks)
        if (area && area->is_sensitive() && (holdsFocus(*area) || focusFirstControl(*area))) return true;
    return false;
}

bool handlingPointerEvent() {
    GdkEvent* event = gtk_get_current_event();
    if (!event) return false;
    const bool pointer = pointerEventType(gdk_event_get_event_type(event));
    gdk_event_free(event);
    return pointer;
}

namespace {
const char* const kDestructiveKey = "ksv-destructive-item";
}  // namespace

void markDestructive(Gtk::MenuItem& item) { item.set_data(kDestructiveKey, &item); }

bool isDestructive(Gtk::Widget& item) { return item.get_data(kDestructiveKey) != nullptr; }

void popupMenu(Gtk::Menu& menu, Gtk::Widget& anchor, const GdkEvent* pointerEvent, MenuAlign align) {
    // Moved one by one to the end, the destructive items keep their order among themselves.
    for (Gtk::Widget* child : menu.get_children())
        if (isDestructive(*child)) gtk_menu_reorder_child(menu.gobj(), child->gobj(), -1);
    if (pointerEvent) {
        menu.popup_at_pointer(pointerEvent);
        return;
    }
    const bool fromKeyboard = !handlingPointerEvent();
    if (align == MenuAlign::end)
        menu.popup_at_widget(&anchor, Gdk::GRAVITY_SOUTH_EAST, Gdk::GRAVITY_NORTH_EAST, nullptr);
    else
        menu.popup_at_widget(&anchor, Gdk::GRAVITY_SOUTH_WEST, Gdk::GRAVITY_NORTH_WEST, nullptr);
    // Only a menu that shows: one that could not take the keyboard stays closed.
    if (!fromKeyboard || !menu.get_mapped()) return;
    for (Gtk::Widget* child : menu.get_children()) {
        auto* item = dynamic_cast<Gtk::MenuItem*>(child);
        if (!item || !item->get_visible() || !item->is_sensitive() || isDestructive(*item)) continue;
        // A separator is a menu item too, but one the toolkit never selects.
        if (GTK_IS_SEPARATOR_MENU_ITEM(item->gobj())) continue;
        menu.select_item(*item);
        return;
    }
}

}  // namespace ksv
