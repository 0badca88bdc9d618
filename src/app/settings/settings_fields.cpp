#include "app/settings/settings_fields.hpp"

#include <cmath>
#include <charconv>

#include "platform/text_reading.hpp"

namespace ksv {

std::optional<std::int64_t> parseNonNegativeInt(std::string_view text) {
    if (text.empty()) return std::nullopt;
    auto value = parseInteger(text);
    if (!value || *value < 0) return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseMinFreeMinutes(std::string_view text) {
    if (text.empty()) return std::nullopt;
    auto value = parseInteger(text);
    if (!value || *value < 1 || *value > 120) return std::nullopt;
    return value;
}

std::optional<double> parseCoordinateText(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = text.front() == '-';
    if (negative || text.front() == '+') text.remove_prefix(1);
    auto value = parseDecimalReal(text);
    // A number too long for a double reads as infinity: no place on earth.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return negative ? -*value : *value;
}

std::optional<std::string> coordinateFieldError(std::string_view text, double limit) {
    if (text.empty()) return std::nullopt;
    auto value = parseCoordinateText(text);
    if (!value || *value < -limit || *value > limit) return std::string("Invalid");
    return std::nullopt;
}

std::optional<DateTime> tryParseDateText(std::string_view text) {
    try {
        return DateTime::tryParse(text);
    } catch (const std::exception&) {
        // A date the reader refuses for any reason is no date to the editor.
        return std::nullopt;
    }
}

std::string integerFieldText(std::int64_t value) { return std::to_string(value); }

std::string coordinateText(double value) {
    // Fixed notation, since the field reads no exponent; the shortest digits that read back.
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc()) return std::to_string(value);
    return std::string(buffer, end);
}

std::string visibleWhiteSpace(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        switch (c) {
            case ' ': out += "\u2423"; break;
            case '\t': out += "\u21E5"; break;
            case '\n': out += "\u21B5"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace ksv
