// The style classes of the shared dialogs, pickers and rows, installed once on the default screen
// over the theme's named colours (@ksv_<role>), so they follow light, dark and the seed colour.
#pragma once

namespace ksv {

namespace widget_css {
inline constexpr const char* kCurrentEntry = "ksv-current-entry";      // the chosen entry of a list
inline constexpr const char* kOutlinedField = "ksv-outlined-field";    // fields with an 8 px outline
inline constexpr const char* kDateRow = "ksv-date-row";                // the tappable date rows
inline constexpr const char* kQuickChoice = "ksv-quick-choice";        // small primary-coloured choices
inline constexpr const char* kLimitWarning = "ksv-limit-warning";      // small error-coloured text
inline constexpr const char* kChip = "ksv-chip";
inline constexpr const char* kCaption = "ksv-caption";                 // a large label caption
inline constexpr const char* kPrimaryAction = "ksv-primary-action";    // a flat button in the primary colour
}  // namespace widget_css

// Idempotent; every shared widget calls it when it is built.
void ensureSharedWidgetCss();

// Adds a style sheet to the default screen one step above the theme's, so its rules win over the
// theme's stock-widget rules; false without a screen (the caller tries again later).
bool addScreenCss(const char* rules);

}  // namespace ksv
