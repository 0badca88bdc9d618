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
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on chains of "literal" + std::string.
    auto appendTwo = [](std::string& out, std::uint64_t v) {
        if (v < 10) out += '0';
        out += std::to_string(v);
    };
    std::string frac = std::to_string(micros);
    frac.insert(0, 6 - frac.size(), '0');
    std::string out;
    if (us < 0) out += '-';
    out += std::to_string(hours);
    out += ':';
    appendTwo(out, minutes);
    out += ':';
    appendTwo(out, seconds);
    out += '.';
    out += frac;
    return out;
}

}  // namespace ksv
