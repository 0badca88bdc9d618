#include "app/widgets/shared_widget_css.hpp"

#include <gtk/gtk.h>

namespace ksv {

namespace {
constexpr const char* kSharedWidgetRules = R"css(
.ksv-current-entry, row.ksv-current-entry { background-color: alpha(@ksv_primary, 0.10); }
entry.ksv-outlined-field, scrolledwindow.ksv-outlined-field {
  border: 1px solid @ksv_outline;
  border-radius: 8px;
}
entry.ksv-outlined-field { padding: 8px 12px; }
scrolledwindow.ksv-outlined-field textview, scrolledwindow.ksv-outlined-field textview text {
  background-color: transparent;
}
button.ksv-date-row {
  border-radius: 12px;
  padding: 10px 12px;
  background-color: transparent;
  border-color: transparent;
  color: @ksv_onSurface;
}
button.ksv-date-row:hover { background-color: alpha(@ksv_onSurface, 0.08); }
button.ksv-date-row image { color: @ksv_primary; }
button.ksv-quick-choice {
  color: @ksv_primary;
  background-color: transparent;
  border-color: transparent;
  padding: 2px 6px;
  min-height: 0;
  font-size: smaller;
}
button.ksv-quick-choice:hover { background-color: alpha(@ksv_primary, 0.08); }
.ksv-limit-warning { color: @ksv_error; font-size: smaller; }
button.ksv-chip { border-radius: 8px; padding: 4px 12px; border: 1px solid @ksv_outlineVariant; }
.ksv-caption { font-weight: 500; }
button.ksv-primary-action { color: @ksv_primary; font-weight: 500; background-color: transparent; border-color: transparent; }
button.ksv-primary-action:hover { background-color: alpha(@ksv_primary, 0.08); }
)css";
}  // namespace

bool addScreenCss(const char* rules) {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return false;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, rules, -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    g_object_unref(provider);
    return true;
}

void ensureSharedWidgetCss() {
    static bool installed = false;
    if (!installed) installed = addScreenCss(kSharedWidgetRules);
}

}  // namespace ksv
