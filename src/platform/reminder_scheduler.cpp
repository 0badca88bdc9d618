/*
 * Keeps pending work in a map and holds one timer, which set, remove and check each replace
 * through rearm so that it follows the earliest entry after a change.
 */
#include "platform/reminder_scheduler.hpp"

#include <algorithm>
#include <vector>

#include "platform/event_loop.hpp"

namespace ksv {

void ReminderScheduler::set(int kind, std::string key, WallTime at, std::function<void()> fire) {
    entries_[{kind, std::move(key)}] = Entry{at, std::move(fire)};
    rearm();
}

void ReminderScheduler::remove(int kind, const std::string& key) {
    entries_.erase({kind, key});
    rearm();
}

void ReminderScheduler::check() {
    const WallTime now = EventLoop::instance().clock().now();
    std::vector<std::function<void()>> due;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.at <= now) {
            due.push_back(std::move(it->second.fire));
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    rearm();
    // Entries are gone before their work runs, so the work may set or remove entries.
    for (auto& fire : due) fire();
}

void ReminderScheduler::rearm() {
    timer_.cancel();
    if (entries_.empty()) return;
    WallTime earliest = WallTime::max();
    for (const auto& [key, e] : entries_) earliest = std::min(earliest, e.at);
    const Duration untilThen = earliest - EventLoop::instance().clock().now();
    // An instant already past gives a wait of zero instead of a negative one. An instant 90
    // seconds away wakes check after 60 seconds, which finds nothing due and rearms for the
    // remaining 30.
    const Duration wait = std::clamp(untilThen, Duration::zero(), kMaxWait);
    timer_ = Timer::once(wait, [this] { check(); });
}

}  // namespace ksv
