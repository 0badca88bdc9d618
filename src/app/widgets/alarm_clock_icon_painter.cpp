/*
 * Lays out and strokes the alarm-clock glyph: paint() asks geometry() for the stroke width and the
 * arcs, then strokes each in the one colour, so the shape can be computed without a cairo context.
 */
#include "app/widgets/alarm_clock_icon_painter.hpp"

#include <algorithm>
#include <numbers>

namespace ksv {

namespace {
constexpr double alarmClockRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }
}  // namespace

AlarmClockGeometry AlarmClockIconPainter::geometry(double width, double height) {
    const double s = std::min(width, height);
    const double cx = s / 2, cy = 0.52 * s;
    AlarmClockGeometry g;
    g.strokeWidth = 0.08 * s;
    g.dial = {cx, cy, 0.38 * s, 0, 2 * std::numbers::pi};
    // The bells' circle clears the dial's stroke: stroke + dial radius + a small gap.
    const double bellRadius = (0.08 + 0.38 + 0.038) * s;
    // Cairo's angles run clockwise from 3 o'clock, so 12 o'clock is -90 degrees; the bells span
    // -150 to -118 and -62 to -30, mirrored about it.
    g.bells = {PainterArc{cx, cy, bellRadius, alarmClockRadians(-150), alarmClockRadians(32)},
               PainterArc{cx, cy, bellRadius, alarmClockRadians(-62), alarmClockRadians(32)}};
    return g;
}

void AlarmClockIconPainter::paint(cairo_t* cr, double width, double height) const {
    const AlarmClockGeometry g = geometry(width, height);
    strokePainterArc(cr, g.dial, g.strokeWidth, color);
    for (const PainterArc& bell : g.bells) strokePainterArc(cr, bell, g.strokeWidth, color);
}

}  // namespace ksv
