// The countdown ring a task row shows while the task's countdown is active: the ticking time
// (tasks/countdown_time_display.hpp) inside a progress ring filled by the elapsed share of the
// target, a full ring while counting up. It follows the countdown for its own life (a listener
// added with the ring and removed with it) and ticks only while it is on screen: the display's
// timer stops when the ring is unmapped and starts again, from the record, when it is mapped.
#pragma once

#include <memory>
#include <optional>

#include "model/color.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class CountdownTimeDisplay;
class TaskCountdown;

class CountdownRing {
public:
    explicit CountdownRing(std::shared_ptr<TaskCountdown> countdown, int size = 48, double textSize = 28,
                           double strokeWidth = 3);
    ~CountdownRing();
    CountdownRing(const CountdownRing&) = delete;
    CountdownRing& operator=(const CountdownRing&) = delete;

    Gtk::Widget& widget();
    const std::shared_ptr<TaskCountdown>& countdown() const;
    // The colour of the time text; none: the theme's on-surface colour.
    void setTextColor(std::optional<Color> color);
    // The display in use; none while the countdown is unused or ended (nothing is drawn then).
    const CountdownTimeDisplay* display() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ksv
