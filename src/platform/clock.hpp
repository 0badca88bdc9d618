// The program's notion of "now" and of timers. Production code uses the system clock on the
// GLib loop; tests install a FakeClock and move time without sleeping.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace ksv {

using Duration = std::chrono::microseconds;
using WallTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

class Clock {
public:
    using TimerId = std::uint64_t;
    virtual ~Clock() = default;
    virtual WallTime now() const = 0;
    // Calls `fire` once after `delay` on the event loop. The id cancels it.
    virtual TimerId startTimer(Duration delay, std::function<void()> fire) = 0;
    virtual void cancelTimer(TimerId id) = 0;
    // True for clocks that only move when told to (see FakeClock).
    virtual bool isManual() const { return false; }
};

// Wall time from the system, timers from GLib's main context.
class SystemClock final : public Clock {
public:
    SystemClock();
    WallTime now() const override;
    TimerId startTimer(Duration delay, std::function<void()> fire) override;
    void cancelTimer(TimerId id) override;
    ~SystemClock() override;

private:
    struct Pending;
    std::map<TimerId, std::unique_ptr<Pending>> pending_;
    TimerId next_ = 1;
    friend struct SystemClockAccess;
};

// A clock that stands still until advance() is called. Timers fire in deadline order (ties in
// start order), and the loop's posted work is drained after each one, so coroutines woken by a
// timer run before the next timer fires.
class FakeClock final : public Clock {
public:
    explicit FakeClock(WallTime start = WallTime(std::chrono::seconds(1767225600)));  // 2026-01-01Z
    WallTime now() const override { return now_; }
    TimerId startTimer(Duration delay, std::function<void()> fire) override;
    void cancelTimer(TimerId id) override;
    bool isManual() const override { return true; }

    void advance(Duration by);
    void setNow(WallTime t);  // moves time without firing timers (a clock jump)
    // Moves to the earliest pending deadline and fires what is due; false when nothing is pending.
    bool advanceToNextTimer();
    std::size_t pendingTimers() const { return timers_.size(); }

private:
    struct Key {
        WallTime due;
        TimerId id;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : id < o.id; }
    };
    std::map<Key, std::function<void()>> timers_;
    std::map<TimerId, WallTime> dueOf_;
    WallTime now_;
    TimerId next_ = 1;
};

// Milliseconds since the Unix epoch of a wall time, the unit of every stored timestamp.
inline std::int64_t toEpochMs(WallTime t) {
    // floor, not truncation: half a millisecond before 1970 is -1.
    return std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace ksv
