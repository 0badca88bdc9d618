// The ticking time of a countdown, without a display: the value shown, stepped once a second on
// the loop's clock and snapped to the wall clock when a tick comes late by more than a second,
// the text that shows it and the fraction its ring is filled to. A countdown record never ticks
// (engine/task_countdown.hpp); each visible display runs its own one-second timer from a start
// value the owner reads off the record, and is rebuilt by its owner whenever the record changes.
// The countdown ring of a task row and the countdown page both show time through this one type.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "model/enums.hpp"
#include "platform/async.hpp"
#include "platform/clock.hpp"

namespace ksv {

class TaskCountdown;

struct CountdownTimeDisplayFields {
    TimerDisplayMode mode = TimerDisplayMode::paused;
    Duration initial{0};            // the value shown at the start
    std::optional<Duration> limit;  // where ticking stops (none: never)
    Duration total{0};              // the ring's full scale
    friend bool operator==(const CountdownTimeDisplayFields&, const CountdownTimeDisplayFields&) = default;
};

// What a countdown ring shows for the record's state; none while it is unused or ended (no ring).
std::optional<CountdownTimeDisplayFields> countdownRingFields(const TaskCountdown& countdown);

// "45" under a minute, "04:05" under an hour, else "01:02:03": whole seconds, rounded down, or
// with `roundUp` a begun second counts whole, as a countdown reads (2.4 s left is "3", so a
// countdown that started a moment ago still shows its full time).
std::string countdownTimeText(Duration shown, bool roundUp = false);
// 1 when counting up or paused without a limit; else (total - shown) / (total - limit), counted
// in milliseconds and clamped to [0, 1]; none (no ring) when total - limit is below 1 µs.
std::optional<double> countdownRingFraction(const CountdownTimeDisplayFields& fields, Duration shown);

class CountdownTimeDisplay {
public:
    // `changed` runs after every change of the shown value (the owner redraws); `onFinished`
    // when the limit is reached. Starts ticking at once unless paused.
    CountdownTimeDisplay(CountdownTimeDisplayFields fields, std::function<void()> changed,
                         std::function<void()> onFinished = {});
    CountdownTimeDisplay(const CountdownTimeDisplay&) = delete;
    CountdownTimeDisplay& operator=(const CountdownTimeDisplay&) = delete;

    // New fields from the owner: the reference moment is now, the shown value the initial one,
    // and the timer starts again (none in paused mode).
    void rebuild(CountdownTimeDisplayFields fields);
    // Cancels the timer (a display that is not on screen); rebuild starts it again.
    void stop();

    const CountdownTimeDisplayFields& fields() const { return fields_; }
    Duration shown() const { return shown_; }
    bool ticking() const { return timer_.active(); }
    // Counting down (also paused towards zero) rounds up; counting up rounds down.
    std::string text() const;
    std::optional<double> ringFraction() const { return countdownRingFraction(fields_, shown_); }
    bool dimmed() const { return fields_.mode == TimerDisplayMode::paused; }

private:
    void tick();
    void finishAtLimit();

    CountdownTimeDisplayFields fields_;
    std::function<void()> changed_;
    std::function<void()> onFinished_;
    WallTime reference_{};
    Duration shown_{0};
    Timer timer_;
};

}  // namespace ksv
