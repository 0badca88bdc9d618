// Finding widgets of the shared controls in a real window, as a user sees them: by the text of a
// label, by accessible name, or by widget name; and the open dialogs among the toplevels.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace ksv::test {

inline bool widgetShown(GtkWidget* w) { return gtk_widget_get_mapped(w); }

inline GtkWidget* findWidget(GtkWidget* w, const std::function<bool(GtkWidget*)>& match) {
    if (!widgetShown(w)) return nullptr;
    if (match(w)) return w;
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next) found = findWidget(GTK_WIDGET(c->data), match);
    g_list_free(children);
    return found;
}

inline std::string accessibleNameOf(GtkWidget* w) {
    AtkObject* acc = gtk_widget_get_accessible(w);
    const char* name = acc ? atk_object_get_name(acc) : nullptr;
    return name ? name : "";
}

// A shown button whose accessible name or label is `name`.
inline GtkWidget* findButton(GtkWidget* root, const std::string& name) {
    return findWidget(root, [&](GtkWidget* w) {
        if (!GTK_IS_BUTTON(w)) return false;
        const char* label = gtk_button_get_label(GTK_BUTTON(w));
        return accessibleNameOf(w) == name || (label && name == label);
    });
}

// A shown list row whose accessible name is `name` (the entries of the select dialogs).
inline GtkWidget* findListRow(GtkWidget* root, const std::string& name) {
    return findWidget(root, [&](GtkWidget* w) { return GTK_IS_LIST_BOX_ROW(w) && accessibleNameOf(w) == name; });
}

inline GtkWidget* findEntry(GtkWidget* root, const std::string& accessibleName) {
    return findWidget(root, [&](GtkWidget* w) { return GTK_IS_ENTRY(w) && accessibleNameOf(w) == accessibleName; });
}

// The shown label tied to `field` as its caption (its mnemonic widget), or null. Unlike a
// placeholder, which goes once the field has the focus or text, a caption stays in sight.
inline GtkWidget* shownCaptionOf(GtkWidget* root, GtkWidget* field) {
    return findWidget(root, [&](GtkWidget* w) { return GTK_IS_LABEL(w) && gtk_label_get_mnemonic_widget(GTK_LABEL(w)) == field; });
}

inline void collectShownTexts(GtkWidget* w, std::vector<std::string>& out) {
    if (!widgetShown(w)) return;
    if (GTK_IS_LABEL(w)) out.emplace_back(gtk_label_get_text(GTK_LABEL(w)));
    if (GTK_IS_CONTAINER(w)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* c = children; c; c = c->next) collectShownTexts(GTK_WIDGET(c->data), out);
        g_list_free(children);
    }
}

inline std::vector<std::string> shownTexts(GtkWidget* root) {
    std::vector<std::string> out;
    collectShownTexts(root, out);
    return out;
}

// The visible toplevel window with this widget name, or null.
inline GtkWidget* shownToplevel(const std::string& name) {
    GList* tops = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* t = tops; t && !found; t = t->next) {
        auto* w = GTK_WIDGET(t->data);
        if (gtk_widget_get_visible(w) && name == gtk_widget_get_name(w)) found = w;
    }
    g_list_free(tops);
    return found;
}

// The mapped dialog with this window title, or null.
inline GtkWidget* shownDialog(const std::string& title) {
    GList* tops = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* t = tops; t && !found; t = t->next) {
        auto* w = GTK_WIDGET(t->data);
        const char* text = gtk_window_get_title(GTK_WINDOW(w));
        if (GTK_IS_DIALOG(w) && gtk_widget_get_mapped(w) && text && title == text) found = w;
    }
    g_list_free(tops);
    return found;
}

}  // namespace ksv::test
