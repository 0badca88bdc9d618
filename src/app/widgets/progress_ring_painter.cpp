/*
 * Works out the two arcs of a ring from the canvas size and strokes them with cairo. paint()
 * strokes the background first, so the progress arc lies on top of it.
 */
#include "app/widgets/progress_ring_painter.hpp"

#include <cairo.h>

#include <cmath>

namespace ksv {

double PainterArc::endX() const { return centerX + radius * std::cos(startAngle + sweep); }
double PainterArc::endY() const { return centerY + radius * std::sin(startAngle + sweep); }

ProgressRingGeometry ProgressRingPainter::geometry(double width, double height) const {
    const double cx = width / 2, cy = height / 2;
    // Half the stroke falls outside the radius, so the outer edge just meets the sides: width 40
    // and stroke 4 give radius 18 and an edge at 20.
    const double r = (width - strokeWidth) / 2;
    ProgressRingGeometry g;
    g.strokeWidth = strokeWidth;
    g.background = {cx, cy, r, 0, 2 * std::numbers::pi};
    // A progress of 0.25 starts at -pi/2 and sweeps pi/2, ending at angle 0, which is 3 o'clock.
    g.progress = {cx, cy, r, -std::numbers::pi / 2, progress * 2 * std::numbers::pi};
    return g;
}

void strokePainterArc(cairo_t* cr, const PainterArc& arc, double strokeWidth, Color color) {
    // The radius is zero or negative once the stroke is as wide as the canvas or wider; a NaN or
    // infinite progress is caught by its sweep.
    if (arc.sweep == 0 || arc.radius <= 0 || !std::isfinite(arc.sweep)) return;
    cairo_save(cr);
    cairo_new_path(cr);
    // cairo_arc raises an end angle below the start by full turns, so a sweep of -pi/2 would come
    // out as 3*pi/2 the other way round.
    if (arc.sweep > 0) cairo_arc(cr, arc.centerX, arc.centerY, arc.radius, arc.startAngle, arc.startAngle + arc.sweep);
    else cairo_arc_negative(cr, arc.centerX, arc.centerY, arc.radius, arc.startAngle, arc.startAngle + arc.sweep);
    cairo_set_source_rgba(cr, color.red(), color.green(), color.blue(), color.alpha());
    cairo_set_line_width(cr, strokeWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void ProgressRingPainter::paint(cairo_t* cr, double width, double height) const {
    const ProgressRingGeometry g = geometry(width, height);
    strokePainterArc(cr, g.background, g.strokeWidth, kProgressRingBackground);
    strokePainterArc(cr, g.progress, g.strokeWidth, color);
}

}  // namespace ksv
