// The colours a widget is drawn in, read back from its style context in its current state, and
// the contrast between two of them as WCAG counts it; for the screen tests that check text and
// state marks stay readable in light and dark.
#pragma once

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>

#include "app/theme/hct.hpp"
#include "model/color.hpp"
#include "support/test_env.hpp"

namespace ksv::test {

inline GdkRGBA styleColour(GtkWidget* widget, const char* property) {
    GtkStyleContext* context = gtk_widget_get_style_context(widget);
    GdkRGBA* rgba = nullptr;
    gtk_style_context_get(context, gtk_style_context_get_state(context), property, &rgba, nullptr);
    const GdkRGBA out = *rgba;
    gdk_rgba_free(rgba);
    return out;
}

// `top` laid over the opaque `under`.
inline Color overOpaque(const GdkRGBA& top, Color under) {
    const auto channel = [&](double t, double u) {
        return static_cast<std::uint8_t>(std::clamp((t * top.alpha + u * (1.0 - top.alpha)) * 255.0 + 0.5, 0.0, 255.0));
    };
    return Color::fromArgb(255, channel(top.red, under.red()), channel(top.green, under.green()),
                           channel(top.blue, under.blue()));
}

// The widget's fill as it shows over `under` (its background colour laid over what is beneath).
inline Color shownFill(GtkWidget* widget, Color under) { return overOpaque(styleColour(widget, "background-color"), under); }

// The text colour of `label` as it shows over `fill`.
inline Color shownText(GtkWidget* label, Color fill) { return overOpaque(styleColour(label, "color"), fill); }

// 1 for equal luminance up to 21 for black on white.
inline double contrastRatio(Color a, Color b) {
    const double ya = theme::yFromLstar(theme::lstarOfColor(a));
    const double yb = theme::yFromLstar(theme::lstarOfColor(b));
    return (std::max(ya, yb) + 5.0) / (std::min(ya, yb) + 5.0);
}

// Lets the theme's 200 ms colour transitions finish, so the read colours are the final ones.
inline void settleColourTransitions() {
    const gint64 until = g_get_monotonic_time() + 500 * 1000;
    spinUntil([&] { return g_get_monotonic_time() >= until; });
}

}  // namespace ksv::test
