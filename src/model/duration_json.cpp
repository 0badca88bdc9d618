#include "model/duration_json.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "model/duration_grammar.hpp"
#include "platform/regex.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

constexpr std::int64_t kMicros = 1'000'000;
constexpr std::int64_t kDaySeconds = 86'400;

std::optional<Duration> fromSeconds(std::int64_t seconds) {
    std::int64_t us = 0;
    if (__builtin_mul_overflow(seconds, kMicros, &us)) return std::nullopt;
    return Duration(us);
}

Duration capped(Duration d) { return std::min(d, Duration(kDaySeconds * kMicros)); }

// h, m and s as whole numbers; none when one of them or their sum leaves 64 bits.
std::optional<std::int64_t> clockSeconds(std::optional<std::string_view> h, std::optional<std::string_view> m,
                                         std::optional<std::string_view> s) {
    std::int64_t total = 0;
    const std::pair<std::optional<std::string_view>, std::int64_t> parts[] = {{h, 3600}, {m, 60}, {s, 1}};
    for (const auto& [text, unit] : parts) {
        if (!text) continue;
        const auto v = parseInteger(*text);
        std::int64_t term = 0;
        if (!v || __builtin_mul_overflow(*v, unit, &term) || __builtin_add_overflow(total, term, &total))
            return std::nullopt;
    }
    return total;
}

// Outer none: the ISO pattern does not occur, so other forms are tried. Inner none: it occurs
// with a number too large for 64 bits, which makes the text no duration at all.
std::optional<std::optional<Duration>> fromIso(const std::string& text) {
    static const Regex iso("PT(?:([0-9]+)H)?(?:([0-9]+)M)?(?:([0-9]+)S)?");
    const auto m = iso.search(text);
    if (!m) return std::nullopt;
    const auto seconds = clockSeconds(m->group(1), m->group(2), m->group(3));
    return seconds ? fromSeconds(*seconds) : std::optional<Duration>();
}

std::optional<Duration> fromText(const std::string& text) {
    if (text.empty()) return std::nullopt;
    static const Regex withFraction(R"(^([0-9]+):([0-9]+):([0-9]+)\.([0-9]+)$)");
    if (const auto m = withFraction.matchWhole(text)) {
        const auto seconds = clockSeconds(m->group(1), m->group(2), m->group(3));
        if (!seconds) return std::nullopt;
        if (*seconds >= kDaySeconds) return capped(Duration::max());
        // Digits past the sixth are below a microsecond and are dropped.
        std::string fraction(m->group(4)->substr(0, 6));
        fraction.resize(6, '0');
        return Duration(*seconds * kMicros + *parseInteger(fraction));
    }
    const auto seconds = parseDurationSeconds(text);
    if (!seconds || std::isnan(*seconds)) return std::nullopt;
    const double rounded = std::round(*seconds);
    // Both bounds are exact doubles; a value outside them does not fit 64 bits.
    if (!(rounded > 0) || rounded >= 0x1p63) return std::nullopt;
    return capped(*fromSeconds(std::min(static_cast<std::int64_t>(rounded), kDaySeconds)));
}

}  // namespace

std::optional<Duration> durationFromJson(const nlohmann::ordered_json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())
            return std::nullopt;
        return fromSeconds(value.get<std::int64_t>());
    }
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    if (text.starts_with('P')) {
        if (auto iso = fromIso(text)) return *iso;
    }
    return fromText(text);
}

std::optional<std::string> durationToClockText(const std::optional<Duration>& d) {
    if (!d) return std::nullopt;
    const std::int64_t us = d->count();
    // Unsigned, so the most negative count has a magnitude too.
    const std::uint64_t magnitude = us < 0 ? 0 - static_cast<std::uint64_t>(us) : static_cast<std::uint64_t>(us);
    const std::uint64_t seconds = magnitude / kMicros;
    const std::uint64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    std::string out = us < 0 ? "-" : "";
    out += std::to_string(h);
    out += m < 10 ? ":0" : ":";
    out += std::to_string(m);
    out += s < 10 ? ":0" : ":";
    out += std::to_string(s);
    return out;
}

}  // namespace ksv
