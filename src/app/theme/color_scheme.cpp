/*
 * Turns one seed colour into a full light or dark scheme by choosing, for each role, a tone on one
 * of six tonal palettes. schemeFromSeed builds the palettes from the seed's hue, then walks a
 * table that ties fields of ColorScheme to role rules. A rule gives a preferred tone; roleTone
 * keeps it when it contrasts enough with the role's background and otherwise moves it, resolving
 * that background's own tone first by recursion. An accent and its container are resolved as a
 * pair, so that they stay apart. The role descriptions and tables are constant and built on first
 * use.
 */
#include "app/theme/color_scheme.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "app/theme/hct.hpp"
#include "app/theme/tonal_palette.hpp"

namespace ksv::theme {
namespace {

// ---- Contrast by WCAG relative luminance, expressed in tones ----

double contrastOfYs(double y1, double y2) {
    // Y runs from 0 to 100 here, so the WCAG flare term of 0.05 becomes 5: white on black gives
    // (100 + 5) / (0 + 5) = 21. The arguments may come in either order, and equal ones give 1.
    const double lighter = std::max(y1, y2);
    const double darker = lighter == y2 ? y1 : y2;
    return (lighter + 5.0) / (darker + 5.0);
}

// The clamp keeps a tone outside 0 to 100 from turning into a luminance no colour has.
double contrastOfTones(double a, double b) {
    return contrastOfYs(yFromLstar(std::clamp(a, 0.0, 100.0)), yFromLstar(std::clamp(b, 0.0, 100.0)));
}

// The lightest tone at or above `ratio` against `tone`, with a margin of 0.4 for rounding; -1
// when no tone reaches it.
double lighterTone(double tone, double ratio) {
    if (tone < 0 || tone > 100) return -1;
    const double darkY = yFromLstar(tone);
    // Solves (lightY + 5) / (darkY + 5) = ratio for lightY. The result may exceed 100, which the
    // range check at the end catches.
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double real = contrastOfYs(lightY, darkY);
    if (real < ratio && std::abs(real - ratio) > 0.04) return -1;
    // The margin can push a just reachable tone out of range: tone 0 at ratio 21 needs Y 100, so
    // 100.4, and the answer is -1. foregroundTone then falls back to 100, which does reach 21.
    const double value = lstarFromY(lightY) + 0.4;
    return value < 0 || value > 100 ? -1 : value;
}

double darkerTone(double tone, double ratio) {
    if (tone < 0 || tone > 100) return -1;
    const double lightY = yFromLstar(tone);
    const double darkY = (lightY + 5.0) / ratio - 5.0;
    const double real = contrastOfYs(lightY, darkY);
    if (real < ratio && std::abs(real - ratio) > 0.04) return -1;
    const double value = lstarFromY(darkY) - 0.4;
    return value < 0 || value > 100 ? -1 : value;
}

bool prefersLightForeground(double tone) { return std::floor(tone + 0.5) < 60.0; }

// The tone of a foreground on `bgTone` that reaches `ratio`, or comes closest.
double foregroundTone(double bgTone, double ratio) {
    const double lighterSafe = lighterTone(bgTone, ratio);
    const double darkerSafe = darkerTone(bgTone, ratio);
    // When a side cannot reach the ratio, its extreme, white or black, is the best it has to
    // offer. The real contrasts are measured afterwards, so a fallback competes on what it
    // achieves.
    const double lighter = lighterSafe < 0 ? 100.0 : lighterSafe;
    const double darker = darkerSafe < 0 ? 0.0 : darkerSafe;
    const double lighterRatio = contrastOfTones(lighter, bgTone);
    const double darkerRatio = contrastOfTones(darker, bgTone);
    if (prefersLightForeground(bgTone)) {
        // When both sides fall short by nearly the same amount, the lighter tone wins even if the
        // darker is better by less than 0.1, in keeping with the preference for light text on this
        // background.
        const bool negligible =
            std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible ? lighter : darker;
    }
    // On a light background the darker tone wins if it reaches the ratio, and also on a tie; the
    // lighter one is taken only when it is strictly better.
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darker : lighter;
}

// ---- The roles as rules over the scheme's palettes ----

enum class PaletteKind { primary, secondary, tertiary, neutral, neutralVariant, error };

// Filled by position in colorRoles and schemeFromSeed. The six palettes share one type, so
// reordering them here would swap colours without a compile error.
struct SchemeInputs {
    bool dark;
    double contrastLevel;
    TonalPalette primary, secondary, tertiary, neutral, neutralVariant, error;

    const TonalPalette& palette(PaletteKind kind) const {
        switch (kind) {
        case PaletteKind::primary: return primary;
        case PaletteKind::secondary: return secondary;
        case PaletteKind::tertiary: return tertiary;
        case PaletteKind::neutral: return neutral;
        case PaletteKind::neutralVariant: return neutralVariant;
        case PaletteKind::error: return error;
        }
        // Reached only by a value outside the enumerators; it gives such a value a defined result.
        return neutral;
    }
};

// Minimum contrast at low, normal, medium and high contrast levels.
struct ContrastCurve {
    // Four values at the levels -1, 0, 0.5 and 1, joined by straight lines and held flat beyond
    // both ends. {3, 4.5, 7, 7} at level 0.25 gives 4.5 + 2.5 * 0.5 = 5.75. Some surface roles
    // also use the curve to hold tones instead of contrast ratios.
    double low, normal, medium, high;
    double at(double level) const {
        if (level <= -1.0) return low;
        if (level < 0.0) return low + (normal - low) * (level + 1.0);
        if (level < 0.5) return normal + (medium - normal) * (level / 0.5);
        if (level < 1.0) return medium + (high - medium) * ((level - 0.5) / 0.5);
        return high;
    }
};

// Declared ahead because a role points to other roles through RoleRef. Going through a function,
// not an object, lets a role name its background before that background has been built, and lets
// highestSurface choose one by brightness.
struct DynamicRole;
using RoleRef = const DynamicRole& (*)(const SchemeInputs&);

// Two roles kept at least `delta` tones apart; the nearer one stays closer to the background.
struct ToneDeltaPair {
    RoleRef roleA;
    RoleRef roleB;
    double delta;
    bool nearerIsA;  // true: role A is always the nearer one
};

// The macros below fill these members by position, and those left out keep the defaults. A role
// without a background keeps the tone of its own rule. A role with a deltaPair must have a
// background too, because pairTone calls it without a check. Both roles of a pair should share
// that background, or each would work out a different answer for the other.
struct DynamicRole {
    std::string_view name;
    PaletteKind palette;
    double (*tone)(const SchemeInputs&);
    bool isBackground = false;
    RoleRef background = nullptr;
    ContrastCurve contrast{};
    const ToneDeltaPair* deltaPair = nullptr;
};

// Declared ahead because roleTone and pairTone call each other. The recursion ends since each
// chain of backgrounds leads to a role that has none: onPrimary, primary, highestSurface, then
// surfaceDim or surfaceBright.
double roleTone(const DynamicRole& role, const SchemeInputs& s);

// Works out the tones of both roles and returns the one belonging to self, so asking for either
// role sees the same pair. Light primary at level 0: the background is surfaceDim at 87, the
// container stays at 90, and primary stays at 40 because its contrast of about 4.6 reaches 4.5.
// The gap of 50 exceeds the delta of 10, so nothing moves.
double pairTone(const DynamicRole& self, const ToneDeltaPair& pair, const SchemeInputs& s) {
    const double bgTone = roleTone(self.background(s), s);
    const DynamicRole& nearer = pair.nearerIsA ? pair.roleA(s) : pair.roleB(s);
    const DynamicRole& farther = pair.nearerIsA ? pair.roleB(s) : pair.roleA(s);
    // Roles are told apart by name, so the two names in a pair must differ.
    const bool amNearer = self.name == nearer.name;
    // The direction in which the farther role leaves the background: up in dark mode, down in
    // light. Multiplying a difference by it makes a correct gap positive in both modes.
    const double expansion = s.dark ? 1.0 : -1.0;
    const double nContrast = nearer.contrast.at(s.contrastLevel);
    const double fContrast = farther.contrast.at(s.contrastLevel);
    const double nInitial = nearer.tone(s);
    double nTone = contrastOfTones(bgTone, nInitial) >= nContrast ? nInitial : foregroundTone(bgTone, nContrast);
    const double fInitial = farther.tone(s);
    double fTone = contrastOfTones(bgTone, fInitial) >= fContrast ? fInitial : foregroundTone(bgTone, fContrast);
    // Below the normal level the preferred tones are dropped even when they contrast enough, since
    // keeping them would leave the contrast higher than was asked for.
    if (s.contrastLevel < 0) {
        nTone = foregroundTone(bgTone, nContrast);
        fTone = foregroundTone(bgTone, fContrast);
    }
    // The farther role moves first: in light mode 90 and 85 are 5 apart, so 85 becomes 80. If the
    // clamp cuts that short, the nearer one gives way: 4 would need -6, gets 0, and the nearer
    // tone then moves to 10.
    if ((fTone - nTone) * expansion < pair.delta) {
        fTone = std::clamp(nTone + pair.delta * expansion, 0.0, 100.0);
        if ((fTone - nTone) * expansion < pair.delta) nTone = std::clamp(fTone - pair.delta * expansion, 0.0, 100.0);
    }
    // Tones 50 to 59 contrast badly with both black and white; step out of that band.
    if (50 <= nTone && nTone < 60) {
        // The nearer role leaves the band in the direction of expansion and takes the farther one
        // along if needed: with a delta of 10, at least 70 in dark mode or at most 39 in light.
        if (expansion > 0) {
            nTone = 60;
            fTone = std::max(fTone, nTone + pair.delta * expansion);
        } else {
            nTone = 49;
            fTone = std::min(fTone, nTone + pair.delta * expansion);
        }
    } else if (50 <= fTone && fTone < 60) {
        // The farther role can move alone, because this step leads away from the nearer one and
        // widens the gap.
        fTone = expansion > 0 ? 60 : 49;
    }
    return amNearer ? nTone : fTone;
}

double roleTone(const DynamicRole& role, const SchemeInputs& s) {
    if (role.deltaPair) return pairTone(role, *role.deltaPair, s);
    double answer = role.tone(s);
    if (!role.background) return answer;
    const double bgTone = roleTone(role.background(s), s);
    const double desired = role.contrast.at(s.contrastLevel);
    if (contrastOfTones(bgTone, answer) < desired) answer = foregroundTone(bgTone, desired);
    // At a negative level the tone is set by the contrast alone, even if the preferred one passed
    // the test above.
    if (s.contrastLevel < 0) answer = foregroundTone(bgTone, desired);
    if (role.isBackground && 50 <= answer && answer < 60)
        answer = contrastOfTones(49, bgTone) >= desired ? 49 : 60;
    return answer;
}

// schemeFromSeed works at level 0, so the second number of each curve is the one in force there.
constexpr ContrastCurve kAccentCurve{3, 4.5, 7, 7};
constexpr ContrastCurve kOnAccentCurve{4.5, 7, 11, 21};
// A minimum of 1 demands nothing, since no two tones contrast by less; at the normal level a
// container therefore keeps its preferred tone unless its pair moves it.
constexpr ContrastCurve kContainerCurve{1, 1, 3, 4.5};
constexpr ContrastCurve kOnContainerCurve{3, 4.5, 7, 11};

// In dark mode the brightest surface is the one text must stand out from, in light the dimmest.
const DynamicRole& highestSurface(const SchemeInputs& s);

// Defines a function that returns one static role, built on the first call, so its address is
// stable and the order of initialisation at program start does not matter. The arguments are
// variadic because the commas inside the lambdas and braces would otherwise split them. The tone
// lambdas must not capture, or they would not convert to the plain function pointer in
// DynamicRole.
#define KSV_ROLE(fn, ...)                                         \
    const DynamicRole& fn(const SchemeInputs&) {                  \
        static const DynamicRole role{__VA_ARGS__};               \
        return role;                                              \
    }

// The light value comes first in the rules below, the dark one second.
double toneFor(const SchemeInputs& s, double light, double dark) { return s.dark ? dark : light; }
// Surfaces whose tone moves with the contrast level.
double curveToneFor(const SchemeInputs& s, ContrastCurve light, ContrastCurve dark) {
    // Level 0 picks the second value of the chosen curve: surfaceContainer is 94 in light mode and
    // 12 in dark.
    return (s.dark ? dark : light).at(s.contrastLevel);
}

// These surfaces name no background, so no contrast is enforced on them; they are what other roles
// are measured against.
KSV_ROLE(roleBackground, "background", PaletteKind::neutral, [](const SchemeInputs& s) { return toneFor(s, 98, 6); }, true)
KSV_ROLE(roleOnBackground, "onBackground", PaletteKind::neutral, [](const SchemeInputs& s) { return toneFor(s, 10, 90); },
         false, roleBackground, ContrastCurve{3, 3, 4.5, 7})
KSV_ROLE(roleSurface, "surface", PaletteKind::neutral, [](const SchemeInputs& s) { return toneFor(s, 98, 6); }, true)
KSV_ROLE(roleSurfaceDim, "surfaceDim", PaletteKind::neutral,
         [](const SchemeInputs& s) { return s.dark ? 6.0 : ContrastCurve{87, 87, 80, 75}.at(s.contrastLevel); }, true)
KSV_ROLE(roleSurfaceBright, "surfaceBright", PaletteKind::neutral,
         [](const SchemeInputs& s) { return s.dark ? ContrastCurve{24, 24, 29, 34}.at(s.contrastLevel) : 98.0; }, true)
KSV_ROLE(roleSurfaceContainerLowest, "surfaceContainerLowest", PaletteKind::neutral,
         [](const SchemeInputs& s) { return s.dark ? ContrastCurve{4, 4, 2, 0}.at(s.contrastLevel) : 100.0; }, true)
KSV_ROLE(roleSurfaceContainerLow, "surfaceContainerLow", PaletteKind::neutral,
         [](const SchemeInputs& s) { return curveToneFor(s, {96, 96, 96, 95}, {10, 10, 11, 12}); }, true)
KSV_ROLE(roleSurfaceContainer, "surfaceContainer", PaletteKind::neutral,
         [](const SchemeInputs& s) { return curveToneFor(s, {94, 94, 92, 90}, {12, 12, 16, 20}); }, true)
KSV_ROLE(roleSurfaceContainerHigh, "surfaceContainerHigh", PaletteKind::neutral,
         [](const SchemeInputs& s) { return curveToneFor(s, {92, 92, 88, 85}, {17, 17, 21, 25}); }, true)
KSV_ROLE(roleSurfaceContainerHighest, "surfaceContainerHighest", PaletteKind::neutral,
         [](const SchemeInputs& s) { return curveToneFor(s, {90, 90, 84, 80}, {22, 22, 26, 30}); }, true)

const DynamicRole& highestSurface(const SchemeInputs& s) { return s.dark ? roleSurfaceBright(s) : roleSurfaceDim(s); }

// Measured against highestSurface, not surface, so that the text also holds on the surface
// containers, which at the normal level lie further from the text's tone. outline in light mode is
// 50 on 87, a contrast of about 3.2 against the 3 required, so it stays.
KSV_ROLE(roleOnSurface, "onSurface", PaletteKind::neutral, [](const SchemeInputs& s) { return toneFor(s, 10, 90); }, false,
         highestSurface, ContrastCurve{4.5, 7, 11, 21})
KSV_ROLE(roleSurfaceVariant, "surfaceVariant", PaletteKind::neutralVariant,
         [](const SchemeInputs& s) { return toneFor(s, 90, 30); }, true)
KSV_ROLE(roleOnSurfaceVariant, "onSurfaceVariant", PaletteKind::neutralVariant,
         [](const SchemeInputs& s) { return toneFor(s, 30, 80); }, false, highestSurface, ContrastCurve{3, 4.5, 7, 11})
KSV_ROLE(roleInverseSurface, "inverseSurface", PaletteKind::neutral, [](const SchemeInputs& s) { return toneFor(s, 20, 90); })
KSV_ROLE(roleInverseOnSurface, "inverseOnSurface", PaletteKind::neutral,
         [](const SchemeInputs& s) { return toneFor(s, 95, 20); }, false, roleInverseSurface, ContrastCurve{4.5, 7, 11, 21})
KSV_ROLE(roleOutline, "outline", PaletteKind::neutralVariant, [](const SchemeInputs& s) { return toneFor(s, 50, 60); },
         false, highestSurface, ContrastCurve{1.5, 3, 4.5, 7})
KSV_ROLE(roleOutlineVariant, "outlineVariant", PaletteKind::neutralVariant,
         [](const SchemeInputs& s) { return toneFor(s, 80, 30); }, false, highestSurface, ContrastCurve{1, 1, 3, 4.5})
KSV_ROLE(roleShadow, "shadow", PaletteKind::neutral, [](const SchemeInputs&) { return 0.0; })
KSV_ROLE(roleScrim, "scrim", PaletteKind::neutral, [](const SchemeInputs&) { return 0.0; })
KSV_ROLE(roleSurfaceTint, "surfaceTint", PaletteKind::primary, [](const SchemeInputs& s) { return toneFor(s, 40, 80); }, true)

// Each accent (primary, secondary, tertiary, error) has the same four roles on its own palette.
#define KSV_ACCENT(accent, Accent, kind)                                                                       \
    const DynamicRole& role##Accent(const SchemeInputs&);                                                      \
    const DynamicRole& role##Accent##Container(const SchemeInputs&);                                           \
    const ToneDeltaPair k##Accent##Pair{role##Accent##Container, role##Accent, 10, true};                      \
    KSV_ROLE(role##Accent, #accent, kind, [](const SchemeInputs& s) { return toneFor(s, 40, 80); }, true,         \
             highestSurface, kAccentCurve, &k##Accent##Pair)                                                   \
    KSV_ROLE(role##Accent##Container, #accent "Container", kind,                                               \
             [](const SchemeInputs& s) { return toneFor(s, 90, 30); }, true, highestSurface, kContainerCurve,     \
             &k##Accent##Pair)                                                                                 \
    KSV_ROLE(roleOn##Accent, "on" #Accent, kind, [](const SchemeInputs& s) { return toneFor(s, 100, 20); }, false, \
             role##Accent, kOnAccentCurve)                                                                     \
    KSV_ROLE(roleOn##Accent##Container, "on" #Accent "Container", kind,                                        \
             [](const SchemeInputs& s) { return toneFor(s, 30, 90); }, false, role##Accent##Container,            \
             kOnContainerCurve)

KSV_ACCENT(primary, Primary, PaletteKind::primary)
KSV_ACCENT(secondary, Secondary, PaletteKind::secondary)
KSV_ACCENT(tertiary, Tertiary, PaletteKind::tertiary)
KSV_ACCENT(error, Error, PaletteKind::error)

#undef KSV_ACCENT

KSV_ROLE(roleInversePrimary, "inversePrimary", PaletteKind::primary, [](const SchemeInputs& s) { return toneFor(s, 80, 40); },
         false, roleInverseSurface, ContrastCurve{3, 4.5, 7, 7})

#undef KSV_ROLE

Color schemeRoleColor(const DynamicRole& role, const SchemeInputs& s) { return s.palette(role.palette).tone(roleTone(role, s)); }

struct SchemeRoleBinding {
    Color ColorScheme::*field;
    RoleRef role;
};

// The single link between scheme fields and rules. A colour field added to ColorScheme needs an
// entry here, or it keeps its default value and is missing from colorRoles, whose order follows
// this list.
const std::vector<SchemeRoleBinding>& schemeRoleBindings() {
    static const std::vector<SchemeRoleBinding> bindings = {
        {&ColorScheme::primary, rolePrimary},
        {&ColorScheme::onPrimary, roleOnPrimary},
        {&ColorScheme::primaryContainer, rolePrimaryContainer},
        {&ColorScheme::onPrimaryContainer, roleOnPrimaryContainer},
        {&ColorScheme::inversePrimary, roleInversePrimary},
        {&ColorScheme::secondary, roleSecondary},
        {&ColorScheme::onSecondary, roleOnSecondary},
        {&ColorScheme::secondaryContainer, roleSecondaryContainer},
        {&ColorScheme::onSecondaryContainer, roleOnSecondaryContainer},
        {&ColorScheme::tertiary, roleTertiary},
        {&ColorScheme::onTertiary, roleOnTertiary},
        {&ColorScheme::tertiaryContainer, roleTertiaryContainer},
        {&ColorScheme::onTertiaryContainer, roleOnTertiaryContainer},
        {&ColorScheme::error, roleError},
        {&ColorScheme::onError, roleOnError},
        {&ColorScheme::errorContainer, roleErrorContainer},
        {&ColorScheme::onErrorContainer, roleOnErrorContainer},
        {&ColorScheme::background, roleBackground},
        {&ColorScheme::onBackground, roleOnBackground},
        {&ColorScheme::surface, roleSurface},
        {&ColorScheme::surfaceDim, roleSurfaceDim},
        {&ColorScheme::surfaceBright, roleSurfaceBright},
        {&ColorScheme::surfaceContainerLowest, roleSurfaceContainerLowest},
        {&ColorScheme::surfaceContainerLow, roleSurfaceContainerLow},
        {&ColorScheme::surfaceContainer, roleSurfaceContainer},
        {&ColorScheme::surfaceContainerHigh, roleSurfaceContainerHigh},
        {&ColorScheme::surfaceContainerHighest, roleSurfaceContainerHighest},
        {&ColorScheme::onSurface, roleOnSurface},
        {&ColorScheme::surfaceVariant, roleSurfaceVariant},
        {&ColorScheme::onSurfaceVariant, roleOnSurfaceVariant},
        {&ColorScheme::inverseSurface, roleInverseSurface},
        {&ColorScheme::inverseOnSurface, roleInverseOnSurface},
        {&ColorScheme::outline, roleOutline},
        {&ColorScheme::outlineVariant, roleOutlineVariant},
        {&ColorScheme::shadow, roleShadow},
        {&ColorScheme::scrim, roleScrim},
        {&ColorScheme::surfaceTint, roleSurfaceTint},
    };
    return bindings;
}

}  // namespace

const std::vector<ColorRole>& colorRoles() {
    static const std::vector<ColorRole> roles = [] {
        // The values do not matter: the functions in the bindings ignore their argument and only
        // the name is read. highestSurface does look at it, but it is not in the list.
        const SchemeInputs probe{false, 0.0, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
        std::vector<ColorRole> out;
        for (const SchemeRoleBinding& b : schemeRoleBindings()) out.push_back({b.role(probe).name, b.field});
        return out;
    }();
    return roles;
}

// Only the hue is taken from the seed. The chromas are fixed, so two seeds of equal hue give the
// same scheme, and even a pale seed gets a primary palette of chroma 36.
ColorScheme schemeFromSeed(Color seed, bool dark) {
    const Hct source = Hct::fromColor(seed);
    const double hue = source.hue();
    // The tertiary hue is turned by 60 degrees and wrapped, so 330 becomes 30. The error palette
    // ignores the seed and keeps its own hue and chroma. The 0.0 selects the normal contrast
    // level.
    const SchemeInputs inputs{dark,
                              0.0,
                              TonalPalette(hue, 36.0),
                              TonalPalette(hue, 16.0),
                              TonalPalette(sanitizeDegrees(hue + 60.0), 24.0),
                              TonalPalette(hue, 6.0),
                              TonalPalette(hue, 8.0),
                              TonalPalette(25.0, 84.0)};
    ColorScheme scheme;
    scheme.dark = dark;
    for (const SchemeRoleBinding& b : schemeRoleBindings()) scheme.*(b.field) = schemeRoleColor(b.role(inputs), inputs);
    return scheme;
}

}  // namespace ksv::theme
