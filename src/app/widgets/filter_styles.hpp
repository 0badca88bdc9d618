// The look of the tag, filter and clipping-card widgets: one style sheet over the colour scheme's
// named colours (@ksv_<role>), added to the screen once, when the first of these widgets is made.
#pragma once

namespace ksv {

void ensureFilterWidgetStyles();
// The sheet itself, for checking that GTK takes all of it.
const char* filterWidgetCss();

}  // namespace ksv
