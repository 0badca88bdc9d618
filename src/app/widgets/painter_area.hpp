// A drawing area for the painters (progress ring, alarm clock): calls `paint` with the area's
// size on every draw and redraws when the theme changes, so colours read from the colour scheme
// follow light and dark.
#pragma once

#include <functional>
#include <string>

typedef struct _cairo cairo_t;

namespace Gtk {
class Widget;
}

namespace ksv {

using PainterFunction = std::function<void(cairo_t* cr, double width, double height)>;

// Adds a closed rectangle with corners of radius r (held to half the shorter side) to the path.
void appendRoundedRectPath(cairo_t* cr, double x, double y, double width, double height, double r);

// A managed widget of the given size request; `accessibleName` is what a screen reader hears.
Gtk::Widget* newPainterArea(PainterFunction paint, int width, int height, const std::string& accessibleName);

}  // namespace ksv
