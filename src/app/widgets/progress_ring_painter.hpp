// The progress ring of the task blocks: a faint full circle and, over it, an arc from 12 o'clock
// sweeping clockwise by the progress (1.0 = the full circle). The progress is not clamped here;
// the ring control clamps it. Geometry and painting are apart, so the numbers can be checked
// without a display and the painting on an image surface.
#pragma once

#include <numbers>

#include "model/color.hpp"

typedef struct _cairo cairo_t;

namespace ksv {

// Angles in radians from the positive x axis, growing clockwise on screen (y down).
struct PainterArc {
    double centerX = 0;
    double centerY = 0;
    double radius = 0;
    double startAngle = 0;
    double sweep = 0;
    double endX() const;
    double endY() const;
};

struct ProgressRingGeometry {
    double strokeWidth = 0;
    PainterArc background;  // the whole circle
    PainterArc progress;
};

// The faint circle: black at 34/255.
inline constexpr Color kProgressRingBackground = Color(0x22000000);

struct ProgressRingPainter {
    double progress = 0;
    double strokeWidth = 4;
    Color color;

    // Only the width counts: radius (width - stroke) / 2 around the canvas centre.
    ProgressRingGeometry geometry(double width, double height) const;
    void paint(cairo_t* cr, double width, double height) const;
};

// Strokes an arc with round caps; an arc that sweeps nothing draws nothing (not a dot).
void strokePainterArc(cairo_t* cr, const PainterArc& arc, double strokeWidth, Color color);

}  // namespace ksv
