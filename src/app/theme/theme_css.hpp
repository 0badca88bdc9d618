// The GTK style sheet that colours the program from a colour scheme. Every role is also defined
// as a named colour "ksv_<role>" (for example @ksv_primary, @ksv_onSurfaceVariant), so a page's
// own CSS can use the scheme without knowing its values. The sheet sets no font sizes: the
// desktop's font and text scaling stay in charge of how large text is.
#pragma once

#include <string>

#include "app/theme/color_scheme.hpp"

namespace ksv::theme {

// "#rrggbb", or "rgba(r,g,b,a)" when the colour is not opaque.
std::string cssColor(Color color);

std::string themeCss(const ColorScheme& scheme);

// The style class of the program's message bar, coloured as an inverse surface.
inline constexpr const char* kMessageBarStyleClass = "message-bar";

}  // namespace ksv::theme
