// The colour science under the scheme (CIE L*, CAM16 hue and chroma, the solver back to sRGB),
// the contrast the scheme promises, and how the theme mode picks light or dark.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <optional>

#include "app/theme/app_theme.hpp"
#include "app/theme/color_scheme.hpp"
#include "app/theme/hct.hpp"
#include "app/theme/theme_css.hpp"
#include "app/theme/theme_palette_seeds.hpp"

using namespace ksv;
using namespace ksv::theme;

namespace {

double schemeTestContrast(Color a, Color b) {
    const double ya = yFromLstar(lstarOfColor(a));
    const double yb = yFromLstar(lstarOfColor(b));
    return (std::max(ya, yb) + 5.0) / (std::min(ya, yb) + 5.0);
}

double hueDistance(double a, double b) {
    const double d = std::abs(a - b);
    return std::min(d, 360.0 - d);
}

}  // namespace

// Catches a wrong L* curve (the linear toe or the cube root) or a wrong sRGB transfer function.
TEST(HctTest, LightnessAnchors) {
    struct Case {
        Color color;
        double lstar;
    };
    const Case cases[] = {
        {Color(0xFF000000), 0.0}, {Color(0xFFFFFFFF), 100.0}, {Color(0xFF777777), 50.03},
        {Color(0xFFFF0000), 53.24}, {Color(0xFF00FF00), 87.73}, {Color(0xFF0000FF), 32.30},
        {Color(0xFF010101), 0.27},
    };
    for (const Case& c : cases) EXPECT_NEAR(lstarOfColor(c.color), c.lstar, 0.01) << c.color.toString();
    for (double lstar : {0.5, 8.0, 8.5, 25.0, 50.0, 99.0}) EXPECT_NEAR(lstarFromY(yFromLstar(lstar)), lstar, 1e-9);
    EXPECT_EQ(greyOfLstar(50.0), Color(0xFF777777));
}

// Catches a solver that lands on a neighbouring colour, or loses hue or tone on the way, for
// colours anywhere in the cube (dark, light, saturated, greys).
TEST(HctTest, EverySampledSrgbColourSurvivesTheRoundTrip) {
    int failures = 0;
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) {
                const Color color = Color::fromArgb(255, r, g, b);
                const Hct hct = Hct::fromColor(color);
                const Color back = Hct::from(hct.hue(), hct.chroma(), hct.tone()).color();
                if (back != color && ++failures < 10) ADD_FAILURE() << color.toString() << " came back as " << back.toString();
            }
    EXPECT_EQ(failures, 0);
}

// Catches a gamut mapping that gives up the hue or the tone instead of the chroma.
TEST(HctTest, UnreachableChromaKeepsHueAndTone) {
    for (double hue : {0.0, 27.0, 90.0, 110.0, 200.0, 282.0, 350.0}) {
        for (double tone : {10.0, 30.0, 50.0, 70.0, 90.0}) {
            const Hct got = Hct::from(hue, 200.0, tone);
            EXPECT_NEAR(got.tone(), tone, 0.5) << "hue " << hue << " tone " << tone;
            EXPECT_LT(hueDistance(got.hue(), hue), 3.0) << "hue " << hue << " tone " << tone;
            EXPECT_LT(got.chroma(), 200.0);
            EXPECT_GT(got.chroma(), 10.0) << "hue " << hue << " tone " << tone;
        }
    }
    EXPECT_EQ(Hct::from(120.0, 50.0, 0.0).color(), Color(0xFF000000));
    EXPECT_EQ(Hct::from(120.0, 50.0, 100.0).color(), Color(0xFFFFFFFF));
}

// Catches contrast rules that leave text unreadable on its own container for some seed.
TEST(ColorSchemeTest, ForegroundRolesReachTheirContrastOnTheirBackgrounds) {
    struct Pair {
        const char* what;
        Color ColorScheme::*fg;
        Color ColorScheme::*bg;
        double minimum;
    };
    const Pair pairs[] = {
        {"onPrimary", &ColorScheme::onPrimary, &ColorScheme::primary, 4.5},
        {"onPrimaryContainer", &ColorScheme::onPrimaryContainer, &ColorScheme::primaryContainer, 4.5},
        {"onSecondaryContainer", &ColorScheme::onSecondaryContainer, &ColorScheme::secondaryContainer, 4.5},
        {"onTertiaryContainer", &ColorScheme::onTertiaryContainer, &ColorScheme::tertiaryContainer, 4.5},
        {"onError", &ColorScheme::onError, &ColorScheme::error, 4.5},
        {"onErrorContainer", &ColorScheme::onErrorContainer, &ColorScheme::errorContainer, 4.5},
        {"onSurface on surface", &ColorScheme::onSurface, &ColorScheme::surface, 7.0},
        {"onSurface on the highest container", &ColorScheme::onSurface, &ColorScheme::surfaceContainerHighest, 7.0},
        {"onSurfaceVariant", &ColorScheme::onSurfaceVariant, &ColorScheme::surfaceContainerHighest, 4.5},
        {"inverseOnSurface", &ColorScheme::inverseOnSurface, &ColorScheme::inverseSurface, 7.0},
        {"primary on surface", &ColorScheme::primary, &ColorScheme::surface, 3.0},
        {"outline on surface", &ColorScheme::outline, &ColorScheme::surface, 3.0},
    };
    for (std::int64_t seed : themeColorPalette) {
        for (bool dark : {false, true}) {
            const ColorScheme s = schemeFromSeed(Color(static_cast<std::uint32_t>(seed)), dark);
            EXPECT_EQ(s.dark, dark);
            EXPECT_EQ(lstarOfColor(s.surface) < 50, dark);
            for (const Pair& p : pairs)
                EXPECT_GE(schemeTestContrast(s.*p.fg, s.*p.bg), p.minimum)
                    << p.what << " seed " << Color(static_cast<std::uint32_t>(seed)).toString() << (dark ? " dark" : " light");
        }
    }
}

// Catches a seed's alpha byte leaking into the scheme: a translucent seed is the same colour.
TEST(ColorSchemeTest, SeedAlphaDoesNotChangeTheScheme) {
    EXPECT_EQ(schemeFromSeed(Color(0x802196F3), false), schemeFromSeed(Color(0xFF2196F3), false));
    EXPECT_EQ(schemeFromSeed(Color(0x004CAF50), true), schemeFromSeed(Color(0xFF4CAF50), true));
}

// Catches a role missing from the walk that the CSS and the reference comparison rely on, or
// listed twice.
TEST(ColorSchemeTest, RoleListNamesEveryFieldOnce) {
    const auto& roles = colorRoles();
    for (std::size_t i = 0; i < roles.size(); ++i)
        for (std::size_t j = i + 1; j < roles.size(); ++j) {
            EXPECT_NE(roles[i].name, roles[j].name);
            EXPECT_NE(roles[i].field, roles[j].field) << roles[i].name << " and " << roles[j].name;
        }
    // Every colour field after `dark` has a role.
    EXPECT_EQ(roles.size(), (sizeof(ColorScheme) - offsetof(ColorScheme, primary)) / sizeof(Color));
}

// Catches the mode rules: explicit modes ignore the desktop, system prefers the portal's answer
// over GTK's and falls back to GTK's without one.
TEST(AppThemeTest, ThemeModeDecidesDarkness) {
    struct Case {
        ThemeMode mode;
        std::optional<bool> portal;
        bool gtk;
        bool dark;
    };
    const Case cases[] = {
        {ThemeMode::light, true, true, false},          {ThemeMode::dark, false, false, true},
        {ThemeMode::system, true, false, true},         {ThemeMode::system, false, true, false},
        {ThemeMode::system, std::nullopt, true, true},  {ThemeMode::system, std::nullopt, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(themeIsDark(c.mode, c.portal, c.gtk), c.dark)
            << enumName(c.mode) << " portal " << (c.portal ? (*c.portal ? "dark" : "light") : "none") << " gtk " << c.gtk;
    EXPECT_EQ(portalColorSchemePrefersDark(0), std::nullopt);
    EXPECT_EQ(portalColorSchemePrefersDark(1), true);
    EXPECT_EQ(portalColorSchemePrefersDark(2), false);
    EXPECT_EQ(portalColorSchemePrefersDark(7), std::nullopt);
}

// Catches colours written in a form GTK's CSS does not read.
TEST(ThemeCssTest, ColoursAreWrittenAsCss) {
    EXPECT_EQ(cssColor(Color(0xFF2196F3)), "#2196f3");
    EXPECT_EQ(cssColor(Color(0xFF000000)), "#000000");
    EXPECT_EQ(cssColor(Color(0x80FF0000)), "rgba(255,0,0,0.502)");
    const std::string css = themeCss(schemeFromSeed(Color(0xFF2196F3), true));
    for (const ColorRole& role : colorRoles())
        EXPECT_NE(css.find("@define-color ksv_" + std::string(role.name) + " "), std::string::npos) << role.name;
}
