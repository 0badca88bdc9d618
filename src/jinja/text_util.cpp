/*
 * Gives templates Python-like text operations on UTF-8 strings: case changes, trimming, splitting,
 * replacing, number formatting and quoting. Functions that care about characters decode to code
 * points, work by index and write back through append or encode, so malformed bytes leave them as
 * U+FFFD. split and replaceAll with a non-empty pattern search the raw bytes instead and copy the
 * rest untouched. Case and character classes come from the tables and ranges below, not from the
 * locale. No function keeps state between calls, so they can be called in any order.
 */
#include "jinja/text_util.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ksv::jinja::text {

// Reads one sequence per turn: the lead byte's top bits give the number of continuation bytes, and
// each of those adds six bits to c. Bad input never fails the call; it yields U+FFFD in the
// result.
std::u32string decode(std::string_view s) {
    std::u32string out;
    // Each byte gives at most one code point, so this reservation is enough.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        char32_t c;
        int extra;
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= s.size()) {
                ok = false;
                break;
            }
            auto cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (cb & 0x3F);
        }
        // Overlong forms are rejected along with values past U+10FFFF: the bytes C0 80 give c = 0
        // with extra = 1, which is below 0x80, so they don't pass as a NUL.
        if (!ok || c > 0x10FFFF || (extra == 1 && c < 0x80) || (extra == 2 && c < 0x800) ||
            (extra == 3 && c < 0x10000)) {
            out.push_back(0xFFFD);
            // Moves on by one byte, not by the length the lead byte promised, so a good character
            // after a cut-off sequence survives: C3 41 gives U+FFFD and then 'A'.
            ++i;
            continue;
        }
        out.push_back(c);
        i += extra + 1;
    }
    return out;
}

// Picks the shortest UTF-8 form by the size of c and puts six bits in each continuation byte.
// U+20AC takes three bytes: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, which is E2 82 AC. The range of c
// is not checked here; decode yields nothing above U+10FFFF.
void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string encode(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) append(out, c);
    return out;
}

// Counts the bytes that are not continuation bytes (10xxxxxx), which for well-formed UTF-8 is the
// number of code points, without building a decoded copy.
std::size_t length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Covers more than ASCII blanks: the separators 0x1C to 0x1F count as space, as in Python, and so
// do the no-break and ideographic spaces. strip, isBlank and splitWhitespace all follow this set.
bool isSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }

bool isAlpha(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
    // The multiplication and division signs, U+00D7 and U+00F7, sit in the middle of the Latin
    // letters and must be left out.
    if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
    return (c >= 0x370 && c <= 0x3FF && c != 0x37E && c != 0x387) || (c >= 0x400 && c <= 0x52F) ||
           (c >= 0x531 && c <= 0x587) || (c >= 0x5D0 && c <= 0x5EA) || (c >= 0x620 && c <= 0x64A) ||
           (c >= 0x1E00 && c <= 0x1FFF) || (c >= 0x3041 && c <= 0x30FF && c != 0x30FB) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xFF21 && c <= 0xFF3A) ||
           (c >= 0xFF41 && c <= 0xFF5A) || (c >= 0x20000 && c <= 0x2FA1F);
}

bool isAlnum(char32_t c) { return isAlpha(c) || isDigit(c); }
bool isWordChar(char32_t c) { return isAlnum(c) || c == '_'; }

// Decides what stringRepr may write as it is; whatever fails here is escaped there. The plain
// space passes, but other spaces, controls, invisible format characters, surrogates and
// private-use code points don't, since they could not be told apart in the output.
bool isPrintable(char32_t c) {
    if (c < 0x20 || c == 0x7F) return false;
    if (c < 0x7F) return true;
    if (c <= 0xA0 || c == 0xAD) return false;
    if (c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200F) ||
        (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000)
        return false;
    if ((c >= 0x600 && c <= 0x605) || c == 0x61C || c == 0x6DD || c == 0x70F) return false;
    if ((c >= 0xD800 && c <= 0xF8FF) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) ||
        c == 0xFFFE || c == 0xFFFF)
        return false;
    if ((c >= 0xE0000 && c <= 0xE0FFF) || c >= 0xF0000) return false;
    return true;
}

namespace {

// Pairs of (lower, upper) for alphabets whose cases sit in two parallel runs.
struct Run {
    // Only the first uppercase letter is stored; the uppercase run has the same length as the
    // lowercase one, so its end is derived from lowLast - lowFirst.
    char32_t lowFirst, lowLast, upFirst;
};
// The gaps between runs matter. The Latin run stops at 0xF6 and resumes at 0xF8 to step over the
// division sign, and the Greek one skips 0x3C2, the final sigma, whose uppercase is not at the
// same distance; toUpper handles it by itself.
constexpr Run kRuns[] = {
    {'a', 'z', 'A'},       {0xE0, 0xF6, 0xC0},    {0xF8, 0xFE, 0xD8},   {0x3B1, 0x3C1, 0x391},
    {0x3C3, 0x3C9, 0x3A3}, {0x430, 0x44F, 0x410}, {0x450, 0x45F, 0x400}, {0xFF41, 0xFF5A, 0xFF21},
};

// Latin Extended-A and the Cyrillic supplement alternate upper, lower in pairs.
bool pairedUpper(char32_t c) {
    if (c >= 0x100 && c <= 0x12F) return c % 2 == 0;
    if (c >= 0x132 && c <= 0x137) return c % 2 == 0;
    // The parity flips in this block: uppercase letters are odd here, as in 0x139 with lowercase
    // 0x13A. The ranges leave out code points such as 0x130, 0x131, 0x138 and 0x149, which don't
    // belong to a neighbouring pair.
    if (c >= 0x139 && c <= 0x148) return c % 2 == 1;
    if (c >= 0x14A && c <= 0x177) return c % 2 == 0;
    if (c >= 0x179 && c <= 0x17E) return c % 2 == 1;
    if (c >= 0x460 && c <= 0x481) return c % 2 == 0;
    if (c >= 0x48A && c <= 0x4BF) return c % 2 == 0;
    if (c >= 0x1E00 && c <= 0x1E95) return c % 2 == 0;
    if (c >= 0x1EA0 && c <= 0x1EFF) return c % 2 == 0;
    return false;
}
// Must keep the same ranges as pairedUpper with the opposite parity, because toUpper subtracts one
// where toLower adds one. A range changed in only one of them would break the round trip.
bool pairedLower(char32_t c) {
    if (c >= 0x100 && c <= 0x12F) return c % 2 == 1;
    if (c >= 0x132 && c <= 0x137) return c % 2 == 1;
    if (c >= 0x139 && c <= 0x148) return c % 2 == 0;
    if (c >= 0x14A && c <= 0x177) return c % 2 == 1;
    if (c >= 0x179 && c <= 0x17E) return c % 2 == 0;
    if (c >= 0x460 && c <= 0x481) return c % 2 == 1;
    if (c >= 0x48A && c <= 0x4BF) return c % 2 == 1;
    if (c >= 0x1E00 && c <= 0x1E95) return c % 2 == 1;
    if (c >= 0x1EA0 && c <= 0x1EFF) return c % 2 == 1;
    return false;
}

}  // namespace

// Maps one code point to one code point, trying the parallel runs, then the alternating pairs,
// then single cases. Characters without a mapping come back unchanged, which isLower relies on. An
// uppercase form of two letters can't be expressed here, so upper and capitalize treat U+00DF
// themselves.
char32_t toUpper(char32_t c) {
    for (const Run& r : kRuns)
        if (c >= r.lowFirst && c <= r.lowLast) return c - r.lowFirst + r.upFirst;
    if (pairedLower(c)) return c - 1;
    if (c == 0xFF) return 0x178;
    // This and the next three cases go one way: dotless i, long s, final sigma and the micro sign
    // share an uppercase letter with another character, so toLower returns that other one.
    if (c == 0x131) return 'I';
    if (c == 0x17F) return 'S';
    if (c == 0x3C2) return 0x3A3;
    if (c == 0xB5) return 0x39C;
    return c;
}

char32_t toLower(char32_t c) {
    for (const Run& r : kRuns) {
        // For the run 0xE0 to 0xF6 this gives 0xC0 + 0x16 = 0xD6, so the multiplication sign at
        // 0xD7 stays out of it.
        char32_t upLast = r.upFirst + (r.lowLast - r.lowFirst);
        if (c >= r.upFirst && c <= upLast) return c - r.upFirst + r.lowFirst;
    }
    if (pairedUpper(c)) return c + 1;
    if (c == 0x178) return 0xFF;
    if (c == 0x130) return 'i';
    return c;
}

bool isUpper(char32_t c) { return toLower(c) != c || (c == 0x130); }
// U+00DF is named because toUpper leaves it unchanged, although it is a lowercase letter. Digits
// and punctuation have no case mapping and are neither upper nor lower.
bool isLower(char32_t c) { return toUpper(c) != c || c == 0xDF; }

std::string upper(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : decode(s)) {
        if (c == 0xDF) {
            out += "SS";
            continue;
        }
        append(out, toUpper(c));
    }
    return out;
}

std::string lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : decode(s)) {
        if (c == 0x130) {
            // Lowercasing U+0130 takes two code points, an i and the combining dot U+0307 (bytes
            // CC 87), so toLower, which returns one, can't give the full form.
            out += "i\xCC\x87";
            continue;
        }
        append(out, toLower(c));
    }
    return out;
}

// Uppercases the first code point and lowercases all the others, so "hELLO" becomes "Hello". An
// empty string stays empty.
std::string capitalize(std::string_view s) {
    std::u32string u = decode(s);
    std::string out;
    for (std::size_t i = 0; i < u.size(); ++i) {
        if (i == 0) {
            if (u[0] == 0xDF) out += "Ss";
            else append(out, toUpper(u[0]));
        } else if (u[i] == 0x130) {
            out += "i\xCC\x87";
        } else {
            append(out, toLower(u[i]));
        }
    }
    return out;
}

// Trims on code points because several spaces take more than one byte in UTF-8. The bounds b and e
// never cross, so a string of nothing but spaces ends with b == e and gives an empty result.
std::string strip(std::string_view s, bool left, bool right) {
    std::u32string u = decode(s);
    std::size_t b = 0, e = u.size();
    if (left)
        while (b < e && isSpace(u[b])) ++b;
    if (right)
        while (e > b && isSpace(u[e - 1])) --e;
    return encode(std::u32string_view(u).substr(b, e - b));
}

// Treats chars as a set, not as a prefix or suffix: stripping "yx" from both ends of "xyabx"
// leaves "ab". An empty set removes nothing.
std::string stripChars(std::string_view s, std::string_view chars, bool left, bool right) {
    std::u32string u = decode(s);
    std::u32string set = decode(chars);
    auto in = [&](char32_t c) { return set.find(c) != std::u32string::npos; };
    std::size_t b = 0, e = u.size();
    if (left)
        while (b < e && in(u[b])) ++b;
    if (right)
        while (e > b && in(u[e - 1])) --e;
    return encode(std::u32string_view(u).substr(b, e - b));
}

// An empty string counts as blank.
bool isBlank(std::string_view s) {
    for (char32_t c : decode(s))
        if (!isSpace(c)) return false;
    return true;
}

// A negative count means no limit, and zero copies the text without replacing anything.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to,
                       long long count) {
    std::string out;
    if (from.empty()) {
        // Python inserts the replacement between every character and at both ends.
        std::u32string u = decode(s);
        long long done = 0;
        for (std::size_t i = 0; i <= u.size(); ++i) {
            // Once the limit is reached the loop still copies the remaining characters: "ab" with
            // "-" gives "-a-b-" without a limit and "-ab" with a count of 1.
            if (count < 0 || done < count) {
                out += to;
                ++done;
            }
            if (i < u.size()) append(out, u[i]);
        }
        return out;
    }
    std::size_t pos = 0;
    long long done = 0;
    while (count < 0 || done < count) {
        std::size_t hit = s.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(s.substr(pos, hit - pos));
        out.append(to);
        // Resumes after the match, so matches don't overlap and inserted text is not searched
        // again: replacing "aa" by "b" in "aaa" gives "ba".
        pos = hit + from.size();
        ++done;
    }
    out.append(s.substr(pos));
    return out;
}

// Runs of spaces act as one separator and no empty parts are made, so blank input gives an empty
// list. A negative maxSplit means no limit.
std::vector<std::string> splitWhitespace(std::string_view s, long long maxSplit) {
    std::u32string u = decode(s);
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < u.size()) {
        while (i < u.size() && isSpace(u[i])) ++i;
        if (i >= u.size()) break;
        // With maxSplit = 1, "a b c" gives "a" and then "b c" as one last part. The test comes
        // after the spaces are skipped and the end is checked, so trailing spaces don't add an
        // empty part.
        if (maxSplit >= 0 && static_cast<long long>(parts.size()) == maxSplit) {
            std::size_t e = u.size();
            while (e > i && isSpace(u[e - 1])) --e;
            parts.push_back(encode(std::u32string_view(u).substr(i, e - i)));
            return parts;
        }
        std::size_t b = i;
        while (i < u.size() && !isSpace(u[i])) ++i;
        parts.push_back(encode(std::u32string_view(u).substr(b, i - b)));
    }
    return parts;
}

// Unlike splitWhitespace, keeps empty parts and returns at least one: "a,,b" gives three, and an
// empty string gives one empty part. Callers must pass a non-empty sep, because an empty one
// matches at pos without moving it forward.
std::vector<std::string> split(std::string_view s, std::string_view sep, long long maxSplit) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (maxSplit < 0 || static_cast<long long>(parts.size()) < maxSplit) {
        std::size_t hit = s.find(sep, pos);
        if (hit == std::string_view::npos) break;
        parts.emplace_back(s.substr(pos, hit - pos));
        pos = hit + sep.size();
    }
    // The rest goes in whole, including separators left over after the limit: "a,b,c" with
    // maxSplit 1 gives "a" and "b,c".
    parts.emplace_back(s.substr(pos));
    return parts;
}

std::vector<std::string> splitLines(std::string_view s, bool keepEnds) {
    std::u32string u = decode(s);
    std::vector<std::string> lines;
    std::size_t b = 0, i = 0;
    auto isBreak = [](char32_t c) {
        return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D ||
               c == 0x1E || c == 0x85 || c == 0x2028 || c == 0x2029;
    };
    while (i < u.size()) {
        if (isBreak(u[i])) {
            std::size_t e = i + 1;
            // A carriage return followed by a line feed is one break; otherwise it would produce
            // an extra empty line.
            if (u[i] == '\r' && e < u.size() && u[e] == '\n') ++e;
            lines.push_back(encode(std::u32string_view(u).substr(b, (keepEnds ? e : i) - b)));
            b = i = e;
        } else {
            ++i;
        }
    }
    // Text after the last break forms a line, but a final break doesn't open another: "a\n" gives
    // one line and "a\n\nb" gives three.
    if (b < u.size()) lines.push_back(encode(std::u32string_view(u).substr(b)));
    return lines;
}

// Writes the shortest digits that read back as the same double, laid out like Python's repr.
// to_chars supplies them in scientific form; the code then takes digits and exponent apart and
// places the point itself.
std::string floatRepr(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    bool negative = sci[0] == '-';
    if (negative) sci.erase(0, 1);
    std::size_t ePos = sci.find('e');
    std::string mantissa = sci.substr(0, ePos);
    int exponent = std::stoi(sci.substr(ePos + 1));
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits.push_back(c);
    // decpt is the position of the decimal point counted from the start of digits: 12.5 has digits
    // "125" and exponent 1, so decpt is 2.
    int decpt = exponent + 1;
    std::string out = negative ? "-" : "";
    int n = static_cast<int>(digits.size());
    // Plain notation covers values from 0.0001 up to, but not including, 1e16. 0.0001 has decpt -3
    // and stays plain, while 0.00001 has -4 and becomes "1e-05".
    if (decpt > -4 && decpt <= 16) {
        if (decpt <= 0) {
            out += "0." + std::string(static_cast<std::size_t>(-decpt), '0') + digits;
        } else if (decpt >= n) {
            // Whole numbers keep a ".0" so that they still read as floats: 1200 has digits "12"
            // and decpt 4, giving "1200.0".
            out += digits + std::string(static_cast<std::size_t>(decpt - n), '0') + ".0";
        } else {
            out += digits.substr(0, static_cast<std::size_t>(decpt)) + "." +
                   digits.substr(static_cast<std::size_t>(decpt));
        }
    } else {
        out += digits.substr(0, 1);
        if (n > 1) out += "." + digits.substr(1);
        int e = decpt - 1;
        out += e < 0 ? "e-" : "e+";
        int ae = e < 0 ? -e : e;
        // The exponent has at least two digits, as in "1e+16" and "1e-05".
        if (ae < 10) out += "0";
        out += std::to_string(ae);
    }
    return out;
}

std::string stringRepr(std::string_view s) {
    bool hasSingle = s.find('\'') != std::string_view::npos;
    bool hasDouble = s.find('"') != std::string_view::npos;
    // Double quotes are used only when the text has a single quote and no double one, so it's
    // becomes "it's" with nothing to escape. With both kinds present, single quotes are used and
    // the inner ones get a backslash.
    char quote = hasSingle && !hasDouble ? '"' : '\'';
    std::string out(1, quote);
    char hex[16];
    for (char32_t c : decode(s)) {
        if (c == '\\') out += "\\\\";
        else if (c == static_cast<char32_t>(quote)) out += std::string("\\") + quote;
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (isPrintable(c)) append(out, c);
        else {
            if (c < 0x100) std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(c));
            else if (c < 0x10000) std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
            else std::snprintf(hex, sizeof hex, "\\U%08x", static_cast<unsigned>(c));
            out += hex;
        }
    }
    out += quote;
    return out;
}

// Width counts code points, not bytes, so accented text lines up. Text that is already wide enough
// is never cut. Of the flags only '-' matters here; it puts the spaces on the right.
std::string pad(std::string s, std::string_view flags, int width) {
    int len = static_cast<int>(length(s));
    if (width <= len) return s;
    if (flags.find('-') != std::string_view::npos) return s + std::string(width - len, ' ');
    return std::string(width - len, ' ') + s;
}

namespace {
// Builds a printf format at run time, so lengthMod and conv must match the actual type of value. A
// width of zero or less and a negative precision are left out of the format.
std::string printfWith(std::string_view flags, int width, int precision, const char* lengthMod,
                       char conv, auto value) {
    std::string fmt = "%";
    fmt += flags;
    if (width > 0) fmt += std::to_string(width);
    if (precision >= 0) fmt += "." + std::to_string(precision);
    fmt += lengthMod;
    fmt += conv;
    // The first call only measures. The buffer then gets one byte more for the terminator that the
    // second call writes, and the resize drops it again.
    int n = std::snprintf(nullptr, 0, fmt.c_str(), value);
    if (n < 0) return {};
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), fmt.c_str(), value);
    out.resize(static_cast<std::size_t>(n));
    return out;
}
}  // namespace

std::string formatInt(long long v, std::string_view flags, int width, int precision, char conv) {
    // The value is signed, so 'u' is printed as 'd' and a negative number keeps its minus sign.
    if (conv == 'i' || conv == 'u') conv = 'd';
    std::string out = printfWith(flags, width, precision, "ll", conv, v);
    // Python writes the alternate octal form as 0o17, C as 017.
    if (conv == 'o' && flags.find('#') != std::string_view::npos) {
        std::size_t z = out.find('0');
        if (z != std::string::npos) out.insert(z + 1, "o");
    }
    return out;
}

std::string formatFloat(double v, std::string_view flags, int width, int precision, char conv) {
    // std::to_chars rather than printf: the program runs under the user's locale, whose decimal
    // separator must not leak into template output.
    bool upperCase = conv == 'E' || conv == 'F' || conv == 'G';
    // The sign is taken off here and put back at the end, so zeros can be padded in between.
    // Negative zero keeps its minus; NaN never shows one.
    bool negative = std::signbit(v) && !std::isnan(v);
    double a = std::fabs(v);
    std::string body;
    if (std::isnan(v) || std::isinf(v)) {
        body = std::isnan(v) ? "nan" : "inf";
    } else {
        int p = precision < 0 ? 6 : precision;
        std::chars_format format = conv == 'f' || conv == 'F' ? std::chars_format::fixed
                                   : conv == 'e' || conv == 'E' ? std::chars_format::scientific
                                                                : std::chars_format::general;
        if (format == std::chars_format::general && p == 0) p = 1;
        // The largest double has 309 digits before the point in fixed form, so 400 bytes beyond
        // the precision leave room for any finite value.
        std::string buf(static_cast<std::size_t>(p) + 400, '\0');
        auto res = std::to_chars(buf.data(), buf.data() + buf.size(), a, format, p);
        body.assign(buf.data(), res.ptr);
    }
    if (upperCase) body = text::upper(body);
    std::string sign = negative ? "-" : flags.find('+') != std::string_view::npos ? "+"
                                      : flags.find(' ') != std::string_view::npos ? " " : "";
    int len = static_cast<int>(sign.size() + body.size());
    if (width > len) {
        bool finite = std::isfinite(v);
        if (flags.find('-') != std::string_view::npos) return sign + body + std::string(static_cast<std::size_t>(width - len), ' ');
        // '-' was tested first and wins over '0'. Zeros go between sign and digits: -3.14159 with
        // width 8 and precision 2 gives "-0003.14". Infinity and NaN are padded with spaces
        // instead.
        if (flags.find('0') != std::string_view::npos && finite) return sign + std::string(static_cast<std::size_t>(width - len), '0') + body;
        return std::string(static_cast<std::size_t>(width - len), ' ') + sign + body;
    }
    return sign + body;
}

// Succeeds only if the whole string is a number in range; spaces or trailing text make it false.
// Use out only after a true result, since "12abc" stores 12 before the end check fails.
bool parseReal(std::string_view s, double& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    // from_chars accepts a leading minus but not a plus, so the plus is skipped by hand.
    if (b != e && *b == '+') ++b;
    auto res = std::from_chars(b, e, out);
    return res.ec == std::errc() && res.ptr == e;
}

}  // namespace ksv::jinja::text
