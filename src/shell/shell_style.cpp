/*
 * Keeps the CSS for the shell's widgets in one string and installs it for the default screen on
 * the first call that finds one. Widgets opt in by adding the class names used here, so a class
 * renamed on one side loses its look without an error. The static provider doubles as the mark
 * that the work is done, which makes repeated calls cheap.
 */
#include "shell/shell_style.hpp"

#include <gtkmm.h>

namespace ksv {

namespace {
// The @ksv_ colours are not defined here and must come from another style sheet on the same
// screen. A dot is 8 by 8 pixels with a 4 pixel radius, so it is round; the current one is 24 wide
// and becomes a pill.
constexpr const char* kShellCss = R"css(
.ksv-shell-header { padding: 4px 8px; }
.ksv-shell-title { font-weight: bold; }
.ksv-drawer { background-color: @ksv_surfaceContainerLow; border-right: 1px solid @ksv_outlineVariant; }
.ksv-drawer button.ksv-drawer-entry { border-radius: 24px; padding: 8px 16px; background-color: transparent;
  border-color: transparent; color: @ksv_onSurfaceVariant; box-shadow: none; }
.ksv-drawer button.ksv-drawer-entry:hover { background-color: alpha(@ksv_onSurface, 0.08); }
.ksv-drawer button.ksv-drawer-entry.ksv-selected { background-color: @ksv_secondaryContainer; color: @ksv_onSecondaryContainer; }
.ksv-drawer button.ksv-drawer-header { background-color: transparent; border-color: transparent; box-shadow: none; padding: 12px; }
.ksv-drawer .ksv-drawer-title { font-weight: bold; color: @ksv_onSurface; }
.ksv-drawer .ksv-drawer-welcome { color: @ksv_onSurfaceVariant; }
.ksv-scrim { background-color: alpha(@ksv_scrim, 0.32); }
.ksv-exit-hint { background-color: @ksv_inverseSurface; color: @ksv_inverseOnSurface; border-radius: 8px; padding: 10px 16px; }
.ksv-exit-hint label { color: @ksv_inverseOnSurface; font-weight: 500; }
.ksv-intro-title { font-weight: bold; font-size: 150%; color: @ksv_onSurface; }
.ksv-intro-section { font-weight: bold; color: @ksv_primary; }
.ksv-intro-icon { color: @ksv_primary; }
.ksv-dot { background-color: @ksv_outlineVariant; border-radius: 4px; min-width: 8px; min-height: 8px; }
.ksv-dot.ksv-current { background-color: @ksv_primary; min-width: 24px; }
.ksv-over-background list, .ksv-over-background listbox, .ksv-over-background viewport,
.ksv-over-background scrolledwindow { background-color: transparent; }
button.ksv-chip { border-radius: 8px; padding: 4px 12px; }
button.ksv-chip:checked { background-color: @ksv_secondaryContainer; color: @ksv_onSecondaryContainer; border-color: @ksv_secondaryContainer; }
)css";
}  // namespace

void ensureShellStyle() {
    static Glib::RefPtr<Gtk::CssProvider> provider;
    auto screen = Gdk::Screen::get_default();
    // Without a screen nothing is recorded, so a later call can still install the sheet.
    if (provider || !screen) return;
    provider = Gtk::CssProvider::create();
    provider->load_from_data(kShellCss);
    // One step above the application priority, so these rules win over sheets added at that
    // priority.
    Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

}  // namespace ksv
