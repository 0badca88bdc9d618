/*
 * Turns a colour scheme into the text of a GTK style sheet. themeCss writes one named colour per
 * role, passing each value through cssColor, and then appends a fixed block of rules that refer to
 * those names and hold no scheme value themselves. A change of scheme therefore alters the
 * definitions at the top of the sheet and leaves the rules as they are. Nothing is kept between
 * calls: the result depends on the scheme passed in, the role table and the constant text.
 */
#include "app/theme/theme_css.hpp"

#include <cstdio>

namespace ksv::theme {

// Picks the notation by opacity. For the opaque colour 0xFF2196F3 the channels are 33, 150 and
// 243, which print as "#2196f3". The two-digit zero padding matters: a channel of 5 has to come
// out as "05", because a shorter string would be read as another colour or not as a colour at all.
// A colour that is not opaque goes to the rgba() form, where the channels are decimal and the
// alpha is a fraction with three decimals.
std::string cssColor(Color color) {
    // Large enough for both forms: with channels up to 255 and alpha up to 1, the longer one is
    // "rgba(255,255,255,1.000)", 23 characters and the terminating zero. A longer format needs
    // this size checked again, since snprintf cuts the text at the end of the buffer without
    // raising an error.
    char buf[40];
    // Opacity is decided on the 8-bit alpha, where full is 255, so no floating-point comparison is
    // involved. An alpha8 of 254 already takes the rgba() form.
    if (color.alpha8() == 255)
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", color.red8(), color.green8(), color.blue8());
    else
        std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,%.3f)", color.red8(), color.green8(), color.blue8(), color.alpha());
    // The return builds a std::string from the characters up to the terminating zero, so the
    // caller gets its own copy and not a pointer into this local buffer.
    return buf;
}

namespace {

// Rules over the named colours; only the definitions above them change with the scheme. Where
// the base theme paints with gradients or images, those are cleared so the scheme shows.
constexpr const char* kThemeRules = R"css(
@define-color theme_bg_color @ksv_surface;
@define-color theme_fg_color @ksv_onSurface;
@define-color theme_base_color @ksv_surface;
@define-color theme_text_color @ksv_onSurface;
@define-color theme_selected_bg_color @ksv_primary;
@define-color theme_selected_fg_color @ksv_onPrimary;
@define-color borders @ksv_outlineVariant;
@define-color error_color @ksv_error;

window, window.background, .background, dialog, assistant {
  background-color: @ksv_surface;
  color: @ksv_onSurface;
  transition: background-color 200ms ease-out, color 200ms ease-out;
}
label { color: inherit; }
label.dim-label, .dim-label { color: @ksv_onSurfaceVariant; opacity: 1; }
label:disabled { color: alpha(@ksv_onSurface, 0.38); }
.error, label.error { color: @ksv_error; }
link, *:link, button.link { color: @ksv_primary; }

headerbar, .titlebar, window.csd > .titlebar {
  background-color: @ksv_surfaceContainer;
  background-image: none;
  color: @ksv_onSurface;
  border-color: @ksv_outlineVariant;
  box-shadow: none;
  text-shadow: none;
  transition: background-color 200ms ease-out, color 200ms ease-out;
}
headerbar:backdrop, .titlebar:backdrop { background-color: @ksv_surfaceContainerLow; color: @ksv_onSurfaceVariant; }
headerbar .title { color: @ksv_onSurface; }
headerbar .subtitle { color: @ksv_onSurfaceVariant; }
/* A dialog draws its own title bar; without a compositor its edge is a line round the surface. */
.solid-csd decoration { background-color: @ksv_surface; border-color: @ksv_outlineVariant; box-shadow: none; }

button {
  background-color: @ksv_surfaceContainerLow;
  background-image: none;
  color: @ksv_primary;
  border-color: @ksv_outlineVariant;
  box-shadow: none;
  text-shadow: none;
  -gtk-icon-shadow: none;
  transition: background-color 200ms ease-out, color 200ms ease-out, border-color 200ms ease-out;
}
button:hover { background-color: @ksv_surfaceContainerHigh; }
button:active, button:checked { background-color: @ksv_secondaryContainer; color: @ksv_onSecondaryContainer; }
button:disabled { background-color: alpha(@ksv_onSurface, 0.12); color: alpha(@ksv_onSurface, 0.38); }
button.flat, headerbar button, button.image-button.flat { background-color: transparent; border-color: transparent; color: @ksv_onSurfaceVariant; }
button.flat:hover, headerbar button:hover { background-color: alpha(@ksv_onSurface, 0.08); }
button.suggested-action { background-color: @ksv_primary; color: @ksv_onPrimary; border-color: @ksv_primary; }
button.suggested-action:hover { background-color: shade(@ksv_primary, 1.08); }
button.destructive-action { background-color: @ksv_error; color: @ksv_onError; border-color: @ksv_error; }
button:focus { border-color: @ksv_primary; }

entry, spinbutton, spinbutton entry {
  background-color: @ksv_surfaceContainerHighest;
  background-image: none;
  color: @ksv_onSurface;
  caret-color: @ksv_primary;
  border-color: @ksv_outline;
  box-shadow: none;
  transition: background-color 200ms ease-out, color 200ms ease-out, border-color 200ms ease-out;
}
entry:focus, spinbutton:focus { border-color: @ksv_primary; box-shadow: inset 0 0 0 1px @ksv_primary; }
entry.error, entry.error:focus { border-color: @ksv_error; color: @ksv_error; }
entry:disabled { background-color: alpha(@ksv_onSurface, 0.04); color: alpha(@ksv_onSurface, 0.38); }
entry image { color: @ksv_onSurfaceVariant; }
textview, textview text { background-color: @ksv_surfaceContainerHighest; color: @ksv_onSurface; caret-color: @ksv_primary; }

list, listbox, treeview.view, iconview, flowbox, viewport, scrolledwindow > viewport {
  background-color: @ksv_surface;
  color: @ksv_onSurface;
}
row, list row, listbox row { color: @ksv_onSurface; transition: background-color 200ms ease-out; }
row:hover, row.activatable:hover { background-color: alpha(@ksv_onSurface, 0.08); }
row:selected, row:selected:hover, flowboxchild:selected, treeview.view:selected, iconview:selected {
  background-color: @ksv_secondaryContainer;
  color: @ksv_onSecondaryContainer;
}
row:selected label, flowboxchild:selected label { color: @ksv_onSecondaryContainer; }

selection, *:selected, entry selection, textview text selection, label selection {
  background-color: @ksv_primary;
  color: @ksv_onPrimary;
}

.message-bar, infobar.info > revealer > box, infobar.other > revealer > box, infobar.question > revealer > box {
  background-color: @ksv_inverseSurface;
  background-image: none;
  color: @ksv_inverseOnSurface;
  border-color: @ksv_inverseSurface;
}
.message-bar label, infobar label { color: inherit; }
.message-bar button, .message-bar button.flat { color: @ksv_inversePrimary; background-color: transparent; border-color: transparent; }
infobar.error > revealer > box { background-color: @ksv_errorContainer; color: @ksv_onErrorContainer; background-image: none; }
infobar.warning > revealer > box { background-color: @ksv_tertiaryContainer; color: @ksv_onTertiaryContainer; background-image: none; }

tooltip, tooltip.background { background-color: @ksv_inverseSurface; color: @ksv_inverseOnSurface; }
tooltip label { color: @ksv_inverseOnSurface; }

popover, popover.background, menu, .menu, .context-menu, combobox window menu {
  background-color: @ksv_surfaceContainer;
  color: @ksv_onSurface;
  border-color: @ksv_outlineVariant;
}
menuitem:hover, modelbutton:hover, popover button.model:hover { background-color: alpha(@ksv_onSurface, 0.08); color: @ksv_onSurface; }

separator { background-color: @ksv_outlineVariant; }
frame > border, .frame { border-color: @ksv_outlineVariant; }

check, radio { background-image: none; background-color: @ksv_surface; border-color: @ksv_onSurfaceVariant; color: @ksv_onPrimary; }
check:checked, radio:checked, check:indeterminate, radio:indeterminate { background-color: @ksv_primary; border-color: @ksv_primary; color: @ksv_onPrimary; }
switch { background-image: none; background-color: @ksv_surfaceContainerHighest; border-color: @ksv_outline; }
switch:checked { background-color: @ksv_primary; border-color: @ksv_primary; color: @ksv_onPrimary; }
switch slider { background-image: none; background-color: @ksv_outline; border-color: @ksv_outline; }
switch:checked slider { background-color: @ksv_onPrimary; border-color: @ksv_onPrimary; }

progressbar trough, scale trough, levelbar trough { background-color: @ksv_surfaceContainerHighest; background-image: none; border-color: @ksv_outlineVariant; }
progressbar progress, scale highlight, levelbar block.filled { background-color: @ksv_primary; background-image: none; border-color: @ksv_primary; }
scale slider { background-image: none; background-color: @ksv_primary; border-color: @ksv_primary; }

scrollbar, scrollbar trough { background-color: transparent; border-color: transparent; }
scrollbar slider { background-color: alpha(@ksv_onSurfaceVariant, 0.5); }
scrollbar slider:hover { background-color: @ksv_onSurfaceVariant; }

notebook > header { background-color: @ksv_surfaceContainer; border-color: @ksv_outlineVariant; }
notebook > header tab:checked { color: @ksv_primary; box-shadow: inset 0 -3px @ksv_primary; }
notebook > stack:not(:only-child) { background-color: @ksv_surface; }
stackswitcher button:checked { background-color: @ksv_secondaryContainer; color: @ksv_onSecondaryContainer; }
)css";

}  // namespace

// The role table drives the definitions: a role added to colorRoles() gets its named colour here
// without a change to this function. The reverse needs care. The rules find a role by its
// spelled-out name, so renaming or dropping one in the table leaves rules that refer to an
// undefined colour, which the C++ compiler cannot notice.
std::string themeCss(const ColorScheme& scheme) {
    std::string css;
    for (const ColorRole& role : colorRoles()) {
        // The prefix has to match the one written in the rules and in pages that use the scheme. A
        // role named "primary" holding an opaque 0xFF2196F3 gives the line "@define-color
        // ksv_primary #2196f3;".
        css += "@define-color ksv_";
        css += role.name;
        css += ' ';
        // role.field is a pointer to a member of ColorScheme, so this reads that role's colour out
        // of the scheme passed in. The table describes where a colour lives and holds no colour of
        // its own.
        css += cssColor(scheme.*role.field);
        css += ";\n";
    }
    // The order inside this block is part of its meaning, since of two rules with equal
    // specificity the later one wins. A pressed button is usually hovered too, and it shows the
    // secondary container because button:active comes after button:hover. Softer states are
    // derived with alpha() or shade() from a role, such as disabled label text at 0.38 of
    // ksv_onSurface, so they follow the scheme as well.
    css += kThemeRules;
    return css;
}

}  // namespace ksv::theme
