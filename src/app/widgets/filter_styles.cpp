/*
 * Holds the shared style sheet of the filter, tag and clipping-card widgets and installs it on the
 * default screen. Widget constructors call ensureFilterWidgetStyles() freely, since a static
 * pointer to the styled screen turns repeated calls into no-ops. The class names in the sheet are
 * the contract with the widget code: renaming one on either side silently drops the look.
 */
#include "app/widgets/filter_styles.hpp"

#include <gtk/gtk.h>

namespace ksv {

namespace {
// The colour names resolve against the theme's sheet, which defines them for the whole screen.
constexpr const char* kFilterWidgetCss = R"css(
button.tag-chip, box.tag-chip, label.filter-chip {
  border-radius: 6px; border: none; box-shadow: none; min-height: 0; background-image: none;
}
button.tag-chip { padding: 2px 8px; background-color: alpha(@ksv_surfaceContainerHighest, 0.4); color: @ksv_onSurface; }
button.tag-chip:hover { background-color: alpha(@ksv_onSurface, 0.12); }
button.tag-chip label { font-family: monospace; font-size: smaller; }
box.tag-chip { padding: 4px 4px 4px 8px; background-color: @ksv_secondaryContainer; color: @ksv_onSecondaryContainer; }
box.tag-chip button { min-height: 0; min-width: 0; padding: 0 2px; }
label.tag-editor-title, expander.tag-picker > title > label { font-weight: 500; }
label.filter-chip { padding: 2px 8px; font-size: smaller; }
label.filter-chip.plan { background-color: @ksv_primaryContainer; color: @ksv_onPrimaryContainer; }
label.filter-chip.progress { background-color: @ksv_tertiaryContainer; color: @ksv_onTertiaryContainer; }
label.filter-chip.tag { background-color: @ksv_secondaryContainer; color: @ksv_onSecondaryContainer; }
label.filter-chip.deleted { background-color: @ksv_errorContainer; color: @ksv_onErrorContainer; }
label.filter-chip.children { background-color: @ksv_surfaceContainerHighest; color: @ksv_onSurface; }
.filter-panel { background-color: @ksv_surfaceContainerLow; }
.filter-header { background-color: @ksv_surface; }
button.choice-delete label { color: @ksv_error; }
button.clipping-category-card {
  border-radius: 4px; border: none; box-shadow: none; background-image: none;
  background-color: transparent; padding: 8px 12px;
}
button.clipping-category-card:hover { background-color: alpha(@ksv_onSurface, 0.08); }
button.clipping-category-card label.count { color: @ksv_onSurfaceVariant; font-weight: 500; }
)css";
}  // namespace

// The pointer refers to static storage, so it stays valid for the whole run and must not be freed.
const char* filterWidgetCss() { return kFilterWidgetCss; }

void ensureFilterWidgetStyles() {
    GdkScreen* screen = gdk_screen_get_default();
    // Without a display nothing is recorded, so a later call can still install the sheet once a
    // screen exists.
    if (!screen) return;
    // Remembers only the screen styled last. A different default screen gets its own provider,
    // while the same one is not given a second copy of the sheet.
    static GdkScreen* styledScreen = nullptr;
    if (styledScreen == screen) return;
    styledScreen = screen;
    GtkCssProvider* provider = gtk_css_provider_new();
    // The length of -1 tells GTK that the text is null-terminated.
    gtk_css_provider_load_from_data(provider, kFilterWidgetCss, -1, nullptr);
    // GTK asks providers by priority, not by how specific their rules are: at the theme's own
    // priority the theme's plain "label" and "button.flat" rules would win.
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    // The screen took its own reference when the provider was added, so dropping the local one
    // does not remove the styles.
    g_object_unref(provider);
}

}  // namespace ksv
