// Instants to act at, on the main loop. Entries are keyed by a kind and a key (a task's uuid);
// one timer runs to the earliest, never longer than a minute, and each wake-up compares the
// entries with the wall clock again, so a suspend or a clock change is caught within a minute.
// Uses the loop's clock, so tests run it on fake time.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "platform/async.hpp"
#include "platform/clock.hpp"

namespace ksv {

class ReminderScheduler {
public:
    static constexpr Duration kMaxWait = std::chrono::seconds(60);

    // Replaces an entry of the same kind and key. `fire` runs once, at or after `at`.
    void set(int kind, std::string key, WallTime at, std::function<void()> fire);
    void remove(int kind, const std::string& key);
    bool contains(int kind, const std::string& key) const { return entries_.count({kind, key}) != 0; }
    std::size_t size() const { return entries_.size(); }

    // Fires what is due now and waits for the next one; the timer calls it.
    void check();

private:
    struct Entry {
        WallTime at;
        std::function<void()> fire;
    };
    void rearm();
    std::map<std::pair<int, std::string>, Entry> entries_;
    Timer timer_;
};

}  // namespace ksv
