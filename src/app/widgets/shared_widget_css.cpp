/*
 * Puts CSS text on the default GDK screen, so that it styles the widgets of the whole application
 * rather than those of one window. The shared rules go through the same helper that widgets with a
 * sheet of their own use, and a static flag remembers that they were accepted. While there is no
 * screen nothing is installed, and that answer is passed back so that a later call can try again.
 */
#include "app/widgets/shared_widget_css.hpp"

#include <gtk/gtk.h>

namespace ksv {

namespace {
// The @ksv_ colours are only used here, so a definition outside this text has to supply them. In
// mix(a, b, f) the factor is the way from a to b: with a white surface and black text, 0.12 gives
// a fill of about 224 of 255 per channel and 0.62 gives text of about 97.
constexpr const char* kSharedWidgetRules = R"css(
/* The focus ring, the one for every control that draws one (buttons, chips, rows, results): a
   solid band in the text colour along the inside of the control's edge, at 3:1 or more against
   the surface round it and against any fill but the primary and error ones. On those it is
   darker (light) or lighter (dark) than the fill by less than that, so a band of the surface
   inside it marks the fill as well. The toolkit's own ring is a faint dashed line in the
   control's text colour: on a filled button that is its fill's colour. */
*:focus {
  outline-style: solid;
  outline-width: 2px;
  outline-offset: -2px;
  outline-color: @ksv_onSurface;
}
button.suggested-action:focus, button.destructive-action:focus, button.ksv-edit-frame-filled:focus {
  box-shadow: inset 0 0 0 4px @ksv_surface;
}
/* A menu's highlighted item carries the same band: a tint of the menu's own colour is all but
   invisible, and a menu opened from the keyboard shows where Enter acts only by it. */
menuitem:hover, modelbutton:hover, popover button.model:hover { box-shadow: inset 0 0 0 2px @ksv_onSurface; }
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
.ksv-field-message { color: @ksv_error; font-size: smaller; }
button.ksv-chip { border-radius: 8px; padding: 4px 12px; border: 1px solid @ksv_outlineVariant; }
.ksv-caption { font-weight: 500; }
button.ksv-primary-action { color: @ksv_primary; font-weight: 500; background-color: transparent; border-color: transparent; }
button.ksv-primary-action:hover { background-color: alpha(@ksv_primary, 0.08); }
/* The edit page's filled Copy and Restore. It sits here beside the disabled look below because
   of two sheets at one priority the later one wins whatever the selectors. */
button.ksv-edit-frame-filled { color: @ksv_onPrimary; background: @ksv_primary; border: none; border-radius: 20px; padding: 6px 16px; }
/* A filled button that cannot be pressed: a grey fill with grey text, both mixed from the surface
   and its text colour, solid so they read the same on any background, at 3:1 or more in both
   themes. The theme's own disabled colours are a veil over the primary fill that leaves the text
   at about 1.4:1; the label carries a disabled colour of its own, so it is named as well. */
button.suggested-action:disabled, button.destructive-action:disabled, button.ksv-edit-frame-filled:disabled {
  background-color: mix(@ksv_surface, @ksv_onSurface, 0.12);
  border-color: mix(@ksv_surface, @ksv_onSurface, 0.12);
  color: mix(@ksv_surface, @ksv_onSurface, 0.62);
}
button.suggested-action:disabled label, button.destructive-action:disabled label,
button.ksv-edit-frame-filled:disabled label { color: mix(@ksv_surface, @ksv_onSurface, 0.62); }
)css";
}  // namespace

// Each successful call adds one more provider, and nothing here looks for duplicates, so a caller
// must remember the true it got.
bool addScreenCss(const char* rules) {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return false;
    GtkCssProvider* provider = gtk_css_provider_new();
    // The length -1 means the text ends at its null character. The result is not read: true from
    // this function says that a sheet was added, not that every rule in it parsed.
    gtk_css_provider_load_from_data(provider, rules, -1, nullptr);
    // The application priority is 600, so these sheets stand at 601; a user's own gtk.css at 800
    // still wins over them.
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    // The screen holds its own reference, so only the one from creation is dropped. No pointer is
    // kept, so the sheet stays for good.
    g_object_unref(provider);
    return true;
}

void ensureSharedWidgetCss() {
    // The flag takes the result of the attempt, not the fact of it: a call made before there is a
    // screen leaves it false.
    static bool installed = false;
    if (!installed) installed = addScreenCss(kSharedWidgetRules);
}

}  // namespace ksv
