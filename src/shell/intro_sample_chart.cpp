#include "shell/intro_sample_chart.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <cstdlib>

#include "app/theme/app_theme.hpp"

namespace ksv {

struct IntroSampleChart::Impl {
    Gtk::DrawingArea area;
    int themeListener = 0;

    Impl() {
        area.set_size_request(-1, kIntroChartHeight);
        area.set_hexpand(true);
        area.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) { return draw(cr); });
        themeListener = appTheme().addListener([this](const theme::ColorScheme&) { area.queue_draw(); });
    }
    ~Impl() { appTheme().removeListener(themeListener); }

    static void source(const Cairo::RefPtr<Cairo::Context>& cr, const Color& c, double alpha = 1.0) {
        cr->set_source_rgba(c.red(), c.green(), c.blue(), alpha);
    }

    bool draw(const Cairo::RefPtr<Cairo::Context>& cr) {
        const auto& scheme = currentColorScheme();
        const double w = area.get_allocated_width(), h = area.get_allocated_height();
        const double labelBand = 20, top = 8, left = 28, right = 8;
        int maxAbs = 1;
        for (const auto& d : kIntroChartDays) maxAbs = std::max(maxAbs, std::abs(d.value));
        const double plotH = h - labelBand - top, zeroY = top + plotH / 2, unit = (plotH / 2) / maxAbs;
        const double slot = (w - left - right) / static_cast<double>(kIntroChartDays.size());

        // Grid at every whole count, the zero line stronger.
        cr->set_line_width(1);
        for (int v = -maxAbs; v <= maxAbs; ++v) {
            double y = zeroY - v * unit + 0.5;
            source(cr, v == 0 ? scheme.outline : scheme.outlineVariant, v == 0 ? 1.0 : 0.6);
            cr->move_to(left, y);
            cr->line_to(w - right, y);
            cr->stroke();
            auto axis = area.create_pango_layout(std::to_string(v));
            int tw = 0, th = 0;
            axis->get_pixel_size(tw, th);
            source(cr, scheme.onSurfaceVariant);
            cr->move_to(left - 6 - tw, y - th / 2.0);
            axis->show_in_cairo_context(cr);
        }
        for (std::size_t i = 0; i < kIntroChartDays.size(); ++i) {
            const auto& d = kIntroChartDays[i];
            const double cx = left + slot * (i + 0.5), barW = std::min(24.0, slot * 0.5);
            if (d.value != 0) {
                const double y0 = d.value > 0 ? zeroY - d.value * unit : zeroY;
                source(cr, d.value > 0 ? scheme.primary : scheme.error);
                cr->rectangle(cx - barW / 2, y0, barW, std::abs(d.value) * unit);
                cr->fill();
            } else {
                source(cr, scheme.primary);
                cr->arc(cx, zeroY, 3, 0, 2 * G_PI);
                cr->fill();
            }
            auto label = area.create_pango_layout(std::string(d.label));
            int tw = 0, th = 0;
            label->get_pixel_size(tw, th);
            source(cr, scheme.onSurfaceVariant);
            cr->move_to(cx - tw / 2.0, h - labelBand + (labelBand - th) / 2);
            label->show_in_cairo_context(cr);
        }
        return true;
    }
};

IntroSampleChart::IntroSampleChart() : impl_(std::make_unique<Impl>()) {}
IntroSampleChart::~IntroSampleChart() = default;
Gtk::Widget& IntroSampleChart::widget() { return impl_->area; }

}  // namespace ksv
