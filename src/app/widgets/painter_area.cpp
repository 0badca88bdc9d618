/*
 * Wraps a paint callback in a GTK drawing area and adds a cairo helper for rounded rectangles. A
 * theme change only queues a redraw; the callback runs later from on_draw(), with the size the
 * widget has by then.
 */
#include "app/widgets/painter_area.hpp"

#include <cairo.h>
#include <gtkmm/drawingarea.h>

#include <algorithm>
#include <cmath>

#include "app/theme/app_theme.hpp"
#include "app/widgets/accessible.hpp"

namespace ksv {

namespace {

class PainterAreaWidget : public Gtk::DrawingArea {
public:
    explicit PainterAreaWidget(PainterFunction paint) : paint_(std::move(paint)) {
        // The listener captures this, so the destructor has to remove it by the stored id, or a
        // later theme change would call into a destroyed widget.
        themeListener_ = appTheme().addListener([this](const theme::ColorScheme&) { queue_draw(); });
    }
    ~PainterAreaWidget() override { appTheme().removeListener(themeListener_); }

protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
        if (paint_) paint_(cr->cobj(), get_allocated_width(), get_allocated_height());
        return true;
    }

private:
    PainterFunction paint_;
    int themeListener_ = 0;
};

}  // namespace

void appendRoundedRectPath(cairo_t* cr, double x, double y, double width, double height, double r) {
    // A width of 40, a height of 10 and r = 8 give a radius of 5; a negative r becomes 0, which
    // gives square corners.
    r = std::max(0.0, std::min({r, width / 2, height / 2}));
    // Starts afresh, so no line is drawn from a point already on the path. Cairo joins each arc to
    // the one before with a straight edge, and closing the path adds the left edge.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + width - r, y + height - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + height - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

Gtk::Widget* newPainterArea(PainterFunction paint, int width, int height, const std::string& accessibleName) {
    auto* area = Gtk::make_managed<PainterAreaWidget>(std::move(paint));
    area->set_size_request(width, height);
    setAccessibleName(*area, accessibleName);
    return area;
}

}  // namespace ksv
