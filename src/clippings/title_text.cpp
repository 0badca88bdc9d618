#include "clippings/title_text.hpp"

#include <glib.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <utility>
#include <vector>

#include "platform/regex.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

constexpr std::string_view kTitleReplacementChar = "\xEF\xBF\xBD";

// The scans below use the C library's searches (memchr, memmem, strcspn): they are linear and
// fast, so even a megabyte of hostile text is read in a few milliseconds and no pattern ever
// retries from every position of a long run.

// The text with A-Z lowered, byte for byte, so the searches can be exact.
std::string asciiLowered(std::string_view text) {
    gchar* lowered = g_ascii_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string out(lowered, text.size());
    g_free(lowered);
    return out;
}

std::size_t findBytes(std::string_view text, std::string_view needle, std::size_t from) {
    if (from > text.size()) return std::string_view::npos;
    const void* at = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) : std::string_view::npos;
}

// Where a link that starts at `from` ends: at the first white space (Unicode's, as a pattern's
// \S sees it) or the end of the text, which is valid UTF-8 without NUL. Besides ASCII's, every
// space character starts with one of four lead bytes.
std::size_t linkEnd(const std::string& text, std::size_t from) {
    static constexpr const char* kStops = " \t\n\v\f\r\xC2\xE1\xE2\xE3";
    std::size_t i = from;
    while (i < text.size()) {
        i += std::strcspn(text.c_str() + i, kStops);
        if (i >= text.size()) break;
        const char* p = text.c_str() + i;
        if (static_cast<unsigned char>(*p) < 0x80 || g_unichar_isspace(g_utf8_get_char(p))) break;
        i = static_cast<std::size_t>(g_utf8_next_char(p) - text.c_str());
    }
    return std::min(i, text.size());
}

constexpr std::array<bool, 256> kAsciiClosing = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view(".,;:!?)]}\"'")) table[c] = true;
    return table;
}();

// U+3011, U+FF09, U+FF0C, U+3002, U+FF1B, U+FF1A, U+FF01, U+FF1F, U+3001 and U+2026 (the
// full-width and ideographic closers): three bytes each in UTF-8.
bool isWideClosingPunctuation(const char* p) {
    static constexpr std::array<std::string_view, 10> wide{"\u3011", "\uFF09", "\uFF0C", "\u3002", "\uFF1B",
                                                           "\uFF1A", "\uFF01", "\uFF1F", "\u3001", "\u2026"};
    for (std::string_view w : wide)
        if (std::memcmp(p, w.data(), 3) == 0) return true;
    return false;
}

// The link without the punctuation that closes the sentence around it (opening brackets stay),
// stepping back one character at a time.
std::string_view withoutClosingPunctuation(std::string_view link) {
    const char* begin = link.data();
    const char* end = begin + link.size();
    for (;;) {
        while (end > begin && kAsciiClosing[static_cast<unsigned char>(end[-1])]) --end;
        if (end - begin >= 3 && isWideClosingPunctuation(end - 3)) {
            end -= 3;
            continue;
        }
        break;
    }
    return link.substr(0, static_cast<std::size_t>(end - begin));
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

// The content of the first <title ...> element, found in one pass. Only the first opening tag
// can have a title: a later one sees no '>' or no end tag that the first did not see.
std::optional<std::string_view> titleElementContent(std::string_view html) {
    const std::string lowered = asciiLowered(html);
    const std::size_t open = findBytes(lowered, "<title", 0);
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t openEnd = html.find('>', open);
    if (openEnd == std::string_view::npos) return std::nullopt;
    const std::size_t close = findBytes(lowered, "</title>", openEnd + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return html.substr(openEnd + 1, close - openEnd - 1);
}

// The text with every "<...>" (at least one character inside) removed, in one pass: once a '<'
// has no '>' after it, no later one has.
std::string withoutMarkup(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        const std::size_t lt = raw.find('<', i);
        if (lt == std::string_view::npos) break;
        const std::size_t gt = raw.find('>', lt + 1);
        if (gt == std::string_view::npos) break;
        if (gt == lt + 1) {  // "<>" holds no tag; its '>' is text
            out.append(raw, i, gt + 1 - i);
        } else {
            out.append(raw, i, lt - i);
        }
        i = gt + 1;
    }
    out.append(raw.substr(std::min(i, raw.size())));
    return out;
}

constexpr std::size_t kPageTitleScanBytes = kMaxPageTitleChars * 64;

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
    // Text that is no UTF-8 (or holds a NUL) has no link, as it never had.
    if (text.empty() || !g_utf8_validate_len(text.data(), text.size(), nullptr)) return std::nullopt;
    const std::string lowered = asciiLowered(text);
    for (std::size_t at = findBytes(lowered, "http", 0); at != std::string_view::npos;
         at = findBytes(lowered, "http", at + 1)) {
        std::size_t rest = at + 4;
        if (rest < lowered.size() && lowered[rest] == 's') ++rest;
        if (lowered.compare(rest, 3, "://") != 0) continue;
        const std::size_t end = linkEnd(lowered, rest + 3);
        if (end == rest + 3) continue;  // "http://" with nothing after it
        const std::string_view link = withoutClosingPunctuation(text.substr(at, end - at));
        if (link.empty()) return std::nullopt;
        return std::string(link);
    }
    return std::nullopt;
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
    // Pages arrive decoded; anything else is no page (and NUL would end the text for GLib).
    if (!g_utf8_validate_len(html.data(), html.size(), nullptr) || html.find('\0') != std::string_view::npos)
        return {};
    const auto raw = titleElementContent(html);
    if (!raw) return {};
    // What is kept is short; markup and references past this many bytes of the element cannot
    // reach it, and would only cost time.
    std::size_t scanned = std::min(raw->size(), kPageTitleScanBytes);
    while (scanned < raw->size() && scanned > 0 && ((*raw)[scanned] & 0xC0) == 0x80) --scanned;  // whole characters
    const std::string decoded = decodeCharacterReferences(withoutMarkup(raw->substr(0, scanned)));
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
