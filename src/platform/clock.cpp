/*
 * Provides two clocks behind one interface: one takes its timers from GLib's main loop, the other
 * keeps them in a sorted map and fires them when told to move. In both, a timer is forgotten
 * before its callback runs and the event loop is drained afterwards, so work the callback posted
 * is carried out at once.
 */
#include "platform/clock.hpp"

#include <glib.h>

#include "platform/event_loop.hpp"

namespace ksv {

struct SystemClock::Pending {
    SystemClock* owner;
    TimerId id;
    guint source = 0;
    std::function<void()> fire;
};

struct SystemClockAccess {
    static gboolean onTimeout(gpointer data) {
        auto* p = static_cast<SystemClock::Pending*>(data);
        // The callback and the owner are taken out first because the erase destroys the record.
        // With the entry gone, a callback that cancels its own id does nothing, and GLib removes
        // the source through the return value.
        auto fire = std::move(p->fire);
        SystemClock* owner = p->owner;
        owner->pending_.erase(p->id);  // deletes p
        fire();
        EventLoop::instance().drain();
        return G_SOURCE_REMOVE;
    }
};

SystemClock::SystemClock() = default;

WallTime SystemClock::now() const {
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

Clock::TimerId SystemClock::startTimer(Duration delay, std::function<void()> fire) {
    auto p = std::make_unique<Pending>();
    p->owner = this;
    p->id = next_++;
    p->fire = std::move(fire);
    // GLib counts in whole milliseconds; round up so a timer never fires early.
    auto ms = (std::max<std::int64_t>(delay.count(), 0) + 999) / 1000;
    // A delay of 1500 microseconds becomes 2 ms, and a negative one becomes 0. GLib gets a bare
    // pointer; the map owns the record.
    p->source = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms), &SystemClockAccess::onTimeout,
                                   p.get(), nullptr);
    TimerId id = p->id;
    pending_.emplace(id, std::move(p));
    return id;
}

void SystemClock::cancelTimer(TimerId id) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    g_source_remove(it->second->source);
    pending_.erase(it);
}

SystemClock::~SystemClock() {
    // The sources hold pointers into the map, so they must go before it does.
    for (auto& [id, p] : pending_) g_source_remove(p->source);
}

FakeClock::FakeClock(WallTime start) : now_(start) {}

Clock::TimerId FakeClock::startTimer(Duration delay, std::function<void()> fire) {
    TimerId id = next_++;
    WallTime due = now_ + std::max(delay, Duration::zero());
    timers_.emplace(Key{due, id}, std::move(fire));
    dueOf_.emplace(id, due);
    return id;
}

void FakeClock::cancelTimer(TimerId id) {
    auto it = dueOf_.find(id);
    if (it == dueOf_.end()) return;
    timers_.erase(Key{it->second, id});
    dueOf_.erase(it);
}

void FakeClock::advance(Duration by) {
    WallTime target = now_ + by;
    auto& loop = EventLoop::instance();
    loop.drain();
    while (!timers_.empty() && timers_.begin()->first.due <= target) {
        // Taken out before the call, so the callback may start or cancel timers; a new one due by
        // the target still fires in this loop.
        auto node = timers_.extract(timers_.begin());
        dueOf_.erase(node.key().id);
        // setNow may have moved the time past this deadline; the maximum keeps it from going back.
        now_ = std::max(now_, node.key().due);
        node.mapped()();
        loop.drain();
    }
    now_ = std::max(now_, target);
    loop.drain();
}

void FakeClock::setNow(WallTime t) { now_ = t; }

bool FakeClock::advanceToNextTimer() {
    if (timers_.empty()) return false;
    advance(std::max(Duration::zero(), timers_.begin()->first.due - now_));
    return true;
}

}  // namespace ksv
