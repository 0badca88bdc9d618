// The theme in force for the whole program: the colour scheme from the settings' seed, light or
// dark by the settings' theme mode, applied as one style sheet to the default screen. "system"
// follows the desktop: the portal's org.freedesktop.appearance color-scheme when a portal
// answers (and its later changes), else GTK's own dark preference and theme name.
//
//   applyAppTheme(settings.themeMode, settings.themeColor);   // at start and on every change
//   currentColorScheme().primary                               // for cairo drawing
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/theme/color_scheme.hpp"
#include "model/enums.hpp"

namespace ksv {

// Whether the theme is dark: light and dark say so; system takes the portal's answer when it has
// one, else GTK's preference.
bool themeIsDark(ThemeMode mode, std::optional<bool> portalPrefersDark, bool gtkPrefersDark);
// The portal's color-scheme value: 1 prefers dark, 2 prefers light, anything else no preference.
std::optional<bool> portalColorSchemePrefersDark(std::uint32_t value);

class AppTheme {
public:
    using Listener = std::function<void(const theme::ColorScheme&)>;

    // Starts asking the desktop portal at once; the answer arrives on the main loop.
    AppTheme();
    ~AppTheme();
    AppTheme(const AppTheme&) = delete;
    AppTheme& operator=(const AppTheme&) = delete;

    // Recomputes the scheme and, when it changed, restyles the default screen (if there is one)
    // and tells the listeners.
    void apply(ThemeMode mode, std::int64_t seedArgb);

    const theme::ColorScheme& scheme() const;
    bool isDark() const { return scheme().dark; }
    // The portal's last answer; none while it has not answered, when there is none, or when it
    // states no preference.
    std::optional<bool> portalPrefersDark() const;
    // True once the portal has answered or failed to.
    bool portalSettled() const;

    // Called after each change of the scheme in force; the id removes it.
    int addListener(Listener listener);
    void removeListener(int id);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The program's one theme, created on first use (on the UI thread).
AppTheme& appTheme();
void applyAppTheme(ThemeMode mode, std::int64_t seedArgb);
const theme::ColorScheme& currentColorScheme();

}  // namespace ksv
