/*
 * Reads strict numbers, UTF-8 code points and lower-case forms out of user text, and keeps no
 * state between calls. The number readers refuse bad input by returning no value. trimmed() walks
 * inward from both ends through decodeUtf8At(), whose length is at least 1, so its loops always
 * end. trimmed() and splitAtAny() return views into the caller's text, which must outlive them,
 * while the lower-casing functions return copies of their own.
 */
#include "platform/text_reading.hpp"

#include <glib.h>

#include <charconv>
#include <limits>
#include <system_error>

namespace ksv {

std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    // Empty text and a lone sign both end here, because no digit is left to read.
    if (i == text.size()) return std::nullopt;
    // Accumulate towards the negative side, which holds one more value than the positive side.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        // The value stays at or below zero throughout, whatever the sign: "12" runs 0, -1, -12 and
        // is negated after the loop. Each step is checked, so a long run of digits is refused
        // instead of wrapping round.
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, c - '0', &value))
            return std::nullopt;
    }
    if (negative) return value;
    // The minimum has no positive counterpart: "-9223372036854775808" has already been returned
    // above, but the same digits without the minus are refused.
    if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
    return -value;
}

std::optional<double> parseDecimalReal(std::string_view text) {
    bool digit = false, point = false, nonZeroBeforePoint = false;
    // The text is checked by hand first because from_chars alone would also take a minus sign,
    // "inf" and "nan".
    for (char c : text) {
        if (c == '.') {
            if (point) return std::nullopt;
            point = true;
        } else if (c >= '0' && c <= '9') {
            digit = true;
            if (!point && c != '0') nonZeroBeforePoint = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // from_chars reports too large and too small with the same code and leaves the value alone. A
    // non-zero digit before the point means too large, so 1 with 400 zeros reads as infinity,
    // while a point, 400 zeros and a 1 reads as 0.
    if (ec == std::errc::result_out_of_range)
        return nonZeroBeforePoint ? std::numeric_limits<double>::infinity() : 0.0;
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::pair<char32_t, std::size_t> decodeUtf8At(std::string_view s, std::size_t i) {
    constexpr std::pair<char32_t, std::size_t> kInvalid{0xFFFD, 1};
    const auto b = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give the length: 0xE3 starts a sequence of 3. Continuation
    // bytes and lead bytes from 0xF8 up give 0.
    const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return kInvalid;
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return kInvalid;
        cp = (cp << 6) | (c & 0x3F);
    }
    // An overlong form could smuggle a character past a byte-wise check, and a surrogate or a
    // value beyond U+10FFFF is no character at all.
    constexpr char32_t kShortestOf[] = {0, 0, 0x80, 0x800, 0x10000};
    // The bytes 0xC0 0xAF would decode to 0x2F, below the 0x80 that two bytes must at least reach,
    // so they are refused.
    if (cp < kShortestOf[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return kInvalid;
    return {cp, n};
}

namespace {

// U+FFFD is not in this set, so a damaged byte ends the trimming and stays in the text.
bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000 || c == 0xFEFF;
}

}  // namespace

std::string_view trimmed(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto [cp, n] = decodeUtf8At(text, begin);
        if (!isWhiteSpace(cp)) break;
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const auto [cp, n] = decodeUtf8At(text, start);
        // The sequence must end exactly at the current end. In a space followed by a stray 0x80,
        // the step back lands on the space, whose length 1 falls short, so both bytes are kept.
        if (start + n != end || !isWhiteSpace(cp)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string utf8Lower(std::string_view text) {
    if (text.empty()) return {};  // an empty view may have no data at all, which GLib refuses
    // GLib reads past the end of a truncated sequence, so bytes from a damaged row are replaced
    // (by U+FFFD) before they are lowered.
    gchar* valid = nullptr;
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) {
        valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        // The view now points into the repaired buffer, which therefore may be freed only after
        // the lowering below.
        text = valid;
    }
    gchar* lower = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    g_free(valid);
    std::string out = lower ? lower : "";
    g_free(lower);
    return out;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && asciiLower(text.substr(0, prefix.size())) == asciiLower(prefix);
}

std::vector<std::string_view> splitAtAny(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (separators.find(text[i]) != std::string_view::npos) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

bool hasEmptyEntry(const std::vector<std::string>& list) {
    for (const auto& s : list)
        if (s.empty()) return true;
    return false;
}

}  // namespace ksv
