#include "model/duration_text.hpp"

#include <cstdint>

namespace ksv {

std::string durationText(Duration d) {
    const std::int64_t us = d.count();
    // The magnitude in unsigned arithmetic: the most negative count has no positive twin.
    const std::uint64_t mag = us < 0 ? 0 - static_cast<std::uint64_t>(us) : static_cast<std::uint64_t>(us);
    const std::uint64_t micros = mag % 1'000'000;
    const std::uint64_t totalSeconds = mag / 1'000'000;
    const std::uint64_t seconds = totalSeconds % 60, minutes = totalSeconds / 60 % 60, hours = totalSeconds / 3600;
    auto two = [](std::uint64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    std::string frac = std::to_string(micros);
    frac.insert(0, 6 - frac.size(), '0');
    return (us < 0 ? "-" : "") + std::to_string(hours) + ":" + two(minutes) + ":" + two(seconds) + "." + frac;
}

}  // namespace ksv
