/*
 * Splits a duration into hours, minutes and seconds, puts them together again and compares the
 * result with the optional maximum. confirm() raises the warning flag when the selection is too
 * long, and wheelsChanged() lowers it once a turned wheel brings the selection back.
 */
#include "app/widgets/duration_wheel_state.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "model/duration_compact.hpp"
#include "platform/texts.hpp"

namespace ksv {

DurationWheelState::DurationWheelState(Duration initial, std::optional<Duration> maximum) : maximum_(maximum) {
    const Duration start = std::max(initial, Duration::zero());
    // The wheels count in ints; a duration of more than half a million hours is no user's
    // choice, so the hours stop where their seconds would leave an int.
    const auto wholeHours = std::min<std::int64_t>(std::chrono::duration_cast<std::chrono::hours>(start).count(), std::numeric_limits<int>::max() / 3600);
    hours_ = static_cast<int>(wholeHours);
    // Each part is the remainder of the whole count: 3725 seconds are 62 minutes, which gives 1
    // hour, 2 minutes and 5 seconds. Fractions of a second are dropped.
    minutes_ = static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(start).count() % 60);
    seconds_ = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(start).count() % 60);
    hoursTop_ = std::max(23, hours_);
}

Duration DurationWheelState::selection() const {
    // The sum is taken in 64 bits because the largest hours allowed above, 596523, with 59 minutes
    // and 59 seconds make 2147486399 seconds, more than a 32-bit int holds.
    return std::chrono::seconds(std::int64_t{hours_} * 3600 + std::int64_t{minutes_} * 60 + seconds_);
}

std::optional<std::string> DurationWheelState::warningText() const {
    // The flag alone is not enough, since a quick choice can bring the selection back within the
    // maximum and leave the flag up. Past this line maximum_ holds a value, because
    // withinMaximum() is true without one.
    if (!limitWarning_ || withinMaximum()) return std::nullopt;
    return tr("Cannot exceed ", "不能超过 ", "上限：", "No puede superar ") + formatDurationCompact(*maximum_);
}

bool DurationWheelState::wheelsChanged(int hours, int minutes, int seconds) {
    hours_ = hours;
    minutes_ = minutes;
    seconds_ = seconds;
    if (limitWarning_ && withinMaximum()) {
        limitWarning_ = false;
        return true;
    }
    return false;
}

std::optional<Duration> DurationWheelState::confirm() {
    if (withinMaximum()) return selection();
    limitWarning_ = true;
    return std::nullopt;
}

}  // namespace ksv
