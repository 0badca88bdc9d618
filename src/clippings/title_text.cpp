#include "clippings/title_text.hpp"

#include <glib.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "platform/regex.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

constexpr std::string_view kTitleReplacementChar = "\xEF\xBF\xBD";

const Regex& firstUrlPattern() {
    static const Regex re("https?://\\S+", Regex::Options{.asciiCaseless = true});
    return re;
}

const Regex& trailingPunctuationPattern() {
    static const Regex re("[.,;:!?)\\]}\"'\u3011\uFF09\uFF0C\u3002\uFF1B\uFF1A\uFF01\uFF1F\u3001\u2026]+$");
    return re;
}

const Regex& headerCharsetPattern() {
    static const Regex re("charset=[\"]?([^;\"\\s]+)", Regex::Options{.asciiCaseless = true});
    return re;
}

// Both <meta charset="gbk"> and <meta http-equiv="Content-Type" content="text/html; charset=gbk">.
const Regex& metaCharsetPattern() {
    static const Regex re("<meta[^>]*?charset\\s*=\\s*[\"']?\\s*([a-z0-9_.:+-]+)", Regex::Options{.asciiCaseless = true});
    return re;
}

const Regex& titlePattern() {
    static const Regex re("(?s)<title[^>]*>(.*?)</title>", Regex::Options{.asciiCaseless = true});
    return re;
}

const Regex& titleTagPattern() {
    static const Regex re("<[^>]+>");
    return re;
}

// Where browsers look for a page's own declaration: its first bytes.
constexpr std::size_t kPageMetaScanBytes = 4096;

std::optional<std::string> declaredPageCharset(std::string_view bytes, std::optional<std::string_view> contentType) {
    if (contentType) {
        if (auto m = headerCharsetPattern().search(*contentType)) return asciiLower(*m->group(1));
    }
    // The page may be in any ASCII-compatible set; only its ASCII bytes can spell the declaration.
    std::string head(bytes.substr(0, kPageMetaScanBytes));
    for (char& c : head)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\0') c = '?';
    if (auto m = metaCharsetPattern().search(head)) return asciiLower(*m->group(1));
    return std::nullopt;
}

enum class TitleKnownCharset { latin1, ascii, utf8 };

std::optional<TitleKnownCharset> titleKnownCharset(std::string_view name) {
    static constexpr std::array<std::string_view, 9> latin1{"iso_8859-1:1987", "iso-ir-100", "iso_8859-1",
                                                            "iso-8859-1",      "latin1",     "l1",
                                                            "ibm819",          "cp819",      "csisolatin1"};
    static constexpr std::array<std::string_view, 11> ascii{"iso-ir-6", "ansi_x3.4-1968", "ansi_x3.4-1986",
                                                            "iso_646.irv:1991", "iso646-us", "us-ascii", "us",
                                                            "ibm367", "cp367", "csascii", "ascii"};
    if (std::find(latin1.begin(), latin1.end(), name) != latin1.end()) return TitleKnownCharset::latin1;
    if (std::find(ascii.begin(), ascii.end(), name) != ascii.end()) return TitleKnownCharset::ascii;
    if (name == "csutf8" || name == "utf-8" || name == "utf8") return TitleKnownCharset::utf8;
    return std::nullopt;
}

std::optional<std::string> decodeTitleBytesStrictly(std::string_view bytes, TitleKnownCharset set) {
    switch (set) {
        case TitleKnownCharset::utf8:
            if (!g_utf8_validate_len(bytes.data(), bytes.size(), nullptr)) return std::nullopt;
            return std::string(bytes);
        case TitleKnownCharset::ascii:
            for (unsigned char c : bytes)
                if (c >= 0x80) return std::nullopt;
            return std::string(bytes);
        case TitleKnownCharset::latin1: {
            std::string out;
            out.reserve(bytes.size() + bytes.size() / 4);
            for (unsigned char c : bytes) {
                if (c < 0x80) {
                    out += static_cast<char>(c);
                } else {
                    out += static_cast<char>(0xC0 | (c >> 6));
                    out += static_cast<char>(0x80 | (c & 0x3F));
                }
            }
            return out;
        }
    }
    return std::nullopt;
}

// The labels browsers read as GBK; ICU's converter of that name is its GB18030 superset.
std::string icuConverterName(const std::string& name) {
    static constexpr std::array<std::string_view, 8> gbk{"gbk",      "x-gbk",    "gb2312",   "gb_2312",
                                                         "gb_2312-80", "csgb2312", "iso-ir-58", "chinese"};
    if (std::find(gbk.begin(), gbk.end(), name) != gbk.end()) return "gb18030";
    return name;
}

struct IcuConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// None when ICU knows no such set; malformed bytes become U+FFFD.
std::optional<std::string> decodeTitleWithIcu(std::string_view bytes, const std::string& name) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, IcuConverterCloser> converter(ucnv_open(icuConverterName(name).c_str(), &status));
    if (U_FAILURE(status) || !converter) return std::nullopt;
    const auto length = static_cast<int32_t>(bytes.size());
    std::vector<UChar> units(static_cast<std::size_t>(length) * 2 + 16);
    int32_t count = ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()), bytes.data(),
                                  length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        units.resize(static_cast<std::size_t>(count) + 1);
        count = ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()), bytes.data(), length,
                              &status);
    }
    if (U_FAILURE(status)) return std::nullopt;
    std::string out(static_cast<std::size_t>(count) * 3 + 1, '\0');
    int32_t written = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &written, units.data(), count, 0xFFFD, nullptr,
                       &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::string decodeTitleLenientUtf8(std::string_view bytes) {
    gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string out = valid;
    g_free(valid);
    return out;
}

// A NUL would end the text for GLib and for the pattern matching.
std::string bodyWithoutNul(std::string text) {
    if (text.find('\0') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\0') {
            out += kTitleReplacementChar;
        } else {
            out += c;
        }
    }
    return out;
}

void appendTitleCodePoint(std::string& out, gunichar c) {
    char buffer[8];
    const gint n = g_unichar_to_utf8(c, buffer);
    out.append(buffer, static_cast<std::size_t>(n));
}

// The references titles use; the full HTML list is over two thousand names.
constexpr std::array<std::pair<std::string_view, gunichar>, 44> kTitleNamedReferences{{
    {"amp", '&'},        {"lt", '<'},         {"gt", '>'},         {"quot", '"'},       {"apos", '\''},
    {"nbsp", 0xA0},      {"copy", 0xA9},      {"reg", 0xAE},       {"trade", 0x2122},   {"hellip", 0x2026},
    {"mdash", 0x2014},   {"ndash", 0x2013},   {"lsquo", 0x2018},   {"rsquo", 0x2019},   {"sbquo", 0x201A},
    {"ldquo", 0x201C},   {"rdquo", 0x201D},   {"bdquo", 0x201E},   {"laquo", 0xAB},     {"raquo", 0xBB},
    {"middot", 0xB7},    {"bull", 0x2022},    {"euro", 0x20AC},    {"pound", 0xA3},     {"yen", 0xA5},
    {"cent", 0xA2},      {"times", 0xD7},     {"divide", 0xF7},    {"deg", 0xB0},       {"plusmn", 0xB1},
    {"sect", 0xA7},      {"para", 0xB6},      {"iexcl", 0xA1},     {"iquest", 0xBF},    {"shy", 0xAD},
    {"ensp", 0x2002},    {"emsp", 0x2003},    {"thinsp", 0x2009},  {"zwj", 0x200D},     {"zwnj", 0x200C},
    {"lrm", 0x200E},     {"rlm", 0x200F},     {"dagger", 0x2020},  {"prime", 0x2032},
}};

std::optional<gunichar> titleNumericReference(std::string_view digits, bool hex) {
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') d = (c | 0x20) - 'a' + 10;
        if (d < 0) return std::nullopt;
        value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(d);
        if (value > 0x10FFFF) value = 0x110000;  // stays out of range without overflowing
    }
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
    return value;
}

}  // namespace

std::optional<std::string> extractFirstUrl(std::string_view text) {
    auto m = firstUrlPattern().search(text);
    if (!m) return std::nullopt;
    std::string_view link = m->whole();
    if (auto tail = trailingPunctuationPattern().search(link))
        link = link.substr(0, static_cast<std::size_t>(tail->whole().data() - link.data()));
    if (link.empty()) return std::nullopt;
    return std::string(link);
}

std::string decodePageBody(std::string_view bytes, std::optional<std::string_view> contentType) {
    if (auto name = declaredPageCharset(bytes, contentType)) {
        if (auto known = titleKnownCharset(*name)) {
            if (auto text = decodeTitleBytesStrictly(bytes, *known)) return bodyWithoutNul(std::move(*text));
        } else if (auto text = decodeTitleWithIcu(bytes, *name)) {
            return bodyWithoutNul(std::move(*text));
        }
    }
    return bodyWithoutNul(decodeTitleLenientUtf8(bytes));
}

std::string decodeCharacterReferences(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) break;
        out.append(text, i, amp - i);
        i = amp + 1;
        // The longest name or number is short; a ';' further on belongs to something else.
        const std::size_t semi = text.substr(i, 33).find(';');
        if (semi == std::string_view::npos || semi == 0) {
            out += '&';
            continue;
        }
        const std::string_view body = text.substr(i, semi);
        std::optional<gunichar> decoded;
        if (body[0] == '#') {
            const bool hex = body.size() > 1 && (body[1] | 0x20) == 'x';
            decoded = titleNumericReference(body.substr(hex ? 2 : 1), hex);
        } else {
            for (const auto& [name, code] : kTitleNamedReferences)
                if (name == body) decoded = code;
        }
        if (!decoded) {
            out += '&';
            continue;
        }
        appendTitleCodePoint(out, *decoded);
        i += semi + 1;
    }
    out.append(text.substr(std::min(i, text.size())));
    return out;
}

std::string pageTitleOf(std::string_view html) {
    auto m = titlePattern().search(html);
    if (!m) return {};
    const std::string_view raw = *m->group(1);

    std::string untagged;
    untagged.reserve(raw.size());
    std::string_view rest = raw;
    while (auto tag = titleTagPattern().search(rest)) {
        const auto start = static_cast<std::size_t>(tag->whole().data() - rest.data());
        untagged.append(rest.substr(0, start));
        rest.remove_prefix(start + tag->whole().size());
    }
    untagged.append(rest);

    const std::string decoded = decodeCharacterReferences(untagged);
    std::string folded;
    folded.reserve(decoded.size());
    bool pendingSpace = false;
    std::size_t chars = 0;
    for (const char* p = decoded.c_str(); *p && chars < kMaxPageTitleChars; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (g_unichar_isspace(c)) {
            pendingSpace = !folded.empty();
            continue;
        }
        if (pendingSpace) {
            folded += ' ';
            ++chars;
            pendingSpace = false;
            if (chars == kMaxPageTitleChars) break;
        }
        appendTitleCodePoint(folded, c);
        ++chars;
    }
    return folded;
}

}  // namespace ksv
