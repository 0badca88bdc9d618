/*
 * Turns a start text into a value and back. parse takes off an approximate prefix, then tries the
 * forms from strict to loose (order, clock, word with offset, bare word), and the first that fits
 * wins. toText and errors switch on the form and look only at the fields that belong to it, plus
 * the precision in toText, so code that changes the form by hand must fill the matching fields as
 * well.
 */
#include "engine/at_spec.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/time_expression.hpp"
#include "platform/errors.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

AtSpec AtSpec::parse(std::optional<std::string_view> text) {
    AtSpec spec;
    std::string_view t = trimmed(text.value_or(""));
    if (t.empty()) return spec;
    // The text is trimmed already, so a lone "about" has five characters and is not taken as a
    // prefix, while "about sunset" goes on as "sunset".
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
    // Both sides must hold text: "sunset+" and "+1h" stay whole as words, and so does "a-b-c",
    // which splits into three parts.
    if (parts.size() == 2 && !trimmed(parts[0]).empty() && !trimmed(parts[1]).empty()) {
        std::optional<double> seconds;
        try {
            seconds = parseDurationSeconds(trimmed(parts[1]));
        } catch (const FormatError&) {
            // A broken number ("1.2.3h") is no offset: the text stays whole, as a word.
        }
        if (seconds && *seconds >= 0) {
            // Capped before converting, so no duration is too large to hold.
            const auto capped = static_cast<std::int64_t>(std::min(std::round(*seconds), 86400.0));
            spec.word = std::string(trimmed(parts[0]));
            spec.plus = t.find('-') == std::string_view::npos;
            // Seconds short of a full minute are dropped: 5430 s gives 1 hour, then 1830 / 60 = 30
            // minutes. At the cap, 86400 s gives 24 hours and 0 minutes.
            spec.offsetHours = capped / 3600;
            spec.offsetMinutes = static_cast<int>(capped % 3600 / 60);
            return spec;
        }
    }
    spec.word = std::string(t);
    return spec;
}

namespace {

std::optional<std::string> atSpecWithPrecision(const AtSpec& spec, std::string text) {
    if (spec.precision == AtPrecision::approx) return "about " + text;
    return text;
}

}  // namespace

std::optional<std::string> AtSpec::toText() const {
    switch (form) {
        case AtForm::order: {
            const std::string_view tag = trimmed(orderTag);
            if (tag.empty()) return std::nullopt;
            return std::string(order == AtOrder::after ? "after " : "before ") + std::string(tag);
        }
        case AtForm::wordOffset: {
            std::string text(trimmed(word));
            if (text.empty()) return std::nullopt;
            // Zero parts are left out: 1 hour 30 minutes gives "1h30min", 30 minutes alone gives
            // "30min".
            if (offsetHours != 0 || offsetMinutes != 0) {
                text += plus ? " + " : " - ";
                if (offsetHours >= 1) text += std::to_string(offsetHours) + "h";
                if (offsetMinutes >= 1) text += std::to_string(offsetMinutes) + "min";
            }
            return atSpecWithPrecision(*this, std::move(text));
        }
        case AtForm::clock: {
            if (!clock) return std::nullopt;
            // Three ints of any value fit: 11 characters each, two colons and the final zero make
            // 36 bytes.
            char buf[40];
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", clock->hour, clock->minute, clock->second);
            return atSpecWithPrecision(*this, buf);
        }
    }
    return std::nullopt;
}

std::vector<std::string> AtSpec::errors() const {
    switch (form) {
        case AtForm::order:
            if (trimmed(orderTag).empty()) return {"at requires a tag after \"after\" / \"before\""};
            return {};
        case AtForm::wordOffset:
            // In floating point, so no count of hours can overflow the sum.
            if (static_cast<double>(offsetHours) * 60.0 + offsetMinutes > 24.0 * 60.0)
                return {"at offset cannot exceed 24h"};
            return {};
        case AtForm::clock:
            return {};
    }
    return {};
}

AtForm AtSpec::nextForm(AtForm form) {
    switch (form) {
        case AtForm::clock: return AtForm::wordOffset;
        case AtForm::wordOffset: return AtForm::order;
        case AtForm::order: return AtForm::clock;
    }
    return AtForm::clock;
}

}  // namespace ksv
