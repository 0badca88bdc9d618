/*
 * Fills the fields of the adjust panels from a stored total and reads the edited text back.
 * Reading trims a field and then hands it to the strict number readers, and any refusal comes back
 * as no value.
 */
#include "progress/adjust_total_fields.hpp"

#include <cmath>
#include <cstdio>

#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

std::array<std::string, 3> durationAdjustSeed(std::int64_t totalMs) {
    // Fractions of a second are dropped: 3,725,999 ms gives 1, 2 and 5, so confirming untouched
    // fields yields 3,725 whole seconds.
    const std::int64_t hours = totalMs / 3'600'000;
    const std::int64_t minutes = (totalMs % 3'600'000) / 60'000;
    const std::int64_t seconds = (totalMs % 60'000) / 1'000;
    return {std::to_string(hours), std::to_string(minutes), std::to_string(seconds)};
}

std::string intAdjustSeed(std::int64_t total) { return std::to_string(total); }

std::string floatAdjustSeed(double total) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", total);
    return text;
}

std::optional<Duration> readDurationAdjust(std::string_view hours, std::string_view minutes, std::string_view seconds) {
    std::int64_t total = 0;
    const std::pair<std::string_view, std::int64_t> parts[] = {{hours, 3600}, {minutes, 60}, {seconds, 1}};
    for (const auto& [text, factor] : parts) {
        const std::string_view field = trimmed(text);
        // Skipping an empty field adds nothing, so three empty fields read as a zero duration
        // rather than a refusal.
        if (field.empty()) continue;
        const std::optional<std::int64_t> n = parseInteger(field);
        if (!n) return std::nullopt;
        std::int64_t part = 0;
        // Each field keeps its own sign: "-1" hours and "30" minutes give -3600 + 1800 = -1800
        // seconds.
        if (__builtin_mul_overflow(*n, factor, &part) || __builtin_add_overflow(total, part, &total)) return std::nullopt;
    }
    std::int64_t micros = 0;
    if (__builtin_mul_overflow(total, std::int64_t{1'000'000}, &micros)) return std::nullopt;
    return Duration(micros);
}

std::optional<std::int64_t> readIntAdjust(std::string_view text) { return parseInteger(trimmed(text)); }

std::optional<double> readFloatAdjust(std::string_view text) {
    std::string_view field = trimmed(text);
    bool negative = false;
    // The sign is taken off here because parseDecimalReal() accepts none. Only one is removed, so
    // "--1" is still refused.
    if (!field.empty() && (field.front() == '-' || field.front() == '+')) {
        negative = field.front() == '-';
        field.remove_prefix(1);
    }
    const std::optional<double> x = parseDecimalReal(field);
    if (!x || !std::isfinite(*x)) return std::nullopt;
    return negative ? -*x : *x;
}

std::string invalidAdjustText() { return tr("Invalid", "无效", "無効", "No válido"); }

}  // namespace ksv
