/*
 * Computes and ticks the time shown for a countdown. countdownRingFields maps the record's state
 * to a mode, start value, limit and scale; CountdownTimeDisplay takes such fields in rebuild,
 * which notes the reference moment and starts a one-second timer. Each tick moves the shown value
 * and reports it through the changed callback, until the limit ends the timer. Text and ring
 * fraction are worked out on demand from the fields and the shown value, so they also answer while
 * the timer is stopped.
 */
#include "tasks/countdown_time_display.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "engine/task_countdown.hpp"
#include "platform/event_loop.hpp"

namespace ksv {

namespace {

constexpr Duration kDisplayStep = std::chrono::seconds(1);
// A tick whose one-second step is further than this from the wall clock takes the wall clock.
constexpr Duration kDisplaySnap = std::chrono::microseconds(1'000'001);

WallTime displayClockNow() { return EventLoop::instance().clock().now(); }

}  // namespace

std::optional<CountdownTimeDisplayFields> countdownRingFields(const TaskCountdown& countdown) {
    const Duration value = countdown.displayTime().value_or(Duration(0));
    switch (countdown.state) {
        case CountdownState::preparation:
        case CountdownState::inProgress:
            return CountdownTimeDisplayFields{TimerDisplayMode::countDown, value, Duration(0), countdown.targetDuration};
        case CountdownState::paused:
            // The mode alone no longer tells the direction once paused, so the limit carries it:
            // zero means paused while counting down, none means paused while counting up. Text
            // rounding and ring fill both depend on this.
            return CountdownTimeDisplayFields{TimerDisplayMode::paused, value,
                                              countdown.pausedCountingUp() ? std::nullopt : std::optional(Duration(0)),
                                              countdown.targetDuration};
        case CountdownState::positiveTiming:
            return CountdownTimeDisplayFields{TimerDisplayMode::countUp, value, std::nullopt, value};
        default:
            return std::nullopt;
    }
}

std::string countdownTimeText(Duration shown, bool roundUp) {
    using std::chrono::seconds;
    // Rounding comes before the split into units, so 59.4 s rounded up reads "01:00", not "60".
    const seconds whole = roundUp ? std::chrono::ceil<seconds>(shown) : std::chrono::floor<seconds>(shown);
    // A value below zero reads as "0".
    const long long total = std::max<long long>(0, whole.count());
    const long long hours = total / 3600, minutes = total / 60 % 60, secs = total % 60;
    char text[48];
    if (total < 60) std::snprintf(text, sizeof text, "%lld", secs);
    else if (total < 3600) std::snprintf(text, sizeof text, "%02lld:%02lld", minutes, secs);
    else std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", hours, minutes, secs);
    return text;
}

std::optional<double> countdownRingFraction(const CountdownTimeDisplayFields& fields, Duration shown) {
    if (fields.mode == TimerDisplayMode::countUp || (fields.mode == TimerDisplayMode::paused && !fields.limit))
        return 1.0;
    // With a total of 25 min, limit 0 and 10 min shown, 15 of 25 minutes are done and the ring is
    // 0.6 full. A shown value above the total would give a negative share, which the clamp turns
    // into 0.
    const Duration limit = fields.limit.value_or(Duration(0));
    const Duration scale = fields.total - limit;
    if (scale < Duration(1)) return std::nullopt;
    using std::chrono::milliseconds;
    const double scaleMs = static_cast<double>(std::chrono::duration_cast<milliseconds>(scale).count());
    const double doneMs = static_cast<double>(std::chrono::duration_cast<milliseconds>(fields.total - shown).count());
    if (scaleMs <= 0) return std::nullopt;  // under a millisecond of scale
    return std::clamp(doneMs / scaleMs, 0.0, 1.0);
}

CountdownTimeDisplay::CountdownTimeDisplay(CountdownTimeDisplayFields fields, std::function<void()> changed,
                                           std::function<void()> onFinished)
    : changed_(std::move(changed)), onFinished_(std::move(onFinished)) {
    rebuild(std::move(fields));
}

// Calls no callback, so the owner redraws for itself. The reference and the initial value belong
// together: tick derives the true value from the time passed since this moment.
void CountdownTimeDisplay::rebuild(CountdownTimeDisplayFields fields) {
    fields_ = std::move(fields);
    reference_ = displayClockNow();
    shown_ = fields_.initial;
    timer_.cancel();
    if (fields_.mode != TimerDisplayMode::paused) timer_ = Timer::periodic(kDisplayStep, [this] { tick(); });
}

// The shown value stays where it stood and falls behind the clock; it catches up only through a
// rebuild with fresh fields.
void CountdownTimeDisplay::stop() { timer_.cancel(); }

std::string CountdownTimeDisplay::text() const {
    // The lead-in and a countdown are shown a moment after they began: rounded down, the first
    // frame would already read a second less than the whole they count from.
    const bool down = fields_.mode == TimerDisplayMode::countDown ||
                      (fields_.mode == TimerDisplayMode::paused && fields_.limit.has_value());
    return countdownTimeText(shown_, down);
}

// Needs a limit, which both calls in tick guarantee, since a missing one takes the other branch.
// The timer is off and the final value set before the callbacks run, so they see the finished
// state.
void CountdownTimeDisplay::finishAtLimit() {
    timer_.cancel();
    shown_ = *fields_.limit;
    if (onFinished_) onFinished_();
    if (changed_) changed_();
}

void CountdownTimeDisplay::tick() {
    const Duration sinceReference = std::chrono::duration_cast<Duration>(displayClockNow() - reference_);
    // Whole steps hide timer jitter: counting up from 0, a tick at 0.999 s would still read "0" by
    // the clock, but the step gives 1 s. With 8 s left of 10 and a tick 5.5 s after the reference,
    // the step says 7 and the clock 4.5, so 4.5 is taken.
    const auto stepOrSnap = [](Duration next, Duration actual) {
        const Duration off = next > actual ? next - actual : actual - next;
        return off < kDisplaySnap ? next : actual;
    };
    switch (fields_.mode) {
        case TimerDisplayMode::countUp:
            if (!fields_.limit || shown_ < *fields_.limit) {
                shown_ = stepOrSnap(shown_ + kDisplayStep, fields_.initial + sinceReference);
                if (changed_) changed_();
            } else {
                // Nothing changes once the limit is reached, so a count-up stops there too.
                finishAtLimit();
            }
            return;
        case TimerDisplayMode::countDown:
            // The last second is not stepped but finished: from 3 s with limit 0 the ticks show 2,
            // then 1, and the third finishes at 0. From 2.4 s they give 1.4 and 0.4, then finish.
            if (!fields_.limit || shown_ > *fields_.limit + kDisplayStep) {
                // A tick arriving after the end shows 0 instead of a negative time; with limit 0,
                // the finish follows on the next tick.
                const Duration actual = std::max(Duration(0), fields_.initial - sinceReference);
                shown_ = stepOrSnap(shown_ - kDisplayStep, actual);
                if (changed_) changed_();
            } else {
                finishAtLimit();
            }
            return;
        case TimerDisplayMode::paused:
            return;
    }
}

}  // namespace ksv
