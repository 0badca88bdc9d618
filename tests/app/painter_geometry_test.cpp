// The progress ring and the alarm-clock glyph: their geometry against fixed numbers, and what
// they really paint on an image surface (no display needed).
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "app/widgets/alarm_clock_icon_painter.hpp"
#include "app/widgets/progress_ring_painter.hpp"

using namespace ksv;

namespace {

constexpr double kPi = std::numbers::pi;

// A transparent ARGB surface that a painter draws on; alphaAt reads one pixel back.
class PainterCanvas {
public:
    PainterCanvas(int w, int h)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), &cairo_surface_destroy),
          cr_(cairo_create(surface_.get()), &cairo_destroy) {}
    cairo_t* cr() { return cr_.get(); }
    int alphaAt(double x, double y) {
        cairo_surface_flush(surface_.get());
        const unsigned char* data = cairo_image_surface_get_data(surface_.get());
        const int stride = cairo_image_surface_get_stride(surface_.get());
        const auto* px = reinterpret_cast<const std::uint32_t*>(data + static_cast<int>(y) * stride) + static_cast<int>(x);
        return static_cast<int>(*px >> 24);
    }

private:
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_;
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr_;
};

constexpr Color kOpaqueRed = Color(0xFFFF0000);

}  // namespace

// Catches a radius taken from the height or without the stroke, a start other than 12 o'clock,
// a counter-clockwise sweep, or a clamped progress.
TEST(PainterGeometryTest, ProgressRingArcs) {
    struct Case {
        double progress;
        double endX, endY;
    };
    // 100 x 80 canvas, stroke 10: centre (50, 40), radius 45.
    const Case cases[] = {
        {0.0, 50, -5},     // 12 o'clock
        {0.25, 95, 40},    // 3 o'clock
        {0.5, 50, 85},     // 6 o'clock
        {1.0, 50, -5},     // back at 12 o'clock
        {-0.25, 5, 40},    // not clamped: 9 o'clock, backwards
    };
    for (const Case& c : cases) {
        const ProgressRingGeometry g = ProgressRingPainter{c.progress, 10, kOpaqueRed}.geometry(100, 80);
        EXPECT_DOUBLE_EQ(g.progress.centerX, 50);
        EXPECT_DOUBLE_EQ(g.progress.centerY, 40);
        EXPECT_DOUBLE_EQ(g.progress.radius, 45);
        EXPECT_DOUBLE_EQ(g.progress.startAngle, -kPi / 2);
        EXPECT_DOUBLE_EQ(g.progress.sweep, c.progress * 2 * kPi);
        EXPECT_NEAR(g.progress.endX(), c.endX, 1e-9) << c.progress;
        EXPECT_NEAR(g.progress.endY(), c.endY, 1e-9) << c.progress;
        EXPECT_DOUBLE_EQ(g.background.startAngle, 0);
        EXPECT_DOUBLE_EQ(g.background.sweep, 2 * kPi);
        EXPECT_DOUBLE_EQ(g.strokeWidth, 10);
    }
}

// Catches a progress arc drawn at zero progress (a round-capped dot at 12 o'clock), a faint
// circle in another opacity, or a quarter that ends anywhere but 3 o'clock.
TEST(PainterGeometryTest, ProgressRingPaintsWhatItsGeometrySays) {
    {
        PainterCanvas canvas(100, 100);
        ProgressRingPainter{0.0, 10, kOpaqueRed}.paint(canvas.cr(), 100, 100);
        EXPECT_EQ(canvas.alphaAt(50, 5), 34) << "only the faint circle at 12 o'clock";
        EXPECT_EQ(canvas.alphaAt(95, 50), 34);
        EXPECT_EQ(canvas.alphaAt(50, 50), 0) << "the centre stays empty";
    }
    {
        PainterCanvas canvas(100, 100);
        ProgressRingPainter{0.25, 10, kOpaqueRed}.paint(canvas.cr(), 100, 100);
        // Along the first quarter the progress colour covers the faint circle.
        const double a = -kPi / 4;
        EXPECT_EQ(canvas.alphaAt(50 + 45 * std::cos(a), 50 + 45 * std::sin(a)), 255);
        EXPECT_EQ(canvas.alphaAt(50, 95), 34) << "6 o'clock is not reached";
        EXPECT_EQ(canvas.alphaAt(5, 50), 34) << "nor 9 o'clock";
    }
}

// Catches a glyph scaled by the longer side, centred on the canvas instead of at s/2, or bells
// on the wrong circle or angles.
TEST(PainterGeometryTest, AlarmClockGlyphOnAWideCanvas) {
    const AlarmClockGeometry g = AlarmClockIconPainter::geometry(100, 60);
    EXPECT_NEAR(g.strokeWidth, 4.8, 1e-9);
    EXPECT_NEAR(g.dial.centerX, 30, 1e-9);
    EXPECT_NEAR(g.dial.centerY, 31.2, 1e-9);
    EXPECT_NEAR(g.dial.radius, 22.8, 1e-9);
    EXPECT_NEAR(g.dial.sweep, 2 * kPi, 1e-12);
    for (const PainterArc& bell : g.bells) {
        EXPECT_NEAR(bell.radius, 29.88, 1e-9);
        EXPECT_NEAR(bell.sweep, 32 * kPi / 180, 1e-12);
        EXPECT_NEAR(bell.centerX, 30, 1e-9);
    }
    EXPECT_NEAR(g.bells[0].startAngle, -150 * kPi / 180, 1e-12);
    EXPECT_NEAR(g.bells[1].startAngle, -62 * kPi / 180, 1e-12);
    // Mirrored about 12 o'clock (a -> -180 degrees - a), each bell lands on the other.
    EXPECT_NEAR(-kPi - g.bells[0].startAngle, g.bells[1].startAngle + g.bells[1].sweep, 1e-12);
    EXPECT_NEAR(-kPi - (g.bells[0].startAngle + g.bells[0].sweep), g.bells[1].startAngle, 1e-12);
    EXPECT_NEAR(AlarmClockIconPainter::geometry(60, 100).dial.radius, 22.8, 1e-9) << "the shorter side counts";
}

// Catches bells painted around the whole dial or not at all.
TEST(PainterGeometryTest, AlarmClockPaintsDialAndBells) {
    PainterCanvas canvas(60, 60);
    AlarmClockIconPainter{kOpaqueRed}.paint(canvas.cr(), 60, 60);
    const AlarmClockGeometry g = AlarmClockIconPainter::geometry(60, 60);
    auto at = [&](const PainterArc& arc, double degrees) {
        const double a = degrees * kPi / 180;
        return canvas.alphaAt(arc.centerX + arc.radius * std::cos(a), arc.centerY + arc.radius * std::sin(a));
    };
    EXPECT_EQ(at(g.dial, 90), 255) << "bottom of the dial";
    EXPECT_EQ(at(g.bells[0], -134), 255) << "middle of the left bell";
    EXPECT_EQ(at(g.bells[1], -46), 255) << "middle of the right bell";
    EXPECT_EQ(at(g.bells[0], 180), 0) << "no bell beside the dial";
    EXPECT_EQ(at(g.bells[0], -90), 0) << "a gap between the bells at 12 o'clock";
}
