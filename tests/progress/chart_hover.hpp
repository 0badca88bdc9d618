// Reading a progress chart back as a screen reader hears it: the pointer moved across the chart,
// left to right, and every tooltip it gives in turn.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "support/widget_events.hpp"

namespace ksv::test {

// Between the points the chart describes itself by its day labels; a tooltip has two lines.
inline std::vector<std::string> chartTooltipsAcross(GtkWidget* chart, double y) {
    std::vector<std::string> seen;
    const int width = gtk_widget_get_allocated_width(chart);
    for (int x = 0; x < width; ++x) {
        sendMotionTo(chart, x, y);
        const std::string text = accessibleDescriptionOf(chart);
        if (text.find('\n') != std::string::npos && (seen.empty() || seen.back() != text)) seen.push_back(text);
    }
    return seen;
}

}  // namespace ksv::test
