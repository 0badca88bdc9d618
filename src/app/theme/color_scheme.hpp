// The Material 3 colour roles generated from one seed colour (the tonal-spot variant at standard
// contrast), for light or dark brightness. The CSS of the program and its cairo drawing both take
// their colours from here, so a widget and a drawn chart never disagree.
#pragma once

#include <string_view>
#include <vector>

#include "model/color.hpp"

namespace ksv::theme {

struct ColorScheme {
    bool dark = false;

    Color primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary;
    Color secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    Color tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    Color error, onError, errorContainer, onErrorContainer;
    Color background, onBackground;
    Color surface, surfaceDim, surfaceBright, surfaceContainerLowest, surfaceContainerLow, surfaceContainer,
        surfaceContainerHigh, surfaceContainerHighest;
    Color onSurface, surfaceVariant, onSurfaceVariant, inverseSurface, inverseOnSurface;
    Color outline, outlineVariant, shadow, scrim, surfaceTint;

    friend bool operator==(const ColorScheme&, const ColorScheme&) = default;
};

// One role by name, for code (CSS, tests) that walks all of them.
struct ColorRole {
    std::string_view name;
    Color ColorScheme::*field;
};
const std::vector<ColorRole>& colorRoles();

// The seed's alpha is ignored: only its hue and chroma matter.
ColorScheme schemeFromSeed(Color seed, bool dark);

}  // namespace ksv::theme
