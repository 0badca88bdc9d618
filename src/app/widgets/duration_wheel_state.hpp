// What the duration picker holds between its wheels and its buttons, free of any display: the
// hours, minutes and seconds chosen, the optional maximum and whether the "Cannot exceed"
// warning is up. The panel renders it and forwards the wheels, the quick choices and Confirm.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/clock.hpp"

namespace ksv {

class DurationWheelState {
public:
    // The quick choices that set the minutes; "0sec" sets the seconds and is offered only while
    // they are not 0.
    static constexpr std::array<int, 4> kQuickMinutes = {0, 15, 30, 45};

    // The wheels cannot turn below zero, so a negative initial duration starts them at zero.
    explicit DurationWheelState(Duration initial, std::optional<Duration> maximum = std::nullopt);

    int hours() const { return hours_; }
    int minutes() const { return minutes_; }
    int seconds() const { return seconds_; }
    std::optional<Duration> maximum() const { return maximum_; }
    // The top of the hours wheel: 23, or more when the initial duration was a day or longer, so
    // that opening and confirming keeps a long duration instead of cutting it.
    int hoursWheelTop() const { return hoursTop_; }

    Duration selection() const;
    bool withinMaximum() const { return !maximum_ || selection() <= *maximum_; }
    bool limitWarning() const { return limitWarning_; }
    // "Cannot exceed 25min" while the warning is up and the selection exceeds the maximum.
    std::optional<std::string> warningText() const;
    bool offersZeroSeconds() const { return seconds_ != 0; }

    // A wheel turned: stores the selection. True when the panel must rebuild (the warning went
    // away because the selection is back within the maximum).
    bool wheelsChanged(int hours, int minutes, int seconds);
    // The quick choices; the panel rebuilds after each. The warning flag stays as it is.
    void chooseMinutes(int minutes) { minutes_ = minutes; }
    void clearSeconds() { seconds_ = 0; }
    // The duration to close with, or none: the selection exceeds the maximum, the warning is now
    // up and the panel stays open.
    std::optional<Duration> confirm();

private:
    int hours_ = 0;
    int minutes_ = 0;
    int seconds_ = 0;
    int hoursTop_ = 23;
    std::optional<Duration> maximum_;
    bool limitWarning_ = false;
};

}  // namespace ksv
