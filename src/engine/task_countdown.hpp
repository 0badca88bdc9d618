// The timer of one task: a 3-second lead-in, then a countdown from a target or a count-up, with
// pause, resume, an optional run past zero and an end. The record does not tick: it keeps when the
// running clock last started (epoch milliseconds) and the time gathered before, and every query
// reads the loop's clock. One object is shared by the store and the screens; each change tells
// its listeners, then runs onChanged (the store's save).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "model/enums.hpp"
#include "model/uuid.hpp"
#include "platform/clock.hpp"

namespace ksv {

class TaskCountdown {
public:
    struct Options {
        std::optional<std::int64_t> startTime;
        Duration passed{0};
        bool shouldAutoContinue = true;
        CountdownState state = CountdownState::unused;
        Duration skippedByAdjust{0};
    };
    static constexpr Duration kLeadIn = std::chrono::seconds(3);

    TaskCountdown(Uuid taskUuid, Duration targetDuration, std::string name, std::string detail, bool isInitPositive,
                  Options options);
    TaskCountdown(Uuid taskUuid, Duration targetDuration, std::string name, std::string detail, bool isInitPositive)
        : TaskCountdown(taskUuid, targetDuration, std::move(name), std::move(detail), isInitPositive, Options{}) {}
    // A stopwatch for a task without a time taken.
    static TaskCountdown countUp(std::string name, Uuid taskUuid);

    Uuid taskUuid;
    Duration targetDuration{0};
    std::string name;
    std::string detail;
    CountdownState state = CountdownState::unused;
    std::optional<std::int64_t> startTime;  // epoch ms of the last start of the running clock
    Duration passed{0};
    bool shouldAutoContinue = true;
    bool isInitPositive = false;
    Duration preparationElapsed{0};
    // The part of the target Adjust skipped, noted when a countdown leaves its lead-in: it was
    // never measured, so a measured time leaves it out. Stored with the record (only when not
    // zero), so a restart or another device still knows it.
    Duration skippedByAdjust{0};
    std::function<void()> onChanged;  // not stored

    bool isActive() const { return state != CountdownState::unused && state != CountdownState::ended; }

    // Transitions: each checks its state first (StateError, nothing changed, nobody told) and
    // tells the listeners after the change.
    void prepare();
    void toggleDirection();
    void setTarget(Duration value);
    void pausePreparation();
    void restartPreparation();
    void start();
    void pause();
    void resume();
    void resumeCountingUp();
    void finishAtTarget();
    void continuePositive();
    void end();
    void setAutoContinue(std::optional<bool> value);

    std::optional<Duration> displayTime() const;
    std::optional<Duration> remaining() const;
    bool pausedCountingUp() const;
    // The instant the countdown reaches zero, only while it counts down with a running clock.
    std::optional<WallTime> ringsAt() const;
    Duration startValue() const;
    // The time measured so far: what has passed, less what Adjust skipped.
    Duration measured() const;
    // StateError "Expected state CountdownState.X but was CountdownState.Y" on a mismatch.
    void expectState(CountdownState expected) const;
    void notifyChanged();

    using ListenerId = std::uint64_t;
    ListenerId addListener(std::function<void()> listener);
    void removeListener(ListenerId id);

    // The stored JSON object; FormatError for an object that cannot be read, including a task
    // uuid that is not 16 readable bytes.
    nlohmann::ordered_json toJson() const;
    static TaskCountdown fromJson(const nlohmann::ordered_json& object);

    // Same stored fields (listeners and the lead-in pause are not compared).
    bool sameRecord(const TaskCountdown& other) const;

private:
    Duration runningTime() const;
    std::map<ListenerId, std::function<void()>> listeners_;
    ListenerId nextListener_ = 1;
};

// "H:MM:SS.ffffff", with "-" in front of a negative duration.
std::string countdownDurationText(Duration d);
// An integer of seconds, "PT1H2M3S", "H:MM:SS.f" (fraction up to microseconds) or a positive
// number of seconds; none for anything else. Long durations are kept as stored.
std::optional<Duration> countdownDurationFromJson(const nlohmann::ordered_json& value);

}  // namespace ksv
