/*
 * Keeps one temporary directory per test process, waits by turning the GLib main context, and
 * swaps the event loop's clock. freshDir numbers its directories under tempRoot, so a repeated
 * name gets a new one. The waits measure real monotonic time, so a fake clock cannot stretch them.
 */
#include "support/test_env.hpp"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include <glib.h>

#include "platform/event_loop.hpp"

namespace ksv::test {

namespace fs = std::filesystem;

const fs::path& tempRoot() {
    static const fs::path root = [] {
        std::string tmpl = (fs::temp_directory_path() / "kestrova-test-XXXXXX").string();
        char* made = ::mkdtemp(tmpl.data());
        if (!made) std::abort();
        return fs::path(made);
    }();
    return root;
}

fs::path freshDir(const std::string& name) {
    static int counter = 0;
    fs::path p = tempRoot() / (name + "-" + std::to_string(++counter));
    fs::create_directories(p);
    return p;
}

void setTimeZone(const std::string& tz) {
    ::setenv("TZ", tz.c_str(), 1);
    ::tzset();
}

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    gint64 deadline = g_get_monotonic_time() + limit.count() * 1000;
    while (!done() && g_get_monotonic_time() < deadline)
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    // Asked once more, since the last dispatch may have made it true just as time ran out.
    return done();
}

bool popUntilShown(const std::function<void()>& pop, const std::function<bool()>& shown, int tries) {
    for (int i = 0; i < tries; ++i) {
        pop();
        if (spinUntil(shown, std::chrono::milliseconds(2500))) return true;
    }
    return false;
}

FakeClockScope::FakeClockScope(WallTime start) : clock_(std::make_shared<FakeClock>(start)) {
    EventLoop::instance().setClock(clock_);
}

FakeClockScope::~FakeClockScope() {
    // Work already due runs while the fake clock is still in place; after the swap it would read
    // the system time.
    EventLoop::instance().runUntilIdle();
    EventLoop::instance().setClock(std::make_shared<SystemClock>());
}

}  // namespace ksv::test
