// What every test process gets: a private temporary home (HOME, XDG_* and the KESTROVA_*
// directory overrides point into it), TZ pinned to UTC unless a test sets another, and helpers
// to install a fake clock.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.hpp"

namespace ksv::test {

// The temporary home of this test process.
const std::filesystem::path& tempRoot();
// A fresh empty directory under the temporary home.
std::filesystem::path freshDir(const std::string& name);
// Sets TZ and re-reads it (POSIX tzset).
void setTimeZone(const std::string& tz);

// Runs GLib's main context until `done` holds or `limit` of real time has passed; true when done.
// Bounded by time, not by iterations: a busy loop dispatches thousands of events in well under a
// second on a loaded machine.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Opens a menu with `pop` until `shown` holds, a few times over. A menu needs the pointer and
// keyboard grab; on the virtual display that parallel tests share another process may hold it,
// and GTK then drops the popup as if the user had never asked, so a user (and a test) asks again.
bool popUntilShown(const std::function<void()>& pop, const std::function<bool()>& shown, int tries = 6);

// Installs a FakeClock on the event loop for the life of the object, then the system clock again.
class FakeClockScope {
public:
    explicit FakeClockScope(WallTime start = WallTime(std::chrono::seconds(1767225600)));
    ~FakeClockScope();
    FakeClock& clock() { return *clock_; }

private:
    std::shared_ptr<FakeClock> clock_;
};

}  // namespace ksv::test
