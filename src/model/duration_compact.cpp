#include "model/duration_compact.hpp"

#include <cstdint>

namespace ksv {

std::string formatDurationCompact(Duration d) {
    // The sign is decided on whole milliseconds, so -0.5 ms writes "0s", not "-0s".
    const std::int64_t ms = d.count() / 1000;
    // The magnitude in unsigned arithmetic: the most negative count has no positive twin.
    const std::uint64_t mag = ms < 0 ? 0 - static_cast<std::uint64_t>(ms) : static_cast<std::uint64_t>(ms);
    const std::uint64_t totalSeconds = mag / 1000;
    const std::uint64_t h = totalSeconds / 3600, m = totalSeconds / 60 % 60, s = totalSeconds % 60;
    std::string text = ms < 0 ? "-" : "";
    if (h == 0) {
        if (m == 0) return text + std::to_string(s) + "s";
        if (s == 0) return text + std::to_string(m) + "min";
        return text + std::to_string(m) + "m" + std::to_string(s) + "s";
    }
    text += std::to_string(h) + "h";
    if (m == 0) return text;
    text += std::to_string(m) + "m";
    if (s == 0) return text;
    return text + std::to_string(s) + "s";
}

}  // namespace ksv
