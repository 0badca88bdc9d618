/*
 * Draws a countdown's time on a GTK drawing area, with a progress ring around it. Impl::follow
 * turns the record into display fields and creates, rebuilds or drops the CountdownTimeDisplay; it
 * runs at construction, when the area is mapped and when the record changes. Between those moments
 * the display's own ticks arrive through shownChanged, which queues a redraw, and paint then reads
 * text, fraction and dimming back from the display.
 */
#include "tasks/countdown_ring.hpp"

#include <gtkmm/drawingarea.h>
#include <pangomm/layout.h>

#include <algorithm>

#include "app/theme/app_theme.hpp"
#include "app/widgets/accessible.hpp"
#include "app/widgets/progress_ring_painter.hpp"
#include "engine/task_countdown.hpp"
#include "platform/texts.hpp"
#include "tasks/countdown_time_display.hpp"

namespace ksv {

namespace {

class CountdownRingArea : public Gtk::DrawingArea {
public:
    std::function<void(const Cairo::RefPtr<Cairo::Context>&)> draw;

protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
        if (draw) draw(cr);
        return true;
    }
};

}  // namespace

// The callbacks set up in the constructor hold references to this object, so it stays at one heap
// address for the ring's whole life.
struct CountdownRing::Impl {
    std::shared_ptr<TaskCountdown> countdown;
    int size = 48;
    double textSize = 28;
    double strokeWidth = 3;
    std::optional<Color> textColor;
    CountdownRingArea area;
    std::unique_ptr<CountdownTimeDisplay> display;
    TaskCountdown::ListenerId listener = 0;
    int themeListener = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // Reads the record afresh: a display for an active countdown, ticking only while shown.
    void follow() {
        const auto fields = countdownRingFields(*countdown);
        if (!fields) {
            display.reset();
        } else if (!display) {
            display = std::make_unique<CountdownTimeDisplay>(*fields, [this] { shownChanged(); });
        } else {
            display->rebuild(*fields);
        }
        // Both creating and rebuilding a display start its timer, so it is stopped again here
        // while the area is unmapped.
        if (display && !area.get_mapped()) display->stop();
        shownChanged();
    }

    // Runs on each change the display reports, and from follow, because a rebuild or a dropped
    // display reports nothing itself.
    void shownChanged() {
        const std::string name = tr("Countdown", "倒计时", "カウントダウン", "Cuenta atrás");
        setAccessibleName(area, display ? name + " " + display->text() : name);
        area.queue_draw();
    }

    void paint(const Cairo::RefPtr<Cairo::Context>& cr) {
        if (!display) return;
        const double w = area.get_allocated_width(), h = area.get_allocated_height();
        // The drawing stays a centred square: in a 100 by 60 area with size 48, side is 48 and the
        // offsets are 26 and 6.
        const double side = std::min<double>({w, h, static_cast<double>(size)});
        cr->save();
        cr->translate((w - side) / 2, (h - side) / 2);
        const theme::ColorScheme& scheme = currentColorScheme();
        if (const auto fraction = display->ringFraction()) {
            ProgressRingPainter ring{*fraction, strokeWidth, scheme.primary};
            ring.paint(cr->cobj(), side, side);
        }
        Color text = textColor.value_or(scheme.onSurface);
        // Pausing scales the colour's own alpha, so a translucent text colour is dimmed further
        // rather than replaced.
        const double alpha = text.alpha() * (display->dimmed() ? 0.38 : 1.0);
        auto layout = area.create_pango_layout(display->text());
        Pango::FontDescription font = area.get_style_context()->get_font(area.get_state_flags());
        // An absolute size is in device units, not points, so textSize shares the scale of the
        // ring's measures.
        font.set_absolute_size(textSize * PANGO_SCALE);
        font.set_weight(Pango::WEIGHT_LIGHT);
        layout->set_font_description(font);
        int tw = 0, th = 0;
        layout->get_pixel_size(tw, th);
        // The time fits inside the ring's hole, as large as the row's text size allows.
        const double room = side - 2 * strokeWidth - 6;
        // Only ever shrinks: with side 48 and stroke 3, room is 36, so text 90 wide and 30 high is
        // scaled by 0.4. An empty extent counts as 1 to avoid dividing by zero.
        const double scale = std::min({1.0, room / std::max(1, tw), room / std::max(1, th)});
        cr->translate(side / 2, side / 2);
        cr->scale(scale, scale);
        cr->move_to(-tw / 2.0, -th / 2.0);
        cr->set_source_rgba(text.red(), text.green(), text.blue(), alpha);
        layout->show_in_cairo_context(cr);
        cr->restore();
    }
};

CountdownRing::CountdownRing(std::shared_ptr<TaskCountdown> countdown, int size, double textSize, double strokeWidth)
    : impl_(std::make_unique<Impl>()) {
    Impl& impl = *impl_;
    impl.countdown = std::move(countdown);
    impl.size = size;
    impl.textSize = textSize;
    impl.strokeWidth = strokeWidth;
    impl.area.set_size_request(size, size);
    impl.area.draw = [&impl](const Cairo::RefPtr<Cairo::Context>& cr) { impl.paint(cr); };
    // The area already counts as mapped here, so follow leaves the restarted timer running.
    impl.area.signal_map().connect([&impl] { impl.follow(); });
    impl.area.signal_unmap().connect([&impl] {
        if (impl.display) impl.display->stop();
    });
    // The record copies its listeners before telling them, so a ring destroyed by an earlier
    // listener of the same change can still be called: it checks that it lives first.
    impl.listener = impl.countdown->addListener([&impl, alive = impl.alive] {
        if (*alive) impl.follow();
    });
    impl.themeListener = appTheme().addListener([&impl](const theme::ColorScheme&) { impl.area.queue_draw(); });
    impl.follow();
}

CountdownRing::~CountdownRing() {
    *impl_->alive = false;
    // Both listeners refer to the Impl, so they are removed before impl_ is destroyed.
    impl_->countdown->removeListener(impl_->listener);
    appTheme().removeListener(impl_->themeListener);
}

Gtk::Widget& CountdownRing::widget() { return impl_->area; }
const std::shared_ptr<TaskCountdown>& CountdownRing::countdown() const { return impl_->countdown; }

void CountdownRing::setTextColor(std::optional<Color> color) {
    if (impl_->textColor == color) return;
    impl_->textColor = color;
    impl_->area.queue_draw();
}

// The pointer is borrowed: it dangles once follow drops the display at the countdown's end, so
// fetch it again after a record change.
const CountdownTimeDisplay* CountdownRing::display() const { return impl_->display.get(); }

}  // namespace ksv
