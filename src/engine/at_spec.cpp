#include "engine/at_spec.hpp"

#include <algorithm>
#include <cmath>

#include "engine/time_expression.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

AtSpec AtSpec::parse(std::optional<std::string_view> text) {
    AtSpec spec;
    std::string_view t = trimmed(text.value_or(""));
    if (t.empty()) return spec;
    if (t.size() > 6 && startsWithIgnoringAsciiCase(t, "about ")) {
        spec.precision = AtPrecision::approx;
        t = trimmed(t.substr(6));
    }
    if (auto order = parseAtOrder(t)) {
        spec.form = AtForm::order;
        spec.order = order->order;
        spec.orderTag = order->tag;
        return spec;
    }
    if (auto clock = parseClockStrict(t)) {
        spec.form = AtForm::clock;
        spec.clock = clock;
        return spec;
    }
    spec.form = AtForm::wordOffset;
    const auto parts = splitAtAny(t, "+-");
    if (parts.size() == 2 && !trimmed(parts[0]).empty() && !trimmed(parts[1]).empty()) {
        const auto seconds = parseDurationSeconds(trimmed(parts[1]));
        if (seconds && *seconds >= 0) {
            // Capped before converting, so no duration is too large to hold.
            const auto capped = static_cast<std::int64_t>(std::min(std::round(*seconds), 86400.0));
            spec.word = std::string(trimmed(parts[0]));
            spec.plus = t.find('-') == std::string_view::npos;
            spec.offsetHours = capped / 3600;
            spec.offsetMinutes = static_cast<int>(capped % 3600 / 60);
            return spec;
        }
    }
    spec.word = std::string(t);
    return spec;
}

}  // namespace ksv
