// A small alarm-clock glyph drawn in one colour: a dial and two bells above it, symmetric about
// 12 o'clock, all scaled from the canvas's shorter side s (the glyph sits at the left of a wider
// canvas, centred at (s/2, 0.52 s)).
#pragma once

#include <array>

#include "app/widgets/progress_ring_painter.hpp"

namespace ksv {

struct AlarmClockGeometry {
    double strokeWidth = 0;
    PainterArc dial;                  // the full circle
    std::array<PainterArc, 2> bells;  // 32 degrees each, from -150 and from -62 degrees
};

struct AlarmClockIconPainter {
    Color color;

    static AlarmClockGeometry geometry(double width, double height);
    void paint(cairo_t* cr, double width, double height) const;
};

}  // namespace ksv
