/*
 * Measures main-loop stalls from inside the loop: a repeating timeout compares the moment it runs
 * with the moment it was due. The start function allocates one record that the callback carries
 * from tick to tick.
 */
#include "platform/loop_lateness.hpp"

#include <cstdio>
#include <cstdlib>

#include <glib.h>

namespace ksv {

namespace {

constexpr gint64 kTickUs = 10'000;
constexpr gint64 kNotedUs = 16'000;

struct LatenessProbe {
    std::FILE* out = nullptr;
    gint64 started = 0;
    gint64 due = 0;
};

gboolean latenessTick(gpointer data) {
    auto* probe = static_cast<LatenessProbe*>(data);
    const gint64 now = g_get_monotonic_time();
    const gint64 late = now - probe->due;
    if (late >= kNotedUs) {
        std::fprintf(probe->out, "%lld %lld\n", static_cast<long long>((now - probe->started) / 1000),
                     static_cast<long long>(late / 1000));
        // Flushed line by line, so entries already noted survive if the process is killed.
        std::fflush(probe->out);
    }
    // Counted from this tick, not from the old due time, so one stall is noted once. A tick due at
    // 10 ms that runs at 45 ms notes 35 and is next due at 55.
    probe->due = now + kTickUs;
    return G_SOURCE_CONTINUE;
}

}  // namespace

void startLoopLatenessProbeFromEnvironment() {
    static bool started = false;
    const char* path = std::getenv("KESTROVA_LOOP_LATENESS_LOG");
    // An unset and an empty variable both leave the probe off, and a second call changes nothing.
    if (started || !path || !*path) return;
    std::FILE* out = std::fopen(path, "w");
    if (!out) return;
    started = true;
    // Lives as long as the process: the timer runs until it ends.
    auto* probe = new LatenessProbe{out, g_get_monotonic_time(), g_get_monotonic_time() + kTickUs};
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(kTickUs / 1000), latenessTick, probe, nullptr);
}

}  // namespace ksv
