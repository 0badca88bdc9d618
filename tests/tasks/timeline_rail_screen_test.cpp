// The timeline rail in a real window under the test display, in light and dark: what each row
// paints is read back from the widget, and the window is saved for looking at.
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "app/theme/app_theme.hpp"
#include "support/day_values.hpp"
#include "support/test_env.hpp"
#include "support/window_screenshot.hpp"
#include "tasks/timeline_rail.hpp"

using namespace ksv;

namespace {

// The label in each row requests this height and the rail is stretched to it, so the sample
// heights further down are fractions of 56.
constexpr int kRailRowHeight = 56;

// The widget drawn alone over the window's background, as it shows on screen.
Color railPixelAt(Gtk::Widget& widget, Color background, int x, int y) {
    // The caller must pass x and y in the widget's own coordinates and inside its allocation,
    // since nothing here checks them. The widget also needs an allocation already, so this is used
    // only after the window is mapped.
    const int w = widget.get_allocated_width(), h = widget.get_allocated_height();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    // The background goes down first because parts of the rail are transparent or translucent; the
    // blend is then what the eye would see.
    cairo_set_source_rgba(cr, background.red(), background.green(), background.blue(), 1);
    cairo_paint(cr);
    gtk_widget_draw(GTK_WIDGET(widget.gobj()), cr);
    cairo_destroy(cr);
    // Cairo may hold back drawing, so the surface has to be flushed before its memory is read
    // directly.
    cairo_surface_flush(surface);
    // Rows can be padded, so the step down uses the stride and not the width. With a stride of 40
    // bytes, the pixel at x 5, y 28 starts at byte 28 * 40 + 4 * 5 = 1140.
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    // ARGB32 pixels are native-endian 32-bit words, so reading a whole word gives the same channel
    // order on any machine. The value is copied out before the surface that owns the memory is
    // destroyed.
    const auto pixel = *reinterpret_cast<const std::uint32_t*>(row + 4 * x);
    cairo_surface_destroy(surface);
    return Color(pixel);  // opaque, so premultiplied and straight agree
}

void expectRailColourNear(Color actual, Color expected, const char* what) {
    // Each channel may differ by up to 6 of 255, so 100 against 106 passes and 107 fails. This
    // absorbs rounding in the blending and samples that lie just beside the end of a fade.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 6; };
    EXPECT_TRUE(near(actual.red8(), expected.red8()) && near(actual.green8(), expected.green8()) &&
                near(actual.blue8(), expected.blue8()))
        << what << ": " << actual.toString() << " instead of " << expected.toString();
}

struct RailRowValues {
    TaskWrapper entry;
    TaskTimelineStyle style;
    const char* text;
};

}  // namespace

// Catches a rail that paints another colour than its style and entry ask for, one that keeps
// its light colours in dark mode, and margins on the wrong side of the rail.
TEST(TimelineRailScreenTest, RowsPaintTheirStylesInLightAndDark) {
    // Unlike gtk_init, this returns false without a display instead of ending the process, so the
    // test fails with a message.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
    // GTK was started through its C call, so gtkmm's own type tables must be set up before the
    // first Gtk object is built.
    Gtk::Main::init_gtkmm_internals();
    using C = TimelineConflict;
    TaskModel done = test::dayTask({.content = "Done reading"});
    done.uuid = test::uuidOf(1);
    done.done = true;
    PTask proposed;
    proposed.uuid = test::uuidOf(2);
    proposed.content = "Proposed walk";
    const auto open = [](int id) {
        TaskModel t = test::dayTask({.content = "Open"});
        t.uuid = test::uuidOf(id);
        return TaskWrapper::task(id, t);
    };
    // The checks below pick rows by index, so the order matters. In the second row 0.4 puts the
    // end of the upper fade near y 22 of 56, and 0.7 puts the dot near y 39; nullopt means no dot.
    const std::vector<RailRowValues> rows = {
        {open(3), {0, 0, C::none, std::nullopt}, "none (first)"},
        {open(4), {0.4, 0, C::overlap, 0.7}, "overlap 40 % above, now at 70 %"},
        {open(5), {0.25, 0.3, C::freeTime, 0.5}, "free time above and below, now at 50 %"},
        {TaskWrapper::task(1, done), {0, 0, C::none, std::nullopt}, "done"},
        {TaskWrapper::pTask(2, proposed, Plan{}), {0, 1, C::crossing, std::nullopt}, "potential, crossing below"},
        {open(6), {0.6, 0.5, C::overlap, 0.0}, "overlap solid (last), now at its start"},
    };

    Gtk::Window window;
    window.set_default_size(360, 420);
    Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 0);
    column.set_border_width(16);
    // The widgets are not managed by their containers, so these vectors own them and must outlive
    // their use in the window.
    std::vector<std::unique_ptr<TimelineRail>> rails;
    std::vector<std::unique_ptr<Gtk::Box>> boxes;
    std::vector<std::unique_ptr<Gtk::Label>> labels;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto rail = std::make_unique<TimelineRail>();
        rail->update(rows[i].entry, i == 0, i + 1 == rows.size(), rows[i].style, false);
        auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
        auto label = std::make_unique<Gtk::Label>(rows[i].text);
        label->set_size_request(-1, kRailRowHeight);
        label->set_xalign(0);
        box->pack_start(rail->widget(), Gtk::PACK_SHRINK);
        box->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
        column.pack_start(*box, Gtk::PACK_SHRINK);
        rails.push_back(std::move(rail));
        boxes.push_back(std::move(box));
        labels.push_back(std::move(label));
    }
    window.add(column);
    window.show_all();
    // Sizes are allocated while the event loop runs, so the measurements and pixel reads must wait
    // for this.
    ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window.gobj())) != 0; }));

    Gtk::Widget& first = rails[0]->widget();
    Gtk::Widget& last = rails.back()->widget();
    // At a width of 10, x 5 samples the bar in the middle and x 1 the block beside it. Margins are
    // not part of the allocated width.
    EXPECT_EQ(first.get_allocated_width(), 10);
    EXPECT_EQ(first.get_margin_end(), 6);
    EXPECT_EQ(first.get_margin_bottom(), 0);
    EXPECT_EQ(last.get_margin_bottom(), 8);
    EXPECT_EQ(first.get_allocated_height(), kRailRowHeight);

    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        // The rails get no new update() after a theme change, so the dark round passes only if
        // painting looks up the current colours.
        applyAppTheme(mode, 0xFF4A8B9F);
        const theme::ColorScheme& s = currentColorScheme();
        const TimelineRailColours openColours = timelineRailColours(TimelineRailBlock::open, s);
        const Color lightOnScreen = colourOver(openColours.light, s.surface);
        const Color strongOnScreen = colourOver(openColours.strong, s.surface);
        const int h = kRailRowHeight;

        Gtk::Widget& overlap = rails[1]->widget();
        expectRailColourNear(railPixelAt(overlap, s.surface, 5, 0), strongOnScreen, "overlap bar at its top");
        // Integer division gives 56 * 7 / 10 = 39, on the dot. The dot lies on the bar, so its
        // colour is blended over the bar's on-screen colour and not over the surface.
        expectRailColourNear(railPixelAt(overlap, s.surface, 5, h * 7 / 10),
                             colourOver(openColours.strong, lightOnScreen), "dot over the light bar");
        expectRailColourNear(railPixelAt(overlap, s.surface, 5, h - 2), lightOnScreen, "overlap bar below the fade");
        expectRailColourNear(railPixelAt(overlap, s.surface, 1, h / 2), s.surface, "open block");

        Gtk::Widget& free = rails[2]->widget();
        expectRailColourNear(railPixelAt(free, s.surface, 5, 0), s.surface, "free time fades in from nothing");
        // This row's current time is also at 0.5, yet the sample at y 28 must show the plain bar
        // colour, not the strong dot of the overlap row.
        expectRailColourNear(railPixelAt(free, s.surface, 5, h / 2), lightOnScreen, "free time at its middle");
        expectRailColourNear(railPixelAt(free, s.surface, 5, h - 1), s.surface, "free time fades out");

        const Color doneBlock = colourOver(timelineRailColours(TimelineRailBlock::done, s).block, s.surface);
        expectRailColourNear(railPixelAt(rails[3]->widget(), s.surface, 1, h / 2), doneBlock, "done block");
        expectRailColourNear(railPixelAt(rails[3]->widget(), s.surface, 5, h / 2), lightOnScreen, "done bar");
        // The lower fraction of 1 stretches the conflict over the whole row, so even the middle is
        // strong.
        expectRailColourNear(railPixelAt(rails[4]->widget(), s.surface, 5, h / 2), strongOnScreen, "crossing bar");

        // The window's own background eases into the new colours over 200 ms.
        const gint64 settled = g_get_monotonic_time() + 500 * 1000;
        // Spinning keeps the event loop running so the transition can advance; a plain sleep would
        // freeze it.
        test::spinUntil([&] { return g_get_monotonic_time() >= settled; });
        test::maybeSaveWindowScreenshot(GTK_WIDGET(window.gobj()), "KSV_THEME_SCREENSHOT_DIR",
                                        std::string("timeline-rail-") + (mode == ThemeMode::dark ? "dark" : "light"));
    }

    // A rail moved to the right of its tile keeps its spacing toward the tile.
    rails[0]->update(rows[0].entry, true, false, rows[0].style, true);
    EXPECT_EQ(first.get_margin_start(), 6);
    EXPECT_EQ(first.get_margin_end(), 0);
    // Detaches the column while both it and the window are still alive.
    window.remove();
    // The theme is shared by the whole process, so it is set back to light for tests that run
    // later.
    applyAppTheme(ThemeMode::light, 0xFF2196F3);
}
