// Small values several test files need: live-instance counting, NaNs with a payload, timing.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <utility>

namespace ksv::test {

// Counts live instances, so a test sees whether a coroutine frame's locals were destroyed.
struct Tracker {
    static inline int alive = 0;
    Tracker() { ++alive; }
    Tracker(const Tracker&) { ++alive; }
    ~Tracker() { --alive; }
};

// A quiet NaN carrying `payload` in its low bits (NaNs of different bits are different values).
inline double nanWithPayload(std::uint64_t payload) {
    std::uint64_t bits = 0x7ff8000000000000ULL | payload;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Wall seconds a call takes (for bounds that must end promptly, never for performance figures).
template <typename F>
double secondsOf(F&& f) {
    auto start = std::chrono::steady_clock::now();
    std::forward<F>(f)();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The FakeClock's default start, 2026-01-01T00:00:00Z, in epoch milliseconds.
inline constexpr std::int64_t kFakeStartMs = 1767225600000;

}  // namespace ksv::test
