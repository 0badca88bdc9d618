/*
 * Gives list rows their keyboard and screen reader behaviour. Two accessible types derive from the
 * toolkit's row accessible: one adds an action that runs a row's `activated` callback, the other
 * adds the states of a picker's current choice. Each row class installs its accessible type on its
 * widget class in its first constructor, and the accessible later finds its way back to the C++
 * row through the widget. The free functions decide where focus and keys go and put the rows' keys
 * into words.
 */
#include "app/widgets/list_row.hpp"

#include <glibmm/main.h>
#include <gtkmm/window.h>
#include <gtk/gtk-a11y.h>

#include <cstring>

#include "platform/texts.hpp"

namespace ksv {

namespace {

// The parent comes first, as the type system's casts need; there is no state of its own, so both
// accessible types can share these structs.
struct KsvRowAccessible {
    GtkListBoxRowAccessible parent;
};

struct KsvRowAccessibleClass {
    GtkListBoxRowAccessibleClass parentClass;
};

GType ksvRowAccessibleType();

// The row the accessible stands for, while it lives.
ActivatableListRow* rowOfAccessible(AtkAction* action) {
    // An accessible can outlive its widget and then returns null here.
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    if (!widget) return nullptr;
    return dynamic_cast<ActivatableListRow*>(Glib::wrap(widget));
}

// The one action has index 0; the functions below refuse other indexes to match this count.
gint rowActionCount(AtkAction*) { return 1; }

gboolean rowDoAction(AtkAction* action, gint index) {
    if (index != 0) return FALSE;
    ActivatableListRow* row = rowOfAccessible(action);
    if (!row || !row->is_sensitive() || !row->get_visible()) return FALSE;
    // After the reader's call has returned: opening a page must not keep it waiting.
    GtkWidget* widget = GTK_WIDGET(row->gobj());
    // The reference keeps the widget alive until the idle call. The row is looked up again there,
    // since its C++ object or its callback may be gone by then.
    g_object_ref(widget);
    Glib::signal_idle().connect_once([widget] {
        if (auto* r = dynamic_cast<ActivatableListRow*>(Glib::wrap(widget)); r && r->activated) r->activated();
        g_object_unref(widget);
    });
    return TRUE;
}

const gchar* rowActionName(AtkAction*, gint index) { return index == 0 ? "activate" : nullptr; }

const gchar* rowActionLocalizedName(AtkAction*, gint index) {
    if (index != 0) return nullptr;
    // Static because the reader gets a bare pointer that it doesn't free; the text stays valid
    // until the next call replaces it.
    static std::string text;
    text = tr("Open", "打开", "開く", "Abrir");
    return text.c_str();
}

const gchar* rowActionKeybinding(AtkAction*, gint index) { return index == 0 ? "Return" : nullptr; }

void rowActionInit(gpointer gIface, gpointer) {
    auto* iface = static_cast<AtkActionIface*>(gIface);
    iface->get_n_actions = rowActionCount;
    iface->do_action = rowDoAction;
    iface->get_name = rowActionName;
    iface->get_localized_name = rowActionLocalizedName;
    iface->get_keybinding = rowActionKeybinding;
}

void ksvRowAccessibleClassInit(gpointer, gpointer) {}
void ksvRowAccessibleInit(GTypeInstance*, gpointer) {}

// A list row's accessible type of our own, which adds to or overrides what the toolkit's does.
GType registerRowAccessible(const char* name, GClassInitFunc classInit, GInstanceInitFunc instanceInit) {
    GTypeInfo info;
    // Zeroed so that the fields not set below count as absent.
    std::memset(&info, 0, sizeof info);
    info.class_size = sizeof(KsvRowAccessibleClass);
    info.class_init = classInit;
    info.instance_size = sizeof(KsvRowAccessible);
    info.instance_init = instanceInit;
    // A type name can be registered only once in a process, so the callers keep the result.
    // Deriving from the toolkit's row accessible is required, as a widget class accepts only an
    // accessible type derived from its parent class's.
    return g_type_register_static(gtk_list_box_row_accessible_get_type(), name, &info, GTypeFlags(0));
}

GType ksvRowAccessibleType() {
    static GType type = 0;
    if (type) return type;
    type = registerRowAccessible("KsvActivatableRowAccessible", ksvRowAccessibleClassInit, ksvRowAccessibleInit);
    const GInterfaceInfo action{rowActionInit, nullptr, nullptr};
    g_type_add_interface_static(type, ATK_TYPE_ACTION, &action);
    return type;
}

// The toolkit's own state function, saved when the class is set up, which is before an object of
// the type can be asked for its states.
AtkStateSet* (*choiceRowParentStates)(AtkObject*) = nullptr;

// The list box marks only the rows it has selected; a picker's list selects nothing (the cursor
// would move its choice), so the current choice is added here.
AtkStateSet* choiceRowStates(AtkObject* object) {
    // Starts from the toolkit's states, so focus, visibility and the rest stay; the caller
    // receives this set and its reference.
    AtkStateSet* states = choiceRowParentStates(object);
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
    if (auto* row = widget ? dynamic_cast<ChoiceListRow*>(Glib::wrap(widget)) : nullptr; row && row->current()) {
        atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
        atk_state_set_add_state(states, ATK_STATE_SELECTED);
        atk_state_set_add_state(states, ATK_STATE_CHECKED);
    }
    return states;
}

void ksvChoiceRowAccessibleClassInit(gpointer gClass, gpointer) {
    auto* atkClass = ATK_OBJECT_CLASS(gClass);
    choiceRowParentStates = ATK_OBJECT_CLASS(g_type_class_peek_parent(gClass))->ref_state_set;
    atkClass->ref_state_set = choiceRowStates;
}

GType ksvChoiceRowAccessibleType() {
    static const GType type = registerRowAccessible("KsvChoiceRowAccessible", ksvChoiceRowAccessibleClassInit, nullptr);
    return type;
}

}  // namespace

void passRowFocusToContent(Gtk::ListBoxRow& row) {
    // The row can't hold the focus itself, so the handler below has to bring it to the content.
    row.set_can_focus(false);
    row.signal_focus().connect(
        [&row](Gtk::DirectionType direction) {
            // Runs before the toolkit's own handler because of the `false` below. True ends the
            // move with the focus in the content; a row without content, or content with no
            // further stop, leaves the move to the toolkit.
            Gtk::Widget* content = row.get_child();
            return content != nullptr && content->child_focus(direction);
        },
        false);
}

bool keyFromControlWithin(Gtk::Widget& widget) {
    auto* window = dynamic_cast<Gtk::Window*>(widget.get_toplevel());
    Gtk::Widget* focus = window ? window->get_focus() : nullptr;
    // Focus on the widget itself doesn't count, nor does a widget outside a window, where `focus`
    // is null.
    return focus && focus != &widget && focus->is_ancestor(widget);
}

std::string rowKeysDescription(bool reorderable, bool hasActions) {
    std::string text;
    if (reorderable)
        text = tr("Alt+Up / Alt+Down to reorder", "Alt+上 / Alt+下 可排序", "Alt+上 / Alt+下 で並べ替え",
                  "Alt+Arriba / Alt+Abajo para reordenar");
    if (hasActions) {
        // The separator comes only between two parts: both flags give "Alt+Up / Alt+Down to
        // reorder; Shift+F10 for actions", one flag gives its part alone.
        if (!text.empty()) text += "; ";
        text += tr("Shift+F10 for actions", "Shift+F10 打开操作", "Shift+F10 で操作", "Mayús+F10 para acciones");
    }
    return text;
}

std::string rowDescription(const std::string& shows, bool reorderable, bool hasActions) {
    const std::string keys = rowKeysDescription(reorderable, hasActions);
    // With one side empty, joining them gives the other side without a stray separator.
    if (shows.empty() || keys.empty()) return shows + keys;
    return shows + "; " + keys;
}

// The name passed to ObjectBase gives these rows a widget type of their own. Without it the
// accessible type would be set on the class shared with other list box rows.
ActivatableListRow::ActivatableListRow() : Glib::ObjectBase("KsvActivatableListRow") {
    // Once for the row type, before any row's accessible exists.
    static bool typed = false;
    if (!typed) {
        gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(gobj()), ksvRowAccessibleType());
        typed = true;
    }
}

bool ActivatableListRow::on_key_press_event(GdkEventKey* event) {
    // Only Shift, Control and Alt count, so Return still opens the entry with Caps Lock or Num
    // Lock on.
    const bool plain = (event->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK)) == 0;
    const bool opens = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
                       event->keyval == GDK_KEY_ISO_Enter || event->keyval == GDK_KEY_space ||
                       event->keyval == GDK_KEY_KP_Space;
    // Only on the row itself: a key on one of its controls is the control's.
    if (plain && opens && is_focus() && activated) {
        activated();
        return true;
    }
    // Other keys, and Return or Space without a callback, keep the toolkit's handling.
    return Gtk::ListBoxRow::on_key_press_event(event);
}

// Named for the same reason as the activatable row: the accessible type set below must reach this
// class only.
ChoiceListRow::ChoiceListRow() : Glib::ObjectBase("KsvChoiceListRow") {
    static bool typed = false;
    if (!typed) {
        gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(gobj()), ksvChoiceRowAccessibleType());
        typed = true;
    }
}

void ChoiceListRow::setCurrent(bool current) {
    if (current_ == current) return;
    // Stored before the notices go out, so a reader that answers them by asking for the states
    // gets the new ones. An unchanged value sends none.
    current_ = current;
    if (auto acc = get_accessible()) {
        atk_object_notify_state_change(acc->gobj(), ATK_STATE_SELECTED, current);
        atk_object_notify_state_change(acc->gobj(), ATK_STATE_CHECKED, current);
    }
}

}  // namespace ksv
