/*
 * Gives templates their ready-made vocabulary: filters, tests, four global functions and the
 * methods of texts, lists, tuples and mappings. Filters and tests are found by name in two tables
 * and run through callFilter and callTest, while lookupGlobal and lookupMethod wrap a native
 * function as a callable value that is run later. Most of these functions first pass their
 * arguments through bindArgs, which sorts positional and named ones into fixed slots, and then ask
 * with has() whether a slot was filled. Filters build new values, but the list and mapping methods
 * change the container they are called on, so other holders of it see the change. Failures are
 * thrown as template errors, and results that can grow are measured while they are built.
 */
#include "jinja/builtins.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <set>
#include <unordered_set>

#include "jinja/errors.hpp"
#include "jinja/renderer.hpp"
#include "jinja/text_util.hpp"

namespace ksv::jinja {

namespace {

// ---------------------------------------------------------------------------------------------
// small helpers

Value str(std::string s, bool safe = false) {
    // The size is counted in bytes of the encoded text, not in characters. Results built with
    // Value(...) directly skip this check, so a function that can make its input longer has to
    // return through here or measure the text itself.
    checkTextSize(s.size());
    return Value(std::move(s), safe);
}

// A text value as it is (keeping its safe mark), anything else as its str() form.
Value softStr(const Value& v) {
    if (v.isString()) return v;
    return str(toStr(v));
}

std::string argText(const Value& v) { return toStr(v); }

// An undefined value counts as iterable here. Whether it then reads as empty or raises is settled
// by requireSoftDefined, which itemsOf calls for it.
bool isIterable(const Value& v) {
    return v.isList() || v.isString() || v.isMap() || v.isRange() || v.isUndefined();
}

// Turns a signed count from a template into a size. Negative counts become 0 instead of wrapping
// to a huge unsigned number, and the limit is checked before the caller allocates: -3 gives 0, 10
// gives 10.
std::size_t boundedWidth(std::int64_t n) {
    if (n <= 0) return 0;
    checkTextSize(static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n);
}

// Used for comparison keys: texts are compared without regard to case, while numbers and other
// values go through unchanged. Callers keep the original item beside the key, so the lowered form
// is not what the template gets back.
Value lowerIfText(const Value& v) {
    if (v.isString()) return Value(text::lower(v.asString()));
    return v;
}

// Reads an item's attribute the way filters name it: "a.b", "0", or an integer index.
Value attributeOf(Renderer& r, const Value& item, const Value& attribute, const Value* fallback = nullptr) {
    // Walks one step per dotted part, so "user.tags.0" reads user, then tags, then index 0. Each
    // step goes through getItem. The fallback is looked at once, after the whole path, so it also
    // covers a value that went missing halfway.
    Value current = item;
    if (attribute.isIntegral()) {
        current = r.getItem(current, attribute);
    } else {
        std::string spec = toStr(attribute);
        for (const std::string& part : text::split(spec, ".")) {
            bool digits = !part.empty() && std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); });
            // A part of up to 17 digits fits 64 bits, so stoll cannot go out of range here. A
            // longer run of digits is looked up as a text key instead.
            if (digits && part.size() < 18) current = r.getItem(current, Value(static_cast<std::int64_t>(std::stoll(part))));
            else current = r.getItem(current, Value(part));
        }
    }
    if (fallback && current.isUndefined()) return *fallback;
    return current;
}

// A key per item for sorting and grouping: one attribute, several ("a,b"), or the item itself.
Value sortKey(Renderer& r, const Value& item, const Value& attribute, bool caseSensitive, bool multi) {
    // Without an attribute the item is its own key. With multi set, "age,name" gives a list
    // holding both values, so that one compare call orders by the pair. The sort filter asks for
    // this; min, max and unique pass false and take a comma as part of the attribute name.
    if (attribute.isNone()) return caseSensitive ? item : lowerIfText(item);
    if (multi && attribute.isString() && attribute.asString().find(',') != std::string::npos) {
        std::vector<Value> parts;
        for (const std::string& a : text::split(attribute.asString(), ",")) {
            Value v = attributeOf(r, item, Value(a));
            parts.push_back(caseSensitive ? v : lowerIfText(v));
        }
        return Value(makeList(std::move(parts)));
    }
    Value v = attributeOf(r, item, attribute);
    return caseSensitive ? v : lowerIfText(v);
}

// For a reversed order the operands are swapped instead of the sorted result being turned round,
// so items with equal keys keep their input order both ways. Keys 1(a), 1(b), 2 reversed give 2,
// 1(a), 1(b). The compare call may throw for keys that have no order, and the sort then ends with
// that error.
void stableSort(std::vector<std::pair<Value, Value>>& keyed, bool reverse) {
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        return reverse ? compare(b.first, a.first) < 0 : compare(a.first, b.first) < 0;
    });
}

// The result is a separate vector, so a caller may change the source list while it walks the
// items. An undefined value gives no items once requireSoftDefined has let it pass; a value of
// another kind that cannot be walked is a type error.
std::vector<Value> itemsOf(const Value& v) {
    if (v.isUndefined()) {
        requireSoftDefined(v);
        return {};
    }
    if (!isIterable(v)) throw typeError("'" + typeName(v) + "' object is not iterable");
    return iterate(v);
}

// ---------------------------------------------------------------------------------------------
// Python's str.format

std::string applyFormatSpec(Renderer& r, const Value& v, const std::string& spec) {
    (void)r;
    // Reads the spec from left to right as fill and align, sign, '#', '0', width, grouping,
    // precision and type, each part optional. For "*>8.2f" and 3.14159 the fill is '*', the align
    // '>', the width 8 and the precision 2; the digits are "3.14", so four fill characters go in
    // front: "****3.14".
    std::size_t i = 0;
    char fill = ' ', align = 0, sign = '-';
    bool alternate = false, zero = false, comma = false;
    int width = -1, precision = -1;
    char type = 0;
    auto isAlign = [](char c) { return c == '<' || c == '>' || c == '^' || c == '='; };
    std::u32string u = text::decode(spec);
    std::string rest;
    // The second character is tried as the align sign before the first, since the fill may itself
    // be one of the signs: in "<>6" the fill is '<' and the align '>'. The test against 0x80 keeps
    // a wide character from turning into an align sign when it is cut down to one byte.
    if (u.size() >= 2 && isAlign(static_cast<char>(u[1] < 0x80 ? u[1] : 0))) {
        std::string f = text::encode(u.substr(0, 1));
        fill = f.size() == 1 ? f[0] : '?';
        align = static_cast<char>(u[1]);
        rest = text::encode(u.substr(2));
    } else if (!u.empty() && u[0] < 0x80 && isAlign(static_cast<char>(u[0]))) {
        align = static_cast<char>(u[0]);
        rest = text::encode(u.substr(1));
    } else {
        rest = spec;
    }
    i = 0;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-' || rest[i] == ' ')) sign = rest[i++];
    if (i < rest.size() && rest[i] == '#') alternate = (++i, true);
    // The zero flag has to be taken before the width digits, otherwise "05" would read as width 5
    // with no zero padding.
    if (i < rest.size() && rest[i] == '0') zero = (++i, true);
    while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i]))) {
        width = (width < 0 ? 0 : width) * 10 + (rest[i++] - '0');
        // Checked after each digit, so the int cannot overflow however many digits the spec has,
        // and no padding of that size is ever built. The precision below is guarded in the same
        // way.
        if (width > 100000) throw limitError("format width too large");
    }
    if (i < rest.size() && (rest[i] == ',' || rest[i] == '_')) comma = (++i, true);
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        precision = 0;
        while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i]))) {
            precision = precision * 10 + (rest[i++] - '0');
            if (precision > 100000) throw limitError("format precision too large");
        }
    }
    if (i < rest.size()) type = rest[i++];
    if (i != rest.size()) throw valueError("Invalid format specifier");
    // An explicit align wins over the zero flag. Otherwise '=' puts the zeros between sign and
    // digits: "05" with -42 has prefix "-" and body "42", three characters, so two zeros go
    // between them and the result is "-0042".
    if (zero && !align) {
        fill = '0';
        align = '=';
    }
    std::string body, prefix;
    bool numeric = v.isNumber() && type != 's';
    if (v.isString() || (!v.isNumber())) {
        if (type && type != 's') throw valueError(std::string("Unknown format code '") + type + "' for object of type '" + typeName(v) + "'");
        body = toStr(v);
        // For texts the precision is a maximum length in characters, so ".2" cuts "hello" to "he".
        // The cut is made on decoded characters to avoid splitting one that takes several bytes.
        if (precision >= 0) {
            std::u32string b = text::decode(body);
            if (b.size() > static_cast<std::size_t>(precision)) body = text::encode(b.substr(0, static_cast<std::size_t>(precision)));
        }
        numeric = false;
    } else {
        bool integerType = type == 'd' || type == 'x' || type == 'X' || type == 'o' || type == 'b' || type == 'c' || type == 'n';
        if (integerType && v.isReal()) throw valueError(std::string("Unknown format code '") + type + "' for object of type 'float'");
        if (!type && v.isIntegral()) type = 'd';
        double d = v.number();
        // signbit is used instead of a comparison with 0 so that -0.0 keeps its minus. From here
        // on the digits are built from the absolute value and the sign is put into the prefix at
        // the end, which is what lets '=' pad between the two.
        bool negative = v.isIntegral() ? v.integral() < 0 : std::signbit(d);
        std::string digits;
        if (type == 'd' || type == 'n') {
            std::int64_t n = v.integral();
            digits = std::to_string(n);
            // Removes the minus from the finished text instead of negating the number, because the
            // smallest 64-bit integer has no positive counterpart.
            if (n < 0) digits.erase(0, 1);
        } else if (type == 'x' || type == 'X' || type == 'o' || type == 'b') {
            // The absolute value without signed overflow: one is added before negating and again
            // after the change to unsigned. -5 becomes 4 and then 5, and the smallest 64-bit
            // integer becomes 2 to the power of 63.
            std::uint64_t n = v.integral() < 0 ? static_cast<std::uint64_t>(-(v.integral() + 1)) + 1 : static_cast<std::uint64_t>(v.integral());
            int base = type == 'o' ? 8 : type == 'b' ? 2 : 16;
            if (n == 0) digits = "0";
            while (n) {
                int dgt = static_cast<int>(n % static_cast<unsigned>(base));
                // Digits come out lowest first, so each goes to the front. 255 in base 16 gives
                // 'f' twice. Zero never enters the loop, hence its own line above.
                digits.insert(digits.begin(), static_cast<char>(dgt < 10 ? '0' + dgt : (type == 'X' ? 'A' : 'a') + dgt - 10));
                n /= static_cast<unsigned>(base);
            }
            if (alternate) prefix = type == 'o' ? "0o" : type == 'b' ? "0b" : (type == 'X' ? "0X" : "0x");
        } else if (type == 'c') {
            text::append(digits, static_cast<char32_t>(v.integral()));
            negative = false;
        } else {
            double a = std::fabs(d);
            if (!type) {
                if (precision < 0) digits = text::floatRepr(a);
                else {
                    // With a precision but no type the number has that many significant digits,
                    // and at least one. ".0" is added when the text has neither a point nor an
                    // exponent, so 3.0 with ".2" reads "3.0"; the 'n' in the search keeps "inf"
                    // and "nan" as they are.
                    digits = text::formatFloat(a, "", 0, precision == 0 ? 1 : precision, 'g');
                    if (digits.find_first_of(".en") == std::string::npos) digits += ".0";
                }
            } else if (type == '%') {
                digits = text::formatFloat(a * 100, "", 0, precision < 0 ? 6 : precision, 'f') + "%";
            } else {
                digits = text::formatFloat(a, alternate ? "#" : "", 0, precision < 0 ? 6 : precision, type);
            }
        }
        if (comma && type != 'c') {
            // Only the leading run of digits is grouped, so a fraction or an exponent stays
            // untouched. For 1234567.5 the run is 7 long and a comma goes in before positions 1
            // and 4, where the digits left are a multiple of three: "1,234,567.5".
            std::size_t end = digits.find_first_not_of("0123456789");
            if (end == std::string::npos) end = digits.size();
            std::string grouped;
            for (std::size_t k = 0; k < end; ++k) {
                if (k && (end - k) % 3 == 0) grouped.push_back(',');
                grouped.push_back(digits[k]);
            }
            digits = grouped + digits.substr(end);
        }
        std::string signText = negative ? "-" : (sign == '+' ? "+" : sign == ' ' ? " " : "");
        // The sign goes ahead of the base mark, so -255 with "#x" reads "-0xff", and '=' padding
        // lands after both.
        prefix = signText + prefix;
        body = digits;
    }
    // Without an align sign numbers go to the right and texts to the left.
    if (!align) align = numeric ? '>' : '<';
    // Widths are counted in characters, not bytes, so texts with accents or Chinese characters are
    // padded by what is seen.
    int len = static_cast<int>(text::length(prefix) + text::length(body));
    int padding = width > len ? width - len : 0;
    std::string fillText(1, fill);
    auto fills = [&](int n) {
        std::string out;
        for (int k = 0; k < n; ++k) out += fillText;
        return out;
    };
    switch (align) {
        case '<': return prefix + body + fills(padding);
        // An odd padding puts the larger half on the right: "ab" in width 5 gets one fill
        // character before and two after. The center method splits by another rule, see
        // centerText.
        case '^': return fills(padding / 2) + prefix + body + fills(padding - padding / 2);
        case '=': return prefix + fills(padding) + body;
        default: return fills(padding) + prefix + body;
    }
}

// Scans the format text byte by byte, which is sound because '{' and '}' never occur inside a
// multi-byte UTF-8 character. A field is taken apart from the outside in: first the spec, then the
// conversion, then the name, then the path behind the name. "{0.name!r:>9}" gives spec ">9",
// conversion "r", head "0" and path ".name".
Value pythonFormat(Renderer& r, const Value& self, CallArgs& args) {
    const std::string& fmt = self.asString();
    bool safe = self.isSafe();
    std::string out;
    std::size_t autoIndex = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c == '}') {
            if (i + 1 < fmt.size() && fmt[i + 1] == '}') {
                out.push_back('}');
                ++i;
                continue;
            }
            throw valueError("Single '}' encountered in format string");
        }
        if (c != '{') {
            out.push_back(c);
            continue;
        }
        if (i + 1 < fmt.size() && fmt[i + 1] == '{') {
            out.push_back('{');
            ++i;
            continue;
        }
        std::size_t close = fmt.find('}', i);
        if (close == std::string::npos) throw valueError("Single '{' encountered in format string");
        std::string field = fmt.substr(i + 1, close - i - 1);
        i = close;
        std::string spec, conversion;
        // The spec is split off before the conversion is looked for, so a '!' inside the spec,
        // such as a fill character, is not taken for a conversion.
        if (auto colon = field.find(':'); colon != std::string::npos) {
            spec = field.substr(colon + 1);
            field = field.substr(0, colon);
        }
        if (auto bang = field.find('!'); bang != std::string::npos) {
            conversion = field.substr(bang + 1);
            field = field.substr(0, bang);
        }
        std::size_t pathStart = field.find_first_of(".[");
        std::string head = field.substr(0, pathStart);
        Value v;
        // An empty field takes the next positional argument. A field with digits reads its
        // argument without moving this counter, so "{} {0} {}" reads arguments 0, 0 and 1.
        if (head.empty()) {
            if (autoIndex >= args.positional.size()) throw runtimeError("IndexError: Replacement index " + std::to_string(autoIndex) + " out of range for positional args tuple");
            v = args.positional[autoIndex++];
        } else if (std::all_of(head.begin(), head.end(), [](unsigned char ch) { return std::isdigit(ch); })) {
            std::size_t idx = static_cast<std::size_t>(std::stoul(head.substr(0, 9)));
            if (idx >= args.positional.size()) throw runtimeError("IndexError: Replacement index " + head + " out of range for positional args tuple");
            v = args.positional[idx];
        } else {
            bool found = false;
            for (const auto& [name, value] : args.named)
                if (name == head) {
                    v = value;
                    found = true;
                }
            if (!found) throw runtimeError("KeyError: " + text::stringRepr(head));
        }
        if (pathStart != std::string::npos) {
            std::string path = field.substr(pathStart);
            std::size_t p = 0;
            while (p < path.size()) {
                // Follows the path on the value found so far: ".name" goes through getAttr and
                // "[key]" through getItem, with an all-digit key used as an integer index.
                // "[0].title" thus takes the first element and then its title.
                if (path[p] == '.') {
                    std::size_t e = path.find_first_of(".[", p + 1);
                    v = r.getAttr(v, path.substr(p + 1, e == std::string::npos ? std::string::npos : e - p - 1));
                    p = e == std::string::npos ? path.size() : e;
                } else {
                    std::size_t e = path.find(']', p);
                    if (e == std::string::npos) throw valueError("Missing ']' in format string");
                    std::string key = path.substr(p + 1, e - p - 1);
                    bool digits = !key.empty() && std::all_of(key.begin(), key.end(), [](unsigned char ch) { return std::isdigit(ch); });
                    v = r.getItem(v, digits ? Value(static_cast<std::int64_t>(std::stoll(key.substr(0, 17)))) : Value(key));
                    p = e + 1;
                }
            }
        }
        // Checked after the whole path has been followed and before the value is turned into text.
        // The conversion comes before the spec, so "{!r:>6}" with the text ab pads the four
        // characters 'ab' with quotes to six.
        requireSoftDefined(v);
        if (conversion == "r" || conversion == "a") v = Value(toRepr(v));
        else if (conversion == "s") v = Value(toStr(v));
        else if (!conversion.empty()) throw valueError("Unknown conversion specifier " + conversion);
        std::string piece = applyFormatSpec(r, v, spec);
        // In a format text with the safe mark, a value without one is escaped after it was
        // formatted. The width therefore counts the characters the reader sees: "<" with ">4" gets
        // three blanks first and only then becomes "&lt;".
        if (safe && !v.isSafe()) piece = r.escape(piece);
        out += piece;
        // Measured after each field, so a short format with many large values stops early instead
        // of building the whole text first.
        checkTextSize(out.size());
    }
    return str(std::move(out), safe);
}

// ---------------------------------------------------------------------------------------------
// methods of texts, lists and mappings

std::string pyTitle(std::string_view s) {
    // A character counts as cased when its upper or lower form differs from it. The first cased
    // one after anything uncased goes to upper case, so "they're" gives "They'Re" and "3d" gives
    // "3D". The title filter works by separators and gives "They're".
    std::string out;
    bool previousCased = false;
    for (char32_t c : text::decode(s)) {
        bool cased = text::toUpper(c) != c || text::toLower(c) != c;
        text::append(out, previousCased ? text::toLower(c) : text::toUpper(c));
        previousCased = cased;
    }
    return out;
}

bool pyIsLower(std::string_view s) {
    // At least one cased character is needed: "abc1" is lower case, while "123" and the empty text
    // are not. One upper-case character decides against it at once. pyIsUpper is the mirror image.
    bool anyCased = false;
    for (char32_t c : text::decode(s)) {
        if (text::toUpper(c) != c) anyCased = true;
        else if (text::toLower(c) != c) return false;
    }
    return anyCased;
}

bool pyIsUpper(std::string_view s) {
    bool anyCased = false;
    for (char32_t c : text::decode(s)) {
        if (text::toLower(c) != c) anyCased = true;
        else if (text::toUpper(c) != c) return false;
    }
    return anyCased;
}

std::string centerText(const std::string& s, std::int64_t width, const std::string& fill) {
    std::int64_t len = static_cast<std::int64_t>(text::length(s));
    // A text that already fills the width comes back unchanged, so negative widths need no check
    // of their own.
    if (width <= len) return s;
    std::int64_t marg = width - len;
    // The margin is counted in characters but the limit in bytes, hence the factor for a fill
    // character of several bytes. The call is made for its check; its result is not needed.
    boundedWidth(marg * static_cast<std::int64_t>(fill.size()));
    // An odd margin gives its extra character to the left when the width is odd too, otherwise to
    // the right, as Python does. "ab" in width 5 has margin 3 and gets 2 left, 1 right; "abc" in
    // width 6 also has margin 3 but gets 1 left, 2 right.
    std::int64_t left = marg / 2 + (marg & width & 1);
    std::string out;
    for (std::int64_t i = 0; i < left; ++i) out += fill;
    out += s;
    for (std::int64_t i = 0; i < marg - left; ++i) out += fill;
    return out;
}

// With left set the text stays on the left and the padding follows it; otherwise the padding goes
// in front. As in centerText, the byte size of the padding is checked before any of it is built.
std::string justify(const std::string& s, std::int64_t width, const std::string& fill, bool left) {
    std::int64_t len = static_cast<std::int64_t>(text::length(s));
    if (width <= len) return s;
    boundedWidth((width - len) * static_cast<std::int64_t>(fill.size()));
    std::string pad;
    for (std::int64_t i = 0; i < width - len; ++i) pad += fill;
    return left ? s + pad : pad + s;
}

std::string fillChar(const BoundArgs& a, std::size_t i) {
    if (!a.has(i)) return " ";
    // One character, not one byte, so "·" is accepted although it takes two bytes. The empty text
    // is refused.
    if (!a[i].isString() || text::length(a[i].asString()) != 1)
        throw typeError("The fill character must be exactly one character long");
    return a[i].asString();
}

std::int64_t findIn(const std::string& s, const std::string& sub, bool reverse) {
    std::size_t pos = reverse ? s.rfind(sub) : s.find(sub);
    if (pos == std::string::npos) return -1;
    // The search gives a byte position, but templates count in characters, so the part before the
    // hit is measured. In "éab" the "b" lies at byte 3 and the answer is 2.
    return static_cast<std::int64_t>(text::length(std::string_view(s).substr(0, pos)));
}

// Each part takes over the mark of the text it was cut from, so splitting a text with the safe
// mark does not lead to its parts being escaped later.
Value textList(const std::vector<std::string>& parts, bool safe) {
    std::vector<Value> items;
    for (const auto& p : parts) items.emplace_back(p, safe);
    return Value(makeList(std::move(items)));
}

// A tuple matches when one of its entries does, and the entries are tried in order, so a later
// entry that is no text raises only if nothing before it matched. An empty tuple never matches and
// an empty text always does. A list is refused, as in Python.
bool prefixMatch(const std::string& s, const Value& arg, bool suffix) {
    auto one = [&](const Value& v) {
        if (!v.isString()) throw typeError(std::string(suffix ? "endswith" : "startswith") + " first arg must be str or a tuple of str, not " + typeName(v));
        const std::string& p = v.asString();
        if (p.size() > s.size()) return false;
        return suffix ? s.compare(s.size() - p.size(), p.size(), p) == 0 : s.compare(0, p.size(), p) == 0;
    };
    if (arg.isList() && arg.asList()->kind == ListKind::tuple) {
        for (const auto& v : arg.asList()->items)
            if (one(v)) return true;
        return false;
    }
    return one(arg);
}

// One function serves all text methods; the callable made by lookupMethod passes the name along to
// choose the branch. Branches without parameters still call bindArgs, so that stray arguments
// raise instead of being ignored. Results keep the mark of the text they came from.
Value stringMethod(Renderer& r, const Value& self, const std::string& name, CallArgs& args) {
    const std::string& s = self.asString();
    bool safe = self.isSafe();
    // When the text has the safe mark, an argument without it is escaped before it is mixed in.
    // Replacing "x" by "<i>" in such a text therefore inserts "&lt;i&gt;" and not a tag.
    auto escArg = [&](const Value& v) { return safe && !v.isSafe() ? r.escape(toStr(v)) : toStr(v); };
    if (name == "upper") return (bindArgs(name, args, {}), str(text::upper(s), safe));
    if (name == "lower" || name == "casefold") return (bindArgs(name, args, {}), str(text::lower(s), safe));
    if (name == "title") return (bindArgs(name, args, {}), str(pyTitle(s), safe));
    if (name == "capitalize") return (bindArgs(name, args, {}), str(text::capitalize(s), safe));
    if (name == "swapcase") {
        bindArgs(name, args, {});
        std::string out;
        // A character with a different upper form is taken as lower case and raised; the others
        // are lowered, which leaves digits and signs alone.
        for (char32_t c : text::decode(s)) text::append(out, text::toUpper(c) != c ? text::toUpper(c) : text::toLower(c));
        return str(out, safe);
    }
    if (name == "strip" || name == "lstrip" || name == "rstrip") {
        auto a = bindArgs(name, args, {"chars"});
        // Each one-sided name switches off the opposite side, and "strip" matches neither
        // comparison, so both sides stay on.
        bool left = name != "rstrip", right = name != "lstrip";
        if (!a.has(0) || a[0].isNone()) return str(text::strip(s, left, right), safe);
        return str(text::stripChars(s, argText(a[0]), left, right), safe);
    }
    if (name == "split" || name == "rsplit") {
        auto a = bindArgs(name, args, {"sep", "maxsplit"});
        long long maxSplit = a.has(1) ? toIndex(a[1], "maxsplit") : -1;
        if (!a.has(0) || a[0].isNone()) {
            // The limit matters only when splitting from the right; without one the pieces are the
            // same from either end. "a b c" with limit 1 is reversed to "c b a" and split into "c"
            // and "b a"; reversing the list and then each piece gives "a b" and "c".
            if (name == "rsplit" && maxSplit >= 0) {
                // split from the right: reverse, split, reverse back
                std::u32string u = text::decode(s);
                std::reverse(u.begin(), u.end());
                auto parts = text::splitWhitespace(text::encode(u), maxSplit);
                std::reverse(parts.begin(), parts.end());
                for (auto& p : parts) {
                    std::u32string pu = text::decode(p);
                    std::reverse(pu.begin(), pu.end());
                    p = text::encode(pu);
                }
                return textList(parts, safe);
            }
            return textList(text::splitWhitespace(s, maxSplit), safe);
        }
        std::string sep = argText(a[0]);
        if (sep.empty()) throw valueError("empty separator");
        if (name == "rsplit" && maxSplit >= 0) {
            std::vector<std::string> parts;
            std::string rest = s;
            // Peels pieces off the end and puts each in front of those already taken: "a,b,c" with
            // limit 1 takes "c" and leaves "a,b". What is left becomes the first piece, so a limit
            // of 0 gives the whole text as one piece.
            while (static_cast<long long>(parts.size()) < maxSplit) {
                std::size_t hit = rest.rfind(sep);
                if (hit == std::string::npos) break;
                parts.insert(parts.begin(), rest.substr(hit + sep.size()));
                rest = rest.substr(0, hit);
            }
            parts.insert(parts.begin(), rest);
            return textList(parts, safe);
        }
        return textList(text::split(s, sep, maxSplit), safe);
    }
    if (name == "splitlines") {
        auto a = bindArgs(name, args, {"keepends"});
        return textList(text::splitLines(s, a.has(0) && truthy(a[0])), safe);
    }
    if (name == "replace") {
        auto a = bindArgs(name, args, {"old", "new", "count"}, 2);
        long long count = a.has(2) ? toIndex(a[2], "count") : -1;
        std::string out = text::replaceAll(s, escArg(a[0]), escArg(a[1]), count);
        return str(std::move(out), safe);
    }
    if (name == "startswith" || name == "endswith") {
        auto a = bindArgs(name, args, {"prefix"}, 1);
        return Value(prefixMatch(s, a[0], name == "endswith"));
    }
    if (name == "join") {
        auto a = bindArgs(name, args, {"iterable"}, 1);
        std::string out;
        bool first = true;
        for (const Value& v : itemsOf(a[0])) {
            // The text is the separator here and the argument holds the pieces. Unlike the join
            // filter, which turns its items into text, this method refuses an item that is no
            // text, as Python does.
            if (!v.isString()) throw typeError("sequence item: expected str instance, " + typeName(v) + " found");
            if (!first) out += s;
            first = false;
            out += escArg(v);
            checkTextSize(out.size());
        }
        return str(std::move(out), safe);
    }
    if (name == "format") return pythonFormat(r, self, args);
    if (name == "count") {
        auto a = bindArgs(name, args, {"sub"}, 1);
        std::string sub = argText(a[0]);
        // An empty text fits before each character and at the end, so "abc" gives 4. It also has
        // to be handled apart because the loop below would not advance with a step of 0.
        if (sub.empty()) return Value(static_cast<std::int64_t>(text::length(s) + 1));
        std::int64_t n = 0;
        // Goes on behind the hit, so overlapping hits are not counted: "aa" occurs twice in
        // "aaaa".
        for (std::size_t p = s.find(sub); p != std::string::npos; p = s.find(sub, p + sub.size())) ++n;
        return Value(n);
    }
    if (name == "find" || name == "rfind" || name == "index" || name == "rindex") {
        auto a = bindArgs(name, args, {"sub"}, 1);
        std::int64_t at = findIn(s, argText(a[0]), name[0] == 'r');
        // index and rindex differ from find and rfind in this one point: a miss raises instead of
        // giving -1.
        if (at < 0 && (name == "index" || name == "rindex")) throw valueError("substring not found");
        return Value(at);
    }
    auto allOf = [&](auto pred) {
        std::u32string u = text::decode(s);
        // all_of is true for an empty range, so the empty text has to be excluded by hand to get
        // Python's answer, false.
        return !u.empty() && std::all_of(u.begin(), u.end(), pred);
    };
    if (name == "isdigit" || name == "isdecimal" || name == "isnumeric") return (bindArgs(name, args, {}), Value(allOf(text::isDigit)));
    if (name == "isalpha") return (bindArgs(name, args, {}), Value(allOf(text::isAlpha)));
    if (name == "isalnum") return (bindArgs(name, args, {}), Value(allOf(text::isAlnum)));
    if (name == "isspace") return (bindArgs(name, args, {}), Value(allOf(text::isSpace)));
    if (name == "islower") return (bindArgs(name, args, {}), Value(pyIsLower(s)));
    if (name == "isupper") return (bindArgs(name, args, {}), Value(pyIsUpper(s)));
    if (name == "center" || name == "ljust" || name == "rjust") {
        auto a = bindArgs(name, args, {"width", "fillchar"}, 1);
        std::int64_t width = toIndex(a[0], "width");
        std::string fill = fillChar(a, 1);
        if (name == "center") return str(centerText(s, width, fill), safe);
        return str(justify(s, width, fill, name == "ljust"), safe);
    }
    if (name == "zfill") {
        auto a = bindArgs(name, args, {"width"}, 1);
        std::int64_t width = toIndex(a[0], "width");
        std::int64_t len = static_cast<std::int64_t>(text::length(s));
        if (width <= len) return self;
        std::size_t n = boundedWidth(width - len);
        std::string body = s;
        std::string sign;
        // The sign stays in front of the zeros: "-42" in width 5 is three characters long, so two
        // zeros are added after the minus, giving "-0042". The width was compared with the sign
        // included.
        if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
            sign = body.substr(0, 1);
            body.erase(0, 1);
        }
        return str(sign + std::string(n, '0') + body, safe);
    }
    if (name == "partition" || name == "rpartition") {
        auto a = bindArgs(name, args, {"sep"}, 1);
        std::string sep = argText(a[0]);
        if (sep.empty()) throw valueError("empty separator");
        std::size_t hit = name == "partition" ? s.find(sep) : s.rfind(sep);
        std::vector<Value> parts;
        // Three parts come back even without a hit, so a template can always unpack the result.
        // The whole text then goes first for partition and last for rpartition, the side where the
        // rest of the text would be.
        if (hit == std::string::npos) {
            if (name == "partition") parts = {Value(s, safe), Value("", safe), Value("", safe)};
            else parts = {Value("", safe), Value("", safe), Value(s, safe)};
        } else {
            parts = {Value(s.substr(0, hit), safe), Value(sep, safe), Value(s.substr(hit + sep.size()), safe)};
        }
        return Value(makeList(std::move(parts), ListKind::tuple));
    }
    throw runtimeError("unknown method " + name);
}

Value listMethod(Renderer&, const Value& self, const std::string& name, CallArgs& args) {
    // A reference to the list's own data, not a copy: append, sort order changes by reverse and
    // the like are seen through all values that hold this list. Methods that only change the list
    // return none, as in Python. Tuples reach this function for index and count alone, see
    // kTupleMethods.
    ListData& l = *self.asList();
    if (name == "index" || name == "count") {
        auto a = bindArgs(name, args, {"value"}, 1);
        std::int64_t n = 0;
        // One loop for two methods: index leaves at the first equal element, count goes through to
        // the end. Only index treats the end of the loop as an error.
        for (std::size_t i = 0; i < l.items.size(); ++i) {
            if (equals(l.items[i], a[0])) {
                if (name == "index") return Value(static_cast<std::int64_t>(i));
                ++n;
            }
        }
        if (name == "index") throw valueError(toRepr(a[0]) + " is not in list");
        return Value(n);
    }
    if (name == "append") {
        auto a = bindArgs(name, args, {"object"}, 1);
        checkItemCount(l.items.size() + 1);
        l.items.push_back(a[0]);
        return Value();
    }
    if (name == "extend") {
        auto a = bindArgs(name, args, {"iterable"}, 1);
        // The new items are collected before the list is touched, so extending a list by itself
        // doubles it once instead of reading from a vector that is growing.
        std::vector<Value> more = itemsOf(a[0]);
        checkItemCount(l.items.size() + more.size());
        l.items.insert(l.items.end(), more.begin(), more.end());
        return Value();
    }
    if (name == "insert") {
        auto a = bindArgs(name, args, {"index", "object"}, 2);
        std::int64_t n = static_cast<std::int64_t>(l.items.size());
        std::int64_t i = toIndex(a[0], "index");
        // Out-of-range positions are moved to the nearest end and do not raise. In a list of 3, -1
        // inserts at 2, -10 at 0 and 10 at 3.
        if (i < 0) i = std::max<std::int64_t>(0, i + n);
        if (i > n) i = n;
        checkItemCount(l.items.size() + 1);
        l.items.insert(l.items.begin() + i, a[1]);
        return Value();
    }
    if (name == "pop") {
        auto a = bindArgs(name, args, {"index"});
        if (l.items.empty()) throw runtimeError("IndexError: pop from empty list");
        std::int64_t n = static_cast<std::int64_t>(l.items.size());
        std::int64_t i = a.has(0) ? toIndex(a[0], "index") : n - 1;
        // Negative indexes count from the end, but unlike insert nothing is clamped: in a list of
        // 3, -1 removes the last element, while -4 becomes -1 here and raises.
        if (i < 0) i += n;
        if (i < 0 || i >= n) throw runtimeError("IndexError: pop index out of range");
        // The value has to be copied out first, because erase moves the later elements down over
        // its place.
        Value v = l.items[static_cast<std::size_t>(i)];
        l.items.erase(l.items.begin() + i);
        return v;
    }
    if (name == "remove") {
        auto a = bindArgs(name, args, {"value"}, 1);
        for (std::size_t i = 0; i < l.items.size(); ++i)
            if (equals(l.items[i], a[0])) {
                l.items.erase(l.items.begin() + static_cast<std::ptrdiff_t>(i));
                return Value();
            }
        throw valueError("list.remove(x): x not in list");
    }
    if (name == "reverse") {
        bindArgs(name, args, {});
        std::reverse(l.items.begin(), l.items.end());
        return Value();
    }
    if (name == "copy") {
        bindArgs(name, args, {});
        // A shallow copy: the new list can be changed on its own, but lists and mappings inside it
        // are still shared with the old one.
        return Value(makeList(l.items));
    }
    if (name == "clear") {
        bindArgs(name, args, {});
        l.items.clear();
        return Value();
    }
    throw runtimeError("unknown method " + name);
}

Value mapMethod(Renderer&, const Value& self, const std::string& name, CallArgs& args) {
    // Like the list methods, these work on the shared data of the mapping itself and not on a
    // copy.
    MapData& m = *self.asMap();
    if (name == "items" || name == "keys" || name == "values") {
        bindArgs(name, args, {});
        std::vector<Value> items;
        // The cost is charged before the copying starts. The result is a snapshot in a list of its
        // own, so a template may change the mapping while it loops over the keys.
        chargeSteps(m.entries.size());
        for (const auto& [k, v] : m.entries) {
            if (name == "keys") items.push_back(k);
            else if (name == "values") items.push_back(v);
            else items.emplace_back(makeList({k, v}, ListKind::tuple));
        }
        // The kind sets these lists apart from ordinary ones: lookupMethod offers no methods for
        // them, the sequence test says no and tojson refuses them, as with Python's dict views.
        ListKind kind = name == "keys" ? ListKind::dictKeys : name == "values" ? ListKind::dictValues : ListKind::dictItems;
        return Value(makeList(std::move(items), kind));
    }
    if (name == "get") {
        auto a = bindArgs(name, args, {"key", "default"}, 1);
        // The pointer leads into the mapping's entries, so it is used at once and not kept across
        // a change. The same holds for pop and setdefault, where pop copies the value before it
        // erases the entry.
        if (const Value* v = m.find(a[0])) return *v;
        return a.has(1) ? a[1] : Value();
    }
    if (name == "pop") {
        auto a = bindArgs(name, args, {"key", "default"}, 1);
        if (const Value* v = m.find(a[0])) {
            Value out = *v;
            m.erase(a[0]);
            return out;
        }
        if (a.has(1)) return a[1];
        throw runtimeError("KeyError: " + toRepr(a[0]));
    }
    if (name == "setdefault") {
        auto a = bindArgs(name, args, {"key", "default"}, 1);
        // A key that is present keeps its value, even when that value is none. Only a missing key
        // stores the default and returns it.
        if (const Value* v = m.find(a[0])) return *v;
        m.set(a[0], a.has(1) ? a[1] : Value());
        return a.has(1) ? a[1] : Value();
    }
    if (name == "update") {
        if (args.positional.size() > 1) throw typeError("update expected at most 1 argument");
        // The positional argument is applied before the named ones, so a named one wins for the
        // same key. Pairs are stored one at a time; if a later pair has the wrong length, those
        // before it are already in the mapping.
        if (!args.positional.empty()) {
            const Value& other = args.positional[0];
            if (other.isMap()) {
                for (const auto& [k, v] : other.asMap()->entries) m.set(k, v);
            } else {
                for (const Value& pair : itemsOf(other)) {
                    std::vector<Value> kv = itemsOf(pair);
                    if (kv.size() != 2) throw valueError("dictionary update sequence element has wrong length");
                    m.set(kv[0], kv[1]);
                }
            }
        }
        for (const auto& [k, v] : args.named) m.set(Value(k), v);
        return Value();
    }
    if (name == "copy") {
        bindArgs(name, args, {});
        MapPtr copy = makeMap();
        for (const auto& [k, v] : m.entries) copy->set(k, v);
        return Value(copy);
    }
    if (name == "clear") {
        bindArgs(name, args, {});
        m.clearRefs();
        return Value();
    }
    throw runtimeError("unknown method " + name);
}

// These sets decide which methods exist: lookupMethod asks them before it hands out a callable. A
// new method needs both a name here and a branch in the function behind it. With the name alone,
// the call ends in "unknown method"; with the branch alone, it is never reached.
const std::set<std::string> kStringMethods = {
    "upper", "lower", "casefold", "title", "capitalize", "swapcase", "strip", "lstrip", "rstrip", "split",
    "rsplit", "splitlines", "replace", "startswith", "endswith", "join", "format", "count", "find", "rfind",
    "index", "rindex", "isdigit", "isdecimal", "isnumeric", "isalpha", "isalnum", "isspace", "islower",
    "isupper", "center", "ljust", "rjust", "zfill", "partition", "rpartition"};
const std::set<std::string> kListMethods = {"index", "count", "append", "extend", "insert", "pop",
                                            "remove", "reverse", "copy", "clear"};
// The two methods that do not change anything. This set is what keeps listMethod, shared with
// lists, from altering a tuple.
const std::set<std::string> kTupleMethods = {"index", "count"};
const std::set<std::string> kMapMethods = {"items", "keys", "values", "get", "pop", "setdefault", "update", "copy", "clear"};

// ---------------------------------------------------------------------------------------------
// globals

Value globalRange(Renderer&, const Value&, const std::string&, CallArgs& args) {
    if (!args.named.empty()) throw typeError("range() takes no keyword arguments");
    auto& p = args.positional;
    if (p.empty() || p.size() > 3) throw typeError("range expected at most 3 arguments, got " + std::to_string(p.size()));
    for (const auto& v : p) {
        requireDefined(v);
        if (!v.isIntegral()) throw typeError("'" + typeName(v) + "' object cannot be interpreted as an integer");
    }
    // Only the bounds are stored, so even a very long range costs nothing until it is walked. A
    // single argument is the stop value; start and step then keep the defaults of Range. Negative
    // steps are accepted, a step of 0 is not since it would never arrive.
    Range r;
    if (p.size() == 1) {
        r.stop = p[0].integral();
    } else {
        r.start = p[0].integral();
        r.stop = p[1].integral();
        if (p.size() == 3) r.step = p[2].integral();
    }
    if (r.step == 0) throw valueError("range() arg 3 must not be zero");
    return Value(r);
}

Value globalList(Renderer&, const Value&, const std::string&, CallArgs& args) {
    auto a = bindArgs("list", args, {"iterable"});
    // A call without an argument gives a fresh empty list. With one, the elements go into a new
    // list, so appending to the result leaves the source unchanged.
    if (!a.has(0)) return Value(makeList());
    if (!isIterable(a[0])) throw typeError("'" + typeName(a[0]) + "' object is not iterable");
    return Value(makeList(iterate(a[0])));
}

Value globalNamespace(Renderer&, const Value&, const std::string&, CallArgs& args) {
    // Takes its first values as dict() does, from a mapping or from pairs, and then from named
    // arguments, which win for the same name. The attributes live in the shared namespace object,
    // so an assignment to ns.x inside a loop is still there after it.
    NamespacePtr ns = makeNamespace();
    if (args.positional.size() > 1) throw typeError("dict expected at most 1 argument, got " + std::to_string(args.positional.size()));
    if (!args.positional.empty()) {
        const Value& init = args.positional[0];
        if (init.isMap()) {
            for (const auto& [k, v] : init.asMap()->entries) ns->attrs.set(k, v);
        } else {
            for (const Value& pair : itemsOf(init)) {
                std::vector<Value> kv = itemsOf(pair);
                if (kv.size() != 2) throw valueError("dictionary update sequence element has wrong length");
                ns->attrs.set(kv[0], kv[1]);
            }
        }
    }
    for (const auto& [k, v] : args.named) ns->attrs.set(Value(k), v);
    return Value(ns);
}

Value globalPrint(Renderer& r, const Value&, const std::string&, CallArgs& args) {
    // Unlike Python's print, nothing is added at the end unless "end" is given. A none for "sep"
    // means the default blank. "file" and "flush" are accepted without effect, so that calls
    // written for Python do not fail.
    std::string sep = " ", end;
    for (const auto& [k, v] : args.named) {
        if (k == "sep") sep = v.isNone() ? " " : toStr(v);
        else if (k == "end") end = v.isNone() ? "" : toStr(v);
        else if (k != "file" && k != "flush") throw typeError("'" + k + "' is an invalid keyword argument for print()");
    }
    std::string line;
    for (std::size_t i = 0; i < args.positional.size(); ++i) {
        if (i) line += sep;
        line += toStr(args.positional[i]);
    }
    r.print(line + end);
    return Value();
}

// ---------------------------------------------------------------------------------------------
// filters

using Filter = Value (*)(Renderer&, const Value&, CallArgs&);

Value fAbs(Renderer&, const Value& v, CallArgs& args) {
    bindArgs("abs", args, {});
    requireDefined(v);
    if (v.isIntegral()) {
        // The smallest 64-bit integer has no positive counterpart, and llabs would be undefined
        // for it, so it is turned away first.
        if (v.integral() == std::numeric_limits<std::int64_t>::min()) throw runtimeError("integer overflow");
        return Value(static_cast<std::int64_t>(std::llabs(v.integral())));
    }
    if (v.isReal()) return Value(std::fabs(v.asReal()));
    throw typeError("bad operand type for abs(): '" + typeName(v) + "'");
}

Value fAttr(Renderer& r, const Value& v, CallArgs& args) {
    auto a = bindArgs("attr", args, {"name"}, 1);
    std::string name = toStr(a[0]);
    requireDefined(v);
    // On a mapping this filter finds methods only, never keys: for a mapping with the key "x",
    // attr("x") is undefined while attr("items") gives the method. Use of a key has to go through
    // the ordinary item access.
    if (v.isMap()) {
        Value m;
        if (lookupMethod(v, name, m)) return m;
        return r.makeUndefined("'dict object' has no attribute '" + name + "'");
    }
    return r.getAttr(v, name);
}

Value fBatch(Renderer&, const Value& v, CallArgs& args) {
    auto a = bindArgs("batch", args, {"linecount", "fill_with"}, 1);
    std::int64_t count = toIndex(a[0], "linecount");
    std::vector<Value> out, tmp;
    for (const Value& item : itemsOf(v)) {
        // A full row is closed when the next item arrives and not when it fills up, so the last
        // row is always still in tmp after the loop and can be filled up there. Five items in rows
        // of 2 with filler 0 give [1, 2], [3, 4] and [5, 0].
        if (static_cast<std::int64_t>(tmp.size()) == count) {
            out.emplace_back(makeList(std::move(tmp)));
            // After the move tmp is in an unspecified state; clear makes it a usable empty vector
            // again.
            tmp.clear();
        }
        tmp.push_back(item);
    }
    if (!tmp.empty()) {
        if (a.has(1) && !a[1].isNone() && static_cast<std::int64_t>(tmp.size()) < count) {
            // The row length comes from the template, so it is checked before the filler is
            // repeated that often.
            checkItemCount(static_cast<std::size_t>(count));
            while (static_cast<std::int64_t>(tmp.size()) < count) tmp.push_back(a[1]);
        }
        out.emplace_back(makeList(std::move(tmp)));
    }
    return Value(makeList(std::move(out)));
}

Value fCapitalize(Renderer&, const Value& v, CallArgs& args) {
    bindArgs("capitalize", args, {});
    Value s = softStr(v);
    return str(text::capitalize(s.asString()), s.isSafe());
}

Value fCenter(Renderer&, const Value& v, CallArgs& args) {
    auto a = bindArgs("center", args, {"width"});
    Value s = softStr(v);
    std::int64_t width = a.has(0) ? toIndex(a[0], "width") : 80;
    return str(centerText(s.asString(), width, " "), s.isSafe());
}

Value fDefault(Renderer&, const Value& v, CallArgs& args) {
    auto a = bindArgs("default", args, {"default_value", "boolean"});
    Value fallback = a.has(0) ? a[0] : Value("");
    // Undefined is replaced in either mode; other values that count as false are replaced only
    // with the second argument true. 0 with default(5) stays 0, and with default(5, true) becomes
    // 5.
    if (v.isUndefined()) return fallback;
    if (a.has(1) && truthy(a[1]) && !truthy(v)) return fallback;
    return v;
}

Value fDictsort(Renderer& r, const Value& v, CallArgs& args) {
    auto a = bindArgs("dictsort", args, {"case_sensitive", "by", "reverse"});
    requireDefined(v);
    if (!v.isMap()) throw typeError("'" + typeName(v) + "' object has no attribute 'items'");
    bool caseSensitive = a.has(0) && truthy(a[0]);
    std::string by = a.has(1) ? toStr(a[1]) : "key";
    if (by != "key" && by != "value") throw runtimeError("FilterArgumentError: You can only sort by either 'key' or 'value'");
    std::vector<std::pair<Value, Value>> keyed;
    for (const auto& [k, val] : v.asMap()->entries) {
        Value key = by == "key" ? k : val;
        // The lowered key is for the order alone, and the pair beside it holds key and value as
        // they are in the mapping. Keys that differ only in case keep the mapping's order, because
        // the sort is stable.
        keyed.emplace_back(caseSensitive ? key : lowerIfText(key), Value(makeList({k, val}, ListKind::tuple)));
    }
    (void)r;
    stableSort(keyed, a.has(2) && truthy(a[2]));
    std::vector<Value> out;
    for (auto& [k, item] : keyed) out.push_back(std::move(item));
    return Value(makeList(std::move(out)));
}

Value fEscape(Renderer&, const Value& v, CallArgs& args) {
    bindArgs("escape", args, {});
    // Text that already has the mark goes through unchanged, so escaping twice does no harm.
    // forceescape leaves out this test, and a marked "&amp;" becomes "&amp;amp;" there.
    if (v.isSafe()) return v;
    return str(htmlEscape(toStr(v)), true);
}

Value fForceescape(Renderer&, const Value& v, CallArgs& args) {
    bindArgs("forceescape", args, {});
    return str(htmlEscape(toStr(v)), true);
}

// Python's float() of a text; false when it does not read as one.
bool parsePyFloat(const std::string& s, double& out) {
    std::string t = text::strip(s, true, true);
    std::string clean;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '_') {
            // An underscore has to stand between two digits, as in Python: "1_000" reads as 1000,
            // while "_1", "1_" and "1__0" are refused. Accepted underscores are dropped before the
            // number is read.
            if (i == 0 || i + 1 >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i - 1])) ||
                !std::isdigit(static_cast<unsigned char>(t[i + 1])))
                return false;
            continue;
        }
        clean.push_back(t[i]);
    }
    std::string low = text::lower(clean);
    std::string unsignedPart = low;
    bool negative = false;
    if (!unsignedPart.empty() && (unsignedPart[0] == '+' || unsignedPart[0] == '-')) {
        negative = unsignedPart[0] == '-';
        unsignedPart.erase(0, 1);
    }
    if (unsignedPart == "inf" || unsignedPart == "infinity") {
        out = negative ? -INFINITY : INFINITY;
        return true;
    }
    if (unsignedPart == "nan") {
        out = NAN;
        return true;
    }
    if (unsignedPart.empty()) return false;
    // Checks the form before anything is converted, so parseReal gets a plain decimal number. The
    // flag digit is cleared at the 'e' because the exponent needs digits of its own: "1e" and "."
    // are refused, "1.", ".5" and "1.5e-3" are accepted.
    bool digit = false, dot = false, exp = false;
    for (std::size_t i = 0; i < unsignedPart.size(); ++i) {
        char c = unsignedPart[i];
        if (std::isdigit(static_cast<unsigned char>(c))) digit = true;
        else if (c == '.' && !dot && !exp) dot = true;
        else if (c == 'e' && digit && !exp) {
            exp = true;
            digit = false;
            if (i + 1 < unsignedPart.size() && (unsignedPart[i + 1] == '+' || unsignedPart[i + 1] == '-')) ++i;
        } else return false;
    }
    if (!digit) return false;
    return text::parseReal(clean, out);
}

// Python's int(text, base); false when it does not read.
bool parsePyInt(const std::string& s, int base, std::int64_t& out, bool& overflow) {
    // There are three outcomes: false for a text that is no integer, true with overflow set for a
    // good integer that does not fit, and true with the number in out. In the second case out is
    // not written, so callers have to look at overflow first.
    overflow = false;
    std::string t = text::strip(s, true, true);
    bool negative = false;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    auto hasPrefix = [&](char p) {
        return i + 1 < t.size() && t[i] == '0' && std::tolower(static_cast<unsigned char>(t[i + 1])) == p;
    };
    if (base == 0) {
        // Base 0 takes the base from the prefix, so "0x1f" reads as 31 and "0b101" as 5. With a
        // fixed base of 16, 8 or 2 the matching prefix is allowed but not needed.
        if (hasPrefix('x')) base = 16, i += 2;
        else if (hasPrefix('o')) base = 8, i += 2;
        else if (hasPrefix('b')) base = 2, i += 2;
        else {
            base = 10;
            // a decimal literal may not have leading zeros unless it is all zeros
            std::size_t j = i;
            while (j < t.size() && (t[j] == '0' || t[j] == '_')) ++j;
            if (j > i && j < t.size()) return false;
        }
    } else if ((base == 16 && hasPrefix('x')) || (base == 8 && hasPrefix('o')) || (base == 2 && hasPrefix('b'))) {
        i += 2;
    }
    if (base < 2 || base > 36) return false;
    // Lets one underscore follow the prefix, as in "0x_ff". The loop below would refuse it, since
    // there an underscore needs a digit before it.
    if (i < t.size() && t[i] == '_' && i >= 2 && std::isalpha(static_cast<unsigned char>(t[i - 1]))) ++i;
    if (i >= t.size()) return false;
    unsigned __int128 v = 0;
    bool any = false;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c == '_') {
            if (!any || i + 1 >= t.size() || t[i + 1] == '_') return false;
            continue;
        }
        int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : std::isalpha(static_cast<unsigned char>(c)) ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                                                              : 99;
        if (d >= base) return false;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        // The bound is 2 to the power of 63, one above the largest positive value, because that
        // much is still allowed with a minus. The flag stays set once raised, so it does not
        // matter what v holds after more digits, and the loop goes on to find characters that are
        // no digits.
        if (v > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()) + 1) overflow = true;
        any = true;
    }
    if (!any) return false;
    // Here the sign decides the last case: 9223372036854775808 does not fit, but with a minus in
    // front it is the smallest 64-bit integer. The negation is done in 128 bits so that it cannot
    // overflow.
    if (overflow || (!negative && v > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()))) {
        overflow = true;
        return true;
    }
    out = negative ? static_cast<std::int64_t>(-static_cast<__int128>(v)) : static_cast<std::int64_t>(v);
    return true;
}

std::int64_t realToInt(double d) {
    if (std::isnan(d)) throw valueError("cannot convert float NaN to integer");
    if (std::isinf(d)) throw runtimeError("OverflowError: cannot convert float infinity to integer");
    double t = std::trunc(d);
    // Cuts toward zero, so -2.7 gives -2. The bounds are plus and minus 2 to the power of 63; the
    // upper one is excluded and the lower one allowed, as in the integer type. Without the test
    // the cast would be undefined for larger values.
    if (t >= 9.2233720368547758e18 || t < -9.2233720368547758e18) throw runtimeError("integer overflow");
    return static_cast<std::int64_t>(t);
}

Value fFloat(Renderer&, const Value& v, CallArgs& args) {
    auto a = bindArgs("float", args, {"default"});
    // The default stands in for what cannot be read, so "abc" gives 0.0 and not an error. A number
    // never uses it.
    Value fallback = a.has(0) ? a[0] : Value(0.0);
    requireSoftDefined(v);
    if (v.isNumber()) return Value(v.number());
    double d;
    if (v.isString() && parsePyFloat(v.asString(), d)) return Value(d);
    return fallback;
}

Value fInt(Renderer&, const Value& v, CallArgs& args) {
    auto a = bindArgs("int", args, {"default", "base"});
    Value fallback = a.has(0) ? a[0] : Value(0);
    int base = a.has(1) ? static_cast<int>(toIndex(a[1], "base")) : 10;
    requireSoftDefined(v);
    if (v.isIntegral()) return Value(v.integral());
    if (v.isReal()) return Value(realToInt(v.asReal()));
    if (v.isString()) {
        std::int64_t n;
        bool overflow;
        // The text is tried as an integer first and as a real second, so large integers keep all
        // their digits. "3.7" stops at the point, is read as 3.7 and cut to 3. A text that is too
        // large raises instead of giving the default, and so does "inf", while "nan" gives the
        // default.
        if (parsePyInt(v.asString(), base, n, overflow)) {
            if (overflow) throw runtimeError("integer overflow");
            return Value(n);
        }
        double d;
        if (parsePyFloat(v.asString(), d)) {
            if (std::isnan(d)) return fallback;
            return Value(realToInt(d));
        }
    }
    return fallback;
}

Value fFilesizeformat(Renderer&, const Value& v, CallArgs& args) {
    auto a = bindArgs("filesizeformat", args, {"binary"});
    bool binary = a.has(0) && truthy(a[0]);
    double bytes;
    if (v.isNumber()) bytes = v.number();
    else if (v.isString() && parsePyFloat(v.asString(), bytes)) {
    } else {
        throw valueError("could not convert " + typeName(v) + " to float: " + toRepr(v));
    }
    double base = binary ? 1024 : 1000;
    static const char* const dec[] = {"kB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    static const char* const bin[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"};
    // Exactly one byte has the singular; the other amounts below the base are written as whole
    // bytes, with any fraction cut off.
    if (bytes == 1) return Value("1 Byte");
    if (bytes < base) return Value(std::to_string(realToInt(bytes)) + " Bytes");
    double unit = base;
    for (int i = 0; i < 8; ++i) {
        unit = std::pow(base, i + 2);
        // unit is one power above the name in the tables, hence the factor base in the result. For
        // 1500000 the power 1000000 is not above it, 1000000000 is, and 1000 * 1500000 /
        // 1000000000 gives "1.5 MB". The last name takes everything that is larger still.
        if (bytes < unit || i == 7) {
            return Value(text::formatFloat(base * bytes / unit, "", 0, 1, 'f') + " " + (binary ? bin[i] : dec[i]));
        }
    }
    return Value();
}

Value fFirst(Renderer& r, const Value& v, CallArgs& args) {
    bindArgs("first", args, {});
    std::vector<Value> items = itemsOf(v);
    // An empty sequence gives an undefined value that carries this reason, and no error, so a
    // following default filter can still supply something. last, random, min and max do the same.
    if (items.empty()) return r.makeUndefined("No first item, sequence was empty.");
    return items.front();
}

Value fLast(Renderer& r, const Value& v, CallArgs& args) {
    bindArgs("last", args, {});
    std::vector<Value> items = itemsOf(v);
    if (items.empty()) return r.makeUndefined("No last item, sequence was empty.");
    return items.back();
}

Value fFormat(Renderer& r, const Value& v, CallArgs& args) {
    // This filter follows the % style, "%s" or "%(name)s", unlike the format method with its
    // braces. The two ways to pass arguments become a tuple or a mapping, and one format cannot
    // take both.
    if (!args.positional.empty() && !args.named.empty())
        throw runtimeError("FilterArgumentError: can't handle positional and keyword arguments at the same time");
    Value s = softStr(v);
    if (!args.named.empty()) {
        MapPtr m = makeMap();
        for (const auto& [k, val] : args.named) m->set(Value(k), val);
        return r.percentFormat(s, Value(m));
    }
    return r.percentFormat(s, Value(makeList(args.positional, ListKind::tuple)));
}

Value fGroupby(Renderer& r, const Value& v, CallArgs& args) {
    auto a = bindArgs("groupby", args, {"attribute", "default", "case_sensitive"}, 1);
    bool caseSensitive = a.has(2) && truthy(a[2]);
    // Points into the bound arguments, which live until the function returns. A none given as
    // default counts as no default.
    const Value* fallback = a.has(1) && !a[1].isNone() ? &a.values[1] : nullptr;
    std::vector<std::pair<Value, Value>> keyed;
    for (const Value& item : itemsOf(v)) {
        Value key = attributeOf(r, item, a[0], fallback);
        keyed.emplace_back(caseSensitive ? key : lowerIfText(key), item);
    }
    // Groups are runs of equal neighbours, so sorting by the same key has to come first. The sort
    // is stable, so members keep their input order inside a group.
    stableSort(keyed, false);
    std::vector<Value> groups;
    std::size_t i = 0;
    while (i < keyed.size()) {
        std::size_t j = i;
        std::vector<Value> members;
        while (j < keyed.size() && equals(keyed[j].first, keyed[i].first)) members.push_back(keyed[j++].second);
        // Without case sensitivity the key is in lower case, so the name of the group is read
        // again from its first member: "Rome" and "rome" form one group named "Rome". This has to
        // happen before the members are moved into their list on the next line.
        Value grouper = caseSensitive ? keyed[i].first : attributeOf(r, members.front(), a[0], fallback);
        ListPtr group = makeList({grouper, Value(makeList(std::move(members)))}, ListKind::tuple);
        group->grouped = true;
        groups.emplace_back(group);
        i = j;
    }
    return Value(makeList(std::move(groups)));
}

Value fIndent(Renderer&, const Value& v, CallArgs& args) {
    auto a = bindArgs("indent", args, {"width", "first", "blank"});
    Value s = softStr(v);
    std::string indention;
    if (a.has(0) && a[0].isString()) indention = a[0].asString();
    else indention = std::string(boundedWidth(a.has(0) ? toIndex(a[0], "width") : 4), ' ');
    bool first = a.has(1) && truthy(a[1]);
    bool blank = a.has(2) && truthy(a[2]);
    std::vector<std::string> lines = text::splitLines(s.asString() + "\n");
    std::string rv;
    if (blank) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // With blank set, each line after the first is indented, empty ones included. The
            // branch below leaves empty lines empty: "a", "" and "b" with width 2 give "a", "" and
            // "  b". The first line is left alone in both and is handled by the argument first.
            if (i) rv += "\n" + indention;
            rv += lines[i];
            checkTextSize(rv.size());
        }
    } else {
        rv = lines.empty() ? std::string() : lines.front();
        if (lines.size() > 1) {
            rv += "\n";
            for (std::size_t i = 1; i < lines.size(); ++i) {
                if (i > 1) rv += "\n";
                if (!lines[i].empty()) rv += indention;
                rv += lines[i];
                checkTextSize(rv.size());
            }
        }
    }
    if (first) rv = indention + rv;
    return str(std::move(rv), s.isSafe());
}

Value fItems(Renderer&, const Value& v, CallArgs& args) {
    bindArgs("items", args, {});
    if (v.isUndefined()) {
        requireSoftDefined(v);
        return Value(makeList());
    }
    if (!v.isMap()) throw typeError("Can only get item pairs from a mapping.");
    std::vector<Value> items;
    for (const auto& [k, val] : v.asMap()->entries) items.emplace_back(makeList({k, val}, ListKind::tuple));
    return Value(makeList(std::move(items)));
}

Value fJoin(Renderer& r, const Value& v, CallArgs& args) {
    auto a = bindArgs("join", args, {"d", "attribute"});
    Value sep = a.has(0) ? a[0] : Value("");
    std::vector<Value> items = itemsOf(v);
    if (a.has(1) && !a[1].isNone())
        for (auto& item : items) item = attributeOf(r, item, a[1]);
    bool markup = false;
    // With autoescaping on, one piece or a separator with the safe mark makes the whole result
    // marked, and then the pieces without it have to be escaped here. A marked "<b>" joined with a
    // plain "<i>" gives "<b>&lt;i&gt;". If none has the mark, the pieces are joined as they are
    // and the result stays unmarked.
    if (r.autoescape()) {
        markup = sep.isSafe();
        for (const auto& item : items) markup = markup || item.isSafe();
    }
    std::string out;
    std::string sepText = markup && !sep.isSafe() ? r.escape(toStr(sep)) : toStr(sep);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += sepText;
        out += markup && !items[i].isSafe() ? r.escape(toStr(items[i])) : toStr(items[i]);
        checkTextSize(out.size());
    }
    return str(std::move(out), markup);
}

Value fLength(Renderer&, const Value& v, CallArgs& args) {
    bindArgs("length", args, {});
    return Value(lengthOf(v));
}

Value fList(Renderer&, const Value& v, CallArgs& args) {
    bindArgs("list", args, {});
    return Value(makeList(itemsOf(v)));
}

Value fLower(Renderer&, const Value& v, CallArgs& args) {
    bindArgs("lower", args, {});
    Value s = softStr(v);
    return str(text::lower(s.asString()), s.isSafe());
}

Value fUpper(Renderer&, const Value& v, CallArgs& args) {
    bindArgs("upper", args, {});
    Value s = softStr(v);
    return str(text::upper(s.asString()), s.isSafe());
}

Value fMap(Renderer& r, const Value& v, CallArgs& args) {
    std::vector<Value> out;
    // An empty input gives an empty list before the arguments are looked at, so a wrong argument
    // goes unnoticed in that case.
    if (!truthy(v)) return Value(makeList());
    std::vector<Value> items = itemsOf(v);
    // Without a positional argument this reads an attribute from each item, with attribute and
    // default as the names allowed. Otherwise the first positional argument names a filter and the
    // rest are passed on to it: map("replace", "a", "b") calls replace with "a" and "b" for each
    // item.
    if (args.positional.empty()) {
        Value attribute, fallback;
        bool hasAttribute = false, hasDefault = false;
        for (const auto& [k, val] : args.named) {
            if (k == "attribute") attribute = val, hasAttribute = true;
            else if (k == "default") fallback = val, hasDefault = true;
            else throw runtimeError("FilterArgumentError: Unexpected keyword argument '" + k + "'");
        }
        if (!hasAttribute) throw runtimeError("FilterArgumentError: map requires a filter argument");
        for (const auto& item : items)
            out.push_back(attributeOf(r, item, attribute, hasDefault && !fallback.isNone() ? &fallback : nullptr));
        return Value(makeList(std::move(out)));
    }
    std::string name = toStr(args.positional[0]);
    for (const auto& item : items) {
        // Built anew for each item, because applyFilter takes the arguments by a reference it
        // could change.
        CallArgs rest;
        rest.positional.assign(args.positional.begin() + 1, args.positional.end());
        rest.named = args.named;
        out.push_back(r.applyFilter(name, item, rest));
    }
    return Value(makeList(std::move(out)));
}

Value minMax(Renderer& r, const Value& v, CallArgs& args, bool max, const char* name) {
    auto a = bindArgs(name, args, {"case_sensitive", "attribute"});
    bool caseSensitive = a.has(0) && truthy(a[0]);
    Value attribute = a.has(1) ? a[1] : Value();
    std::vector<Value> items = itemsOf(v);
    if (items.empty()) return r.makeUndefined("No aggregated item, sequence was empty.");
    // Remembers the position and not just the key, since the answer is the item itself and not its
    // lowered text or its attribute. The comparison is strict, so among equals the first wins: max
    // of "b" and "B" without case sensitivity is "b".
    std::size_t best = 0;
    Value bestKey = sortKey(r, items[0], attribute, caseSensitive, false);
    for (std::size_t i = 1; i < items.size(); ++i) {
        Value key = sortKey(r, items[i], attribute, caseSensitive, false);
        int c = compare(key, bestKey);
        if (max ? c > 0 : c < 0) {
            best = i;
            bestKey = key;
        }
    }
    return items[best];
}

Value fMax(Renderer& r, const Value& v, CallArgs& args) { return minMax(r, v, args, true, "max"); }
Value fMin(Renderer& r, const Value& v, CallArgs& args) { return minMax(r, v, args, false, "min"); }

std::string prettyRepr(const Value& v, int depth) {
    if (v.isMap()) {
        std::vector<std::pair<Value, Value>> entries = v.asMap()->entries;
        // Sorts a copy, so the mapping keeps its order. Keys without a common order make compare
        // throw; they are then ordered by the name of their type, so that printing for debugging
        // does not fail over mixed keys.
        std::stable_sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) {
            try {
                return compare(x.first, y.first) < 0;
            } catch (const TemplateRuntimeError&) {
                return typeName(x.first) < typeName(y.first);
            }
        });
        std::string out = "{";
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i) out += ", ";
            out += prettyRepr(entries[i].first, depth + 1) + ": " + prettyRepr(entries[i].second, depth + 1);
        }
        return out + "}";
    }
    if (v.isList() && (v.asList()->kind == ListKind::list || v.asList()->kind == ListKind::tuple)) {
        const auto& items = v.asList()->items;
        bool tuple = v.asList()->kind == ListKind::tuple;
        std::string out = tuple ? "(" : "[";
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) out += ", ";
            out += prettyRepr(items[i], depth + 1);
        }
        // A tuple with one element needs the comma to be told from a bracketed value: "(1,)".
        if (tuple && items.size() == 1) out += ",";
        return out + (tuple ? ")" : "]");
    }
    return toRepr(v, depth);
}

// Python's pprint layout (width 80): a container whose one-line form does not fit is written
// one element per line, indented under its opening bracket.
void prettyFormat(const Value& v, std::string& out, int indent, int allowance, int depth) {
    // Bounds the recursion, which would otherwise not end for a list that was appended to itself.
    if (depth > 200) throw limitError("values nest too deeply for pprint");
    std::string rep = prettyRepr(v, depth);
    // allowance is the number of characters that will follow this value on its last line, a comma
    // or closing brackets. It is taken off the 80 columns so that they still fit behind the value.
    int maxWidth = 80 - indent - allowance;
    bool list = v.isList() && (v.asList()->kind == ListKind::list || v.asList()->kind == ListKind::tuple);
    if (static_cast<int>(text::length(rep)) <= maxWidth || !(list || v.isMap()) ||
        (list && v.asList()->items.empty()) || (v.isMap() && v.asMap()->entries.empty())) {
        out += rep;
        return;
    }
    if (list) {
        bool tuple = v.asList()->kind == ListKind::tuple;
        const auto& items = v.asList()->items;
        std::string end = tuple ? (items.size() == 1 ? ",)" : ")") : "]";
        out += tuple ? "(" : "[";
        int inner = indent + 1;
        // Only the last element is followed by the closing bracket and by whatever the outer
        // levels still add; the others are followed by a comma, one character. A tuple with one
        // element ends in ",)" and so reserves two.
        int itemAllowance = allowance + static_cast<int>(end.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            bool last = i + 1 == items.size();
            if (i) out += ",\n" + std::string(static_cast<std::size_t>(inner), ' ');
            prettyFormat(items[i], out, inner, last ? itemAllowance : 1, depth + 1);
        }
        out += end;
        return;
    }
    std::vector<std::pair<Value, Value>> entries = v.asMap()->entries;
    std::stable_sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) {
        try {
            return compare(x.first, y.first) < 0;
        } catch (const TemplateRuntimeError&) {
            return typeName(x.first) < typeName(y.first);
        }
    });
    out += "{";
    int inner = indent + 1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        bool last = i + 1 == entries.size();
        std::string key = prettyRepr(entries[i].first, depth + 1);
        out += key + ": ";
        // A value starts behind its key and the ": ", and its own lines are indented to that
        // column. At indent 0 a key of four characters puts it at 1 + 4 + 2 = 7.
        prettyFormat(entries[i].second, out, inner + static_cast<int>(text::length(key)) + 2, last ? allowance + 1 : 1, depth + 1);
        if (!last) out += ",\n" + std::string(static_cast<std::size_t>(inner), ' ');
    }
    out += "}";
}

Value fPprint(Renderer&, const Value& v, CallArgs& args) {
    bindArgs("pprint", args, {});
    std::string out;
    prettyFormat(v, out, 0, 0, 0);
    return str(std::move(out));
}

Value fRandom(Renderer& r, const Value& v, CallArgs& args) {
    bindArgs("random", args, {});
    std::vector<Value> items = itemsOf(v);
    if (items.empty()) return r.makeUndefined("No random item, sequence was empty.");
    // One generator per thread, seeded on first use, so threads need no lock and repeated calls go
    // on in the same sequence instead of starting again.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    // The upper bound is included, hence the minus one. It would wrap round for an empty list,
    // which is why that case has returned above.
    std::uniform_int_distribution<std::size_t> pick(0, items.size() - 1);
    return items[pick(engine)];
}

// Serves four filters: lookupAttr says whether the first argument names an attribute, select
// whether a passed test keeps or drops the item. selectattr("n", "gt", 3) has off = 1, reads the
// attribute "n", takes "gt" as the test and passes 3 on to it.
Value selectOrReject(Renderer& r, const Value& v, CallArgs& args, bool lookupAttr, bool select) {
    std::vector<Value> out;
    std::size_t off = 0;
    Value attribute;
    if (lookupAttr) {
        if (args.positional.empty()) throw runtimeError("FilterArgumentError: Missing parameter for attribute name");
        attribute = args.positional[0];
        off = 1;
    }
    bool hasTest = args.positional.size() > off;
    std::string testName = hasTest ? toStr(args.positional[off]) : "";
    if (!truthy(v)) return Value(makeList());
    for (const Value& item : itemsOf(v)) {
        Value subject = lookupAttr ? attributeOf(r, item, attribute) : item;
        bool ok;
        if (hasTest) {
            CallArgs rest;
            rest.positional.assign(args.positional.begin() + static_cast<std::ptrdiff_t>(off) + 1, args.positional.end());
            rest.named = args.named;
            ok = r.applyTest(testName, subject, rest);
        } else {
            // Without a test name the value itself decides, so select() drops 0, none and empty
            // texts.
            ok = truthy(subject);
        }
        // The attribute is only what is tested; the whole item goes into the result.
        if (ok == select) out.push_back(item);
    }
    return Value(makeList(std::move(out)));
}

Value fSelect(Renderer& r, const Value& v, CallArgs& a) { return selectOrReject(r, v, a, false, true); }
Value fReject(Renderer& r, const Value& v, CallArgs& a) { return selectOrReject(r, v, a, false, false); }
Value fSelectattr(Renderer& r, const Value& v, CallArgs& a) { return selectOrReject(r, v, a, true, true); }
Value fRejectattr(Renderer& r, const Value& v, CallArgs& a) { return selectOrReject(r, v, a, true, false); }

Value fReplace(Renderer& r, const Value& v, CallArgs& args) {
    auto a = bindArgs("replace", args, {"old", "new", "count"}, 2);
    long long count = a.has(2) && !a[2].isNone() ? toIndex(a[2], "count") : -1;
    if (!r.autoescape()) return str(text::replaceAll(toStr(v), toStr(a[0]), toStr(a[1]), count));
    Value s = v;
    // If markup is about to be put in or searched for, a source without the mark is escaped first,
    // so that its own "<" stays text. Replacing "a" in the plain text "a<b" by a marked "<i>"
    // works on "a&lt;b" and gives "<i>&lt;b". From then on the arguments without the mark are
    // escaped as well.
    if (a[0].isSafe() || (a[1].isSafe() && !v.isSafe())) s = v.isSafe() ? v : Value(htmlEscape(toStr(v)), true);
    else s = softStr(v);
    if (!s.isSafe()) return str(text::replaceAll(s.asString(), toStr(a[0]), toStr(a[1]), count));
    auto esc = [&](const Value& x) { return x.isSafe() ? x.asString() : r.escape(toStr(x)); };
    return str(text::replaceAll(s.asString(), esc(a[0]), esc(a[1]), count), true);
}

Value fReverse(Renderer&, const Value& v, CallArgs& args) {
    bindArgs("reverse", args, {});
    if (v.isString()) {
        // Reversed by characters, since turning the bytes round would break those of more than one
        // byte. For lists the result is a new list, while the reverse method changes the list
        // itself.
        std::u32string u = text::decode(v.asString());
        std::reverse(u.begin(), u.end());
        return str(text::encode(u), v.isSafe());
    }
    std::vector<Value> items = itemsOf(v);
    std::reverse(items.begin(), items.end());
    return Value(makeList(std::move(items)));
}

double roundHalfEven(double x) {
    double r = std::nearbyint(x);  // the default rounding mode is to nearest, ties to even
    return r;
}

Value fRound(Renderer&, const Value& v, CallArgs& args) {
    auto a = bindArgs("round", args, {"precision", "method"});
    std::int64_t precision = a.has(0) ? toIndex(a[0], "precision") : 0;
    std::string method = a.has(1) ? toStr(a[1]) : "common";
    if (method != "common" && method != "ceil" && method != "floor")
        throw typeError("method must be common, ceil or floor");
    requireDefined(v);
    if (!v.isNumber()) throw typeError("type " + typeName(v) + " doesn't define __round__ method");
    if (precision > 340) precision = 340;
    if (precision < -340) precision = -340;
    if (method == "common") {
        if (v.isIntegral()) {
            std::int64_t n = v.integral();
            if (precision >= 0) return Value(n);
            if (precision < -18) return Value(static_cast<std::int64_t>(0));
            std::int64_t p = 1;
            for (std::int64_t i = 0; i < -precision; ++i) p *= 10;
            // Floor division keeps the rest between 0 and p for negative numbers too, so one rule
            // serves both signs. Halves go to the even multiple: 1250 to hundreds has q = 12 and
            // rest 50 and stays at 1200, while 1350 has q = 13 and goes up to 1400.
            std::int64_t q = floorDiv(n, p), rem = n - q * p;
            if (rem * 2 > p || (rem * 2 == p && (q & 1))) ++q;
            // Rounding up can leave the 64-bit range for numbers close to its end, which is why
            // the product is checked.
            return Value(checkedMul(q, p));
        }
        double x = v.asReal();
        if (!std::isfinite(x)) return Value(x);
        if (precision >= 0) {
            if (precision > 320) return Value(x);
            double rounded = x;
            // Rounds by writing the number with that many decimals and reading it back, instead of
            // multiplying and dividing, which would add errors of its own. 2.675 is stored
            // slightly below that value, so two decimals give 2.67, as in Python. If reading
            // fails, rounded still holds x.
            text::parseReal(text::formatFloat(x, "", 0, static_cast<int>(precision), 'f'), rounded);
            return Value(rounded);
        }
        double p = std::pow(10.0, static_cast<double>(-precision));
        double y = roundHalfEven(x / p) * p;
        return Value(std::isfinite(y) ? y : 0.0);
    }
    double p = std::pow(10.0, static_cast<double>(precision));
    // Moves the wanted decimals in front of the point, cuts there and moves back: 2.141 with ceil
    // and precision 2 goes to 214.1, then 215, then 2.15. The result is a real even for an integer
    // input.
    double scaled = v.number() * p;
    double r = method == "ceil" ? std::ceil(scaled) : std::floor(scaled);
    return Value(r / p);
}

Value fSafe(Renderer&, const Value& v, CallArgs& args) {
    bindArgs("safe", args, {});
    if (v.isSafe()) return v;
    return str(toStr(v), true);
}

Value fSlice(Renderer&, const Value& v, CallArgs& args) {
    auto a = bindArgs("slice", args, {"slices", "fill_with"}, 1);
    std::vector<Value> seq = itemsOf(v);
    std::int64_t slices = toIndex(a[0], "slices");
    if (slices == 0) throw runtimeError("ZeroDivisionError: integer division or modulo by zero");
    if (slices < 0) return Value(makeList());
    checkItemCount(static_cast<std::size_t>(slices));
    std::int64_t length = static_cast<std::int64_t>(seq.size());
    // The slices are columns of nearly equal length, and the first ones take one extra item each.
    // Seven items in 3 slices give 2 per slice and 1 extra, so the lengths are 3, 2 and 2.
    std::int64_t perSlice = floorDiv(length, slices), withExtra = floorMod(length, slices), offset = 0;
    std::vector<Value> out;
    for (std::int64_t n = 0; n < slices; ++n) {
        std::int64_t start = offset + n * perSlice;
        // offset counts the extras handed out so far. It has to grow between start and end,
        // because this slice's own extra item moves its end but not its start. In the example the
        // slices cover 0 to 3, 3 to 5 and 5 to 7.
        if (n < withExtra) ++offset;
        std::int64_t end = offset + (n + 1) * perSlice;
        std::vector<Value> tmp(seq.begin() + std::min(start, length), seq.begin() + std::min(end, length));
        if (a.has(1) && !a[1].isNone() && n >= withExtra) tmp.push_back(a[1]);
        out.emplace_back(makeList(std::move(tmp)));
    }
    return Value(makeList(std::move(out)));
}

Value fSort(Renderer& r, const Value& v, CallArgs& args) {
    auto a = bindArgs("sort", args, {"reverse", "case_sensitive", "attribute"});
    bool reverse = a.has(0) && truthy(a[0]);
    bool caseSensitive = a.has(1) && truthy(a[1]);
    Value attribute = a.has(2) ? a[2] : Value();
    std::vector<std::pair<Value, Value>> keyed;
    // The keys are worked out once per item and kept beside it, so the many comparisons of the
    // sort do not read the attributes again. With "age,name" as attribute the order goes by both.
    for (const Value& item : itemsOf(v)) keyed.emplace_back(sortKey(r, item, attribute, caseSensitive, true), item);
    stableSort(keyed, reverse);
    std::vector<Value> out;
    for (auto& [k, item] : keyed) out.push_back(std::move(item));
    return Value(makeList(std::move(out)));
}

Value fString(Renderer&, const Value& v, CallArgs& args) {
    bindArgs("string", args, {});
    return softStr(v);
}

std::string unescapeEntities(const std::string& s) {
    static const std::pair<const char*, const char*> named[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"},
        {"copy", "\xC2\xA9"}, {"reg", "\xC2\xAE"}, {"hellip", "\xE2\x80\xA6"}, {"mdash", "\xE2\x80\x94"},
        {"ndash", "\xE2\x80\x93"}, {"laquo", "\xC2\xAB"}, {"raquo", "\xC2\xBB"}, {"euro", "\xE2\x82\xAC"}};
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out.push_back(s[i]);
            continue;
        }
        std::size_t semi = s.find(';', i);
        // Looks for the ';' close by only, so a lone '&' in running text is not joined with a
        // semicolon much further on. Decoded text is not read again: "&amp;lt;" gives "&lt;" and
        // not "<".
        if (semi != std::string::npos && semi - i <= 12) {
            std::string body = s.substr(i + 1, semi - i - 1);
            if (!body.empty() && body[0] == '#') {
                bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
                std::string digits = body.substr(hex ? 2 : 1);
                if (!digits.empty() && digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") == std::string::npos) {
                    unsigned long cp = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
                    // Zero, the surrogate range and numbers beyond the last code point are no
                    // characters that could be encoded, so the replacement character takes their
                    // place.
                    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
                    text::append(out, static_cast<char32_t>(cp));
                    i = semi;
                    continue;
                }
            }
            bool found = false;
            for (const auto& [n, rep] : named)
                if (body == n) {
                    out += rep;
                    i = semi;
                    found = true;
                    break;
                }
            if (found) continue;
        }
        // No known entity begins here. Only the '&' is copied, and the characters after it go
        // through the loop as ordinary text, so an unknown name stays as it was written.
        out.push_back('&');
    }
    return out;
}

Value fStriptags(Renderer&, const Value& v, CallArgs& args) {
    bindArgs("striptags", args, {});
    std::string s = toStr(v);
    // Comments go before tags, because a comment may contain '>'. The tag loop alone would end at
    // that sign and leave the rest of the comment in the text. An opening without an end stops the
    // loop and stays.
    while (true) {
        std::size_t b = s.find("<!--");
        if (b == std::string::npos) break;
        std::size_t e = s.find("-->", b);
        if (e == std::string::npos) break;
        s.erase(b, e + 3 - b);
    }
    while (true) {
        std::size_t b = s.find('<');
        if (b == std::string::npos) break;
        std::size_t e = s.find('>', b);
        if (e == std::string::npos) break;
        s.erase(b, e + 1 - b);
    }
    // Removing tags leaves gaps and line breaks behind; splitting at whitespace and joining with
    // single blanks closes them.
    std::vector<std::string> words = text::splitWhitespace(s);
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) joined += (i ? " " : "") + words[i];
    // Entities are decoded last, so "&lt;b&gt;" comes out as the text "<b>" and is not taken for a
    // tag. The result has no safe mark and is open to escaping again.
    return str(unescapeEntities(joined));
}

Value fSum(Renderer& r, const Value& v, CallArgs& args) {
    auto a = bindArgs("sum", args, {"attribute", "start"});
    Value total = a.has(1) ? a[1] : Value(0);
    for (const Value& item : itemsOf(v)) {
        Value x = a.has(0) && !a[0].isNone() ? attributeOf(r, item, a[0]) : item;
        requireDefined(x);
        // Two numbers or two lists can be added, and nothing else. The start is 0 by default, so
        // summing lists needs an empty list as start. Texts are refused, and join is the filter
        // for them.
        if (!(x.isNumber() && total.isNumber()) && !(x.isList() && total.isList()))
            throw typeError("unsupported operand type(s) for +: '" + typeName(total) + "' and '" + typeName(x) + "'");
        total = r.add(total, x);
    }
    return total;
}

Value fTitle(Renderer&, const Value& v, CallArgs& args) {
    bindArgs("title", args, {});
    std::u32string u = text::decode(softStr(v).asString());
    // A new word starts after one of these signs only, so an apostrophe does not split a word:
    // "they're (here)" gives "They're (Here)". Runs of separators pass through the same code
    // unchanged, as they have no upper or lower form.
    auto isSep = [](char32_t c) { return text::isSpace(c) || c == '-' || c == '(' || c == '{' || c == '[' || c == '<'; };
    std::string out;
    std::size_t i = 0;
    while (i < u.size()) {
        std::size_t j = i;
        bool sep = isSep(u[i]);
        while (j < u.size() && isSep(u[j]) == sep) ++j;
        for (std::size_t k = i; k < j; ++k) text::append(out, k == i ? text::toUpper(u[k]) : text::toLower(u[k]));
        i = j;
    }
    return str(std::move(out));
}

void jsonString(std::string& out, const std::string& s) {
    out.push_back('"');
    char buf[16];
    for (char32_t c : text::decode(s)) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20 || c > 0x7E) {
                    if (c >= 0x10000) {
                        char32_t x = c - 0x10000;
                        std::snprintf(buf, sizeof buf, "\\u%04x\\u%04x", static_cast<unsigned>(0xD800 + (x >> 10)),
                                      static_cast<unsigned>(0xDC00 + (x & 0x3FF)));
                    } else {
                        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                    }
                    out += buf;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
}

void jsonDump(std::string& out, const Value& v, const std::string* indent, int level) {
    // Stops a list or mapping that contains itself, which append and update make possible, before
    // the recursion uses up the stack.
    if (level > 200) throw limitError("values nest too deeply for tojson");
    chargeSteps();
    auto newline = [&](int lvl) {
        out.push_back('\n');
        for (int i = 0; i < lvl; ++i) out += *indent;
    };
    switch (v.kind()) {
        case Value::Kind::none: out += "null"; return;
        case Value::Kind::boolean: out += v.asBool() ? "true" : "false"; return;
        case Value::Kind::integer: out += std::to_string(v.asInt()); return;
        case Value::Kind::real: {
            double d = v.asReal();
            // These three words are what Python's json module writes. They are not part of the
            // JSON standard, but JavaScript reads them.
            if (std::isnan(d)) out += "NaN";
            else if (std::isinf(d)) out += d < 0 ? "-Infinity" : "Infinity";
            else out += text::floatRepr(d);
            return;
        }
        case Value::Kind::string: jsonString(out, v.asString()); return;
        case Value::Kind::list: {
            const auto& items = v.asList()->items;
            // The views made by keys(), values() and items() are lists of another kind and raise
            // here, as in Python; a template turns them into a list first.
            if (v.asList()->kind != ListKind::list && v.asList()->kind != ListKind::tuple)
                throw typeError("Object of type " + typeName(v) + " is not JSON serializable");
            if (items.empty()) {
                out += "[]";
                return;
            }
            out.push_back('[');
            for (std::size_t i = 0; i < items.size(); ++i) {
                // With an indent the line break follows the comma, so no blank is written that
                // would end up at the end of the line. Empty lists and mappings have returned
                // above and stay on one line.
                if (i) out += indent ? "," : ", ";
                if (indent) newline(level + 1);
                jsonDump(out, items[i], indent, level + 1);
            }
            if (indent) newline(level);
            out.push_back(']');
            checkTextSize(out.size());
            return;
        }
        case Value::Kind::map: {
            std::vector<std::pair<Value, Value>> entries = v.asMap()->entries;
            // Sorted by key, so equal mappings give the same text whatever order they were filled
            // in. The sort works on a copy. Unlike in pprint, keys without a common order raise
            // here.
            std::stable_sort(entries.begin(), entries.end(), [](const auto& x, const auto& y) { return compare(x.first, y.first) < 0; });
            if (entries.empty()) {
                out += "{}";
                return;
            }
            out.push_back('{');
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (i) out += indent ? "," : ", ";
                if (indent) newline(level + 1);
                const Value& k = entries[i].first;
                std::string key;
                // JSON has text keys only, so the other simple keys are written as their text: 1
                // becomes "1" and none becomes "null". They were sorted before this step, so 2
                // comes before 10.
                if (k.isString()) key = k.asString();
                else if (k.isBool()) key = k.asBool() ? "true" : "false";
                else if (k.isNone()) key = "null";
                else if (k.isInt()) key = std::to_string(k.asInt());
                else if (k.isReal()) key = text::floatRepr(k.asReal());
                else throw typeError("keys must be str, int, float, bool or None, not " + typeName(k));
                jsonString(out, key);
                out += ": ";
                jsonDump(out, entries[i].second, indent, level + 1);
            }
            if (indent) newline(level);
            out.push_back('}');
            checkTextSize(out.size());
            return;
        }
        default: throw typeError("Object of type " + typeName(v) + " is not JSON serializable");
    }
}

Value fTojson(Renderer&, const Value& v, CallArgs& args) {
    auto a = bindArgs("tojson", args, {"indent"});
    std::string indent;
    bool hasIndent = a.has(0) && !a[0].isNone();
    if (hasIndent) indent = a[0].isString() ? a[0].asString() : std::string(boundedWidth(toIndex(a[0], "indent")), ' ');
    std::string out;
    jsonDump(out, v, hasIndent ? &indent : nullptr, 0);
    out = text::replaceAll(out, "<", "\\u003c");
    out = text::replaceAll(out, ">", "\\u003e");
    out = text::replaceAll(out, "&", "\\u0026");
    out = text::replaceAll(out, "'", "\\u0027");
    return str(std::move(out), true);
}

Value fTrim(Renderer&, const Value& v, CallArgs& args) {
    auto a = bindArgs("trim", args, {"chars"});
    Value s = softStr(v);
    if (a.has(0) && !a[0].isNone()) return str(text::stripChars(s.asString(), toStr(a[0]), true, true), s.isSafe());
    return str(text::strip(s.asString(), true, true), s.isSafe());
}

Value fTruncate(Renderer&, const Value& v, CallArgs& args) {
    auto a = bindArgs("truncate", args, {"length", "killwords", "end", "leeway"});
    std::int64_t length = a.has(0) ? toIndex(a[0], "length") : 255;
    bool killwords = a.has(1) && truthy(a[1]);
    std::string end = a.has(2) ? toStr(a[2]) : "...";
    std::int64_t leeway = a.has(3) && !a[3].isNone() ? toIndex(a[3], "leeway") : 5;
    std::int64_t endLen = static_cast<std::int64_t>(text::length(end));
    if (length < endLen) throw runtimeError("AssertionError: expected length >= " + std::to_string(endLen) + ", got " + std::to_string(length));
    if (leeway < 0) throw runtimeError("AssertionError: expected leeway >= 0, got " + std::to_string(leeway));
    Value s = softStr(v);
    std::u32string u = text::decode(s.asString());
    std::int64_t n = static_cast<std::int64_t>(u.size());
    // The leeway avoids cutting off just a few characters. With length 10 and leeway 5 a text of
    // 15 characters comes back whole, while one of 16 is cut to 10, made of 7 characters and the
    // "...". The check above makes sure that the ending fits in the length.
    if (n <= length + leeway) return s;
    std::u32string head = u.substr(0, static_cast<std::size_t>(length - endLen));
    if (!killwords) {
        // Goes back to the last blank in the part that is kept, so that no word is cut. If there
        // is none, the first word is cut after all, since otherwise nothing but the ending would
        // be left.
        std::size_t sp = head.rfind(U' ');
        if (sp != std::u32string::npos) head = head.substr(0, sp);
    }
    return str(text::encode(head) + end);
}

Value fUnique(Renderer& r, const Value& v, CallArgs& args) {
    auto a = bindArgs("unique", args, {"case_sensitive", "attribute"});
    bool caseSensitive = a.has(0) && truthy(a[0]);
    Value attribute = a.has(1) ? a[1] : Value();
    std::unordered_set<std::string> seen;
    std::vector<Value> out;
    for (const Value& item : itemsOf(v)) {
        // Keys are turned into texts so that one hash set can hold values of all kinds. The first
        // item with a key stays and later ones are dropped, so "a", "A", "b" give "a", "b" unless
        // case counts.
        std::string key = keyOf(sortKey(r, item, attribute, caseSensitive, false));
        if (seen.insert(key).second) out.push_back(item);
    }
    return Value(makeList(std::move(out)));
}

std::string urlQuote(const std::string& s, bool forQuery) {
    std::string out;
    char buf[4];
    // Works on bytes, so a character of several bytes gives one %XX for each: "é" becomes
    // "%C3%A9". In a query a blank is '+' and '/' is encoded; outside one '/' stays, so that a
    // path keeps its parts.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '_' || c == '.' || c == '-' || c == '~' || (!forQuery && c == '/')) {
            out.push_back(static_cast<char>(c));
        } else if (forQuery && c == ' ') {
            out.push_back('+');
        } else {
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

Value fUrlencode(Renderer&, const Value& v, CallArgs& args) {
    bindArgs("urlencode", args, {});
    // A single value is quoted as part of a path. A mapping or a list of pairs becomes a query
    // instead, and {"q": "a b"} gives "q=a+b". Texts are tested first, because they could be
    // walked as well.
    if (v.isString() || !isIterable(v)) return str(urlQuote(toStr(v), false));
    std::vector<Value> pairs;
    if (v.isMap()) {
        for (const auto& [k, val] : v.asMap()->entries) pairs.emplace_back(makeList({k, val}, ListKind::tuple));
    } else {
        pairs = itemsOf(v);
    }
    std::string out;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        std::vector<Value> kv = itemsOf(pairs[i]);
        if (kv.size() != 2) throw valueError("too many values to unpack (expected 2)");
        if (i) out += "&";
        out += urlQuote(toStr(kv[0]), true) + "=" + urlQuote(toStr(kv[1]), true);
    }
    return str(std::move(out));
}

bool looksLikeEmail(const std::string& s) {
    // Asks for one '@' with something before it, and behind it a name with a dot that is neither
    // first nor last. Characters before the '@' are not checked.
    std::size_t at = s.find('@');
    if (at == std::string::npos || at == 0 || s.find('@', at + 1) != std::string::npos) return false;
    std::string domain = s.substr(at + 1);
    std::size_t dot = domain.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= domain.size()) return false;
    return std::all_of(domain.begin(), domain.end(), [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-' || c == '_'; });
}

bool looksLikeWebAddress(const std::string& s) {
    // The text has to start with one of the three prefixes, and a letter, a digit or a non-ASCII
    // byte has to follow, so a bare prefix in running text is not linked.
    std::string rest;
    if (s.rfind("http://", 0) == 0) rest = s.substr(7);
    else if (s.rfind("https://", 0) == 0) rest = s.substr(8);
    else if (s.rfind("www.", 0) == 0) rest = s.substr(4);
    else return false;
    return !rest.empty() && (std::isalnum(static_cast<unsigned char>(rest[0])) || static_cast<unsigned char>(rest[0]) >= 0x80);
}

Value fUrlize(Renderer& r, const Value& v, CallArgs& args) {
    auto a = bindArgs("urlize", args, {"trim_url_limit", "nofollow", "target", "rel", "extra_schemes"});
    std::int64_t limit = a.has(0) && !a[0].isNone() ? toIndex(a[0], "trim_url_limit") : -1;
    // A set, so that a word given twice appears once and the order in the attribute does not
    // depend on the arguments. noopener is put in for each web link.
    std::set<std::string> rels;
    if (a.has(3) && !a[3].isNone())
        for (const auto& w : text::splitWhitespace(toStr(a[3]))) rels.insert(w);
    if (a.has(1) && truthy(a[1])) rels.insert("nofollow");
    rels.insert("noopener");
    std::string relText;
    for (const auto& w : rels) relText += (relText.empty() ? "" : " ") + w;
    std::string relAttr = " rel=\"" + htmlEscape(relText) + "\"";
    std::string targetAttr = a.has(2) && !a[2].isNone() ? " target=\"" + htmlEscape(toStr(a[2])) + "\"" : "";
    // The text is escaped before links are looked for, so the tags added below are the only new
    // markup. This is why brackets are searched for both as "<" and as "&lt;" further down.
    std::string escaped = v.isSafe() ? v.asString() : htmlEscape(toStr(v));
    auto trimUrl = [&](const std::string& u) {
        if (limit >= 0 && static_cast<std::int64_t>(text::length(u)) > limit) {
            std::u32string x = text::decode(u);
            return text::encode(x.substr(0, static_cast<std::size_t>(limit))) + "...";
        }
        return u;
    };
    std::string out;
    std::u32string u = text::decode(escaped);
    std::size_t i = 0;
    while (i < u.size()) {
        std::size_t j = i;
        bool space = text::isSpace(u[i]);
        while (j < u.size() && text::isSpace(u[j]) == space) ++j;
        std::string word = text::encode(u.substr(i, j - i));
        i = j;
        if (space) {
            out += word;
            continue;
        }
        // Each word is taken apart into opening brackets, the possible address, and closing signs.
        // The outer parts are put back unchanged, so the text around a link is kept.
        std::string head, middle = word, tail;
        while (true) {
            if (!middle.empty() && (middle[0] == '(' || middle[0] == '<')) head += middle[0], middle.erase(0, 1);
            else if (middle.rfind("&lt;", 0) == 0) head += "&lt;", middle.erase(0, 4);
            else break;
        }
        while (true) {
            if (!middle.empty() && std::string_view(")>.,\n").find(middle.back()) != std::string_view::npos) {
                // Signs are taken from the end and put at the front of tail, which keeps their
                // order: from "x)." first the point and then the bracket is taken, and tail reads
                // ").".
                tail.insert(tail.begin(), middle.back());
                middle.pop_back();
            } else if (middle.size() >= 4 && middle.compare(middle.size() - 4, 4, "&gt;") == 0) {
                tail.insert(0, "&gt;");
                middle.erase(middle.size() - 4);
            } else {
                break;
            }
        }
        // give back closing brackets that balance an opening one inside the address
        for (auto [open, close] : {std::pair<std::string, std::string>{"(", ")"}, {"<", ">"}, {"&lt;", "&gt;"}}) {
            auto count = [](const std::string& s, const std::string& sub) {
                std::size_t n = 0;
                for (std::size_t p = s.find(sub); p != std::string::npos; p = s.find(sub, p + sub.size())) ++n;
                return n;
            };
            std::size_t opens = count(middle, open);
            if (opens <= count(middle, close)) continue;
            // For an address such as "a(b)" followed by a point, the middle was cut to "a(b" and
            // tail is ").". One opening bracket without its partner moves the text up to and
            // including the first closing one back, so the middle is "a(b)" again and tail is ".".
            std::size_t moves = std::min(opens, count(tail, close));
            for (std::size_t k = 0; k < moves; ++k) {
                std::size_t end = tail.find(close) + close.size();
                middle += tail.substr(0, end);
                tail.erase(0, end);
            }
        }
        if (looksLikeWebAddress(middle)) {
            // An address without a scheme needs one in the link, or a browser would take it as
            // relative to the page. The shown text stays as written and is the only part that
            // trimUrl shortens.
            std::string href = middle.rfind("http", 0) == 0 ? middle : "https://" + middle;
            middle = "<a href=\"" + href + "\"" + relAttr + targetAttr + ">" + trimUrl(middle) + "</a>";
        } else if (middle.rfind("mailto:", 0) == 0 && looksLikeEmail(middle.substr(7))) {
            middle = "<a href=\"" + middle + "\">" + middle.substr(7) + "</a>";
        } else if (middle.find('@') != std::string::npos && middle.rfind("www.", 0) != 0 &&
                   middle.find(':') == std::string::npos && looksLikeEmail(middle)) {
            middle = "<a href=\"mailto:" + middle + "\">" + middle + "</a>";
        }
        out += head + middle + tail;
        checkTextSize(out.size());
    }
    // Without autoescaping the result is left unmarked, like the rest of the text in that mode.
    return str(std::move(out), r.autoescape());
}

Value fWordcount(Renderer&, const Value& v, CallArgs& args) {
    bindArgs("wordcount", args, {});
    std::int64_t n = 0;
    bool in = false;
    for (char32_t c : text::decode(softStr(v).asString())) {
        bool w = text::isWordChar(c);
        // Counts the starts of words: a word character whose predecessor was none. "don't stop"
        // gives 3, unless isWordChar takes the apostrophe as part of a word.
        if (w && !in) ++n;
        in = w;
    }
    return Value(n);
}

// Python's textwrap.wrap with expand_tabs and replace_whitespace off.
std::vector<std::u32string> wrapLine(const std::u32string& line, std::int64_t width, bool breakLong, bool breakHyphens) {
    auto ws = [](char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    std::vector<std::u32string> chunks;
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t j = i;
        bool space = ws(line[i]);
        while (j < line.size() && ws(line[j]) == space) ++j;
        // Words and the blanks between them become separate chunks, so blanks can be dropped at a
        // line's edge but kept inside it. A word with hyphens gives several chunks with the hyphen
        // at the end of each: "well-known" becomes "well-" and "known".
        std::u32string word = line.substr(i, j - i);
        if (!space && breakHyphens) {
            // break after a hyphen that sits between letters
            std::size_t start = 0;
            for (std::size_t k = 1; k + 1 < word.size(); ++k) {
                if (word[k] == '-' && text::isAlpha(word[k - 1]) && text::isAlpha(word[k + 1])) {
                    chunks.push_back(word.substr(start, k + 1 - start));
                    start = k + 1;
                }
            }
            chunks.push_back(word.substr(start));
        } else {
            chunks.push_back(word);
        }
        i = j;
    }
    auto isBlank = [&](const std::u32string& c) { return std::all_of(c.begin(), c.end(), ws); };
    // Turned round so that the next chunk is at the back, where it can be taken off without moving
    // the others.
    std::reverse(chunks.begin(), chunks.end());
    std::vector<std::u32string> lines;
    while (!chunks.empty()) {
        std::vector<std::u32string> cur;
        std::int64_t curLen = 0;
        // Blanks at the start of a line are dropped, except on the first one, where they are the
        // paragraph's own indent.
        if (isBlank(chunks.back()) && !lines.empty()) chunks.pop_back();
        while (!chunks.empty()) {
            std::int64_t l = static_cast<std::int64_t>(chunks.back().size());
            if (curLen + l <= width) {
                cur.push_back(chunks.back());
                chunks.pop_back();
                curLen += l;
            } else {
                break;
            }
        }
        // The next chunk would not fit even on a line of its own. With breakLong its beginning
        // fills the rest of this line: with width 5, "ab cdefghij" has 2 places left behind "ab ",
        // so the lines are "ab cd", "efghi" and "j".
        if (!chunks.empty() && static_cast<std::int64_t>(chunks.back().size()) > width) {
            std::int64_t spaceLeft = width < 1 ? 1 : width - curLen;
            if (breakLong) {
                if (spaceLeft < 1) spaceLeft = 1;
                std::u32string& big = chunks.back();
                std::size_t cut = static_cast<std::size_t>(spaceLeft);
                if (breakHyphens && big.size() > cut) {
                    // Prefers to cut behind a hyphen within the part that fits. Something other
                    // than hyphens has to stand before it, so a ruled line made of hyphens is cut
                    // at the full width.
                    std::size_t hy = big.rfind(U'-', cut - 1);
                    if (hy != std::u32string::npos && hy > 0 &&
                        std::any_of(big.begin(), big.begin() + static_cast<std::ptrdiff_t>(hy), [](char32_t c) { return c != U'-'; }))
                        cut = hy + 1;
                }
                cur.push_back(big.substr(0, cut));
                // The remainder stays as the next chunk and is handled like any other one on the
                // following line.
                big = big.substr(cut);
            } else if (cur.empty()) {
                // When long words may not be broken, the word gets a line of its own and sticks
                // out. If the line has content already, that line is finished first and the word
                // is met again in the next round, with cur empty.
                cur.push_back(chunks.back());
                chunks.pop_back();
            }
        }
        // Takes the blanks off the end of the line. If nothing else was on it, no line is added at
        // all.
        if (!cur.empty() && isBlank(cur.back())) cur.pop_back();
        if (!cur.empty()) {
            std::u32string joined;
            for (const auto& c : cur) joined += c;
            lines.push_back(joined);
        }
        chargeSteps();
    }
    return lines;
}

Value fWordwrap(Renderer&, const Value& v, CallArgs& args) {
    auto a = bindArgs("wordwrap", args, {"width", "break_long_words", "wrapstring", "break_on_hyphens"});
    std::int64_t width = a.has(0) ? toIndex(a[0], "width") : 79;
    // Refuses widths with which no chunk could ever fit. The default of 79 applies only when no
    // width is given.
    if (width <= 0) throw valueError("invalid width " + std::to_string(width) + " (must be > 0)");
    bool breakLong = !a.has(1) || truthy(a[1]);
    std::string wrap = a.has(2) && !a[2].isNone() ? toStr(a[2]) : "\n";
    bool breakHyphens = !a.has(3) || truthy(a[3]);
    std::string out;
    std::vector<std::string> paragraphs = text::splitLines(toStr(v));
    // Line breaks already in the text are kept, and each line is wrapped by itself. An empty line
    // gives no wrapped lines, but the separator is still written before the next one, so
    // paragraphs stay apart.
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        if (p) out += wrap;
        std::vector<std::u32string> lines = wrapLine(text::decode(paragraphs[p]), width, breakLong, breakHyphens);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i) out += wrap;
            out += text::encode(lines[i]);
            checkTextSize(out.size());
        }
    }
    return str(std::move(out));
}

Value fXmlattr(Renderer& r, const Value& v, CallArgs& args) {
    auto a = bindArgs("xmlattr", args, {"autospace"});
    bool autospace = !a.has(0) || truthy(a[0]);
    requireDefined(v);
    if (!v.isMap()) throw typeError("'" + typeName(v) + "' object has no attribute 'items'");
    std::string out;
    for (const auto& [k, val] : v.asMap()->entries) {
        // A none or an undefined value leaves the attribute out, so a template can list optional
        // attributes without conditions. False and the empty text are written.
        if (val.isNone() || val.isUndefined()) continue;
        std::string key = toStr(k);
        // These characters would end the attribute name, and escaping does not help against a
        // blank or a '/', so such a key raises. Other special characters in the key are escaped
        // below.
        for (char c : key)
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/' || c == '>' || c == '=')
                throw valueError("Invalid character in attribute name: " + text::stringRepr(key));
        if (!out.empty()) out += " ";
        out += htmlEscape(key) + "=\"" + (val.isSafe() ? val.asString() : htmlEscape(toStr(val))) + "\"";
    }
    // The leading blank lets the filter stand directly behind the name of an element. With no
    // attributes there is no blank either.
    if (autospace && !out.empty()) out = " " + out;
    return str(std::move(out), r.autoescape());
}

// Built on the first call and only read afterwards; the language makes sure that this happens
// once, even with several threads. Several names may lead to one function, such as "count" and
// "length" or "e" and "escape". A new filter becomes known through its entry here.
const std::unordered_map<std::string, Filter>& filters() {
    static const std::unordered_map<std::string, Filter> table = {
        {"abs", fAbs}, {"attr", fAttr}, {"batch", fBatch}, {"capitalize", fCapitalize}, {"center", fCenter},
        {"count", fLength}, {"d", fDefault}, {"default", fDefault}, {"dictsort", fDictsort}, {"e", fEscape},
        {"escape", fEscape}, {"filesizeformat", fFilesizeformat}, {"first", fFirst}, {"float", fFloat},
        {"forceescape", fForceescape}, {"format", fFormat}, {"groupby", fGroupby}, {"indent", fIndent},
        {"int", fInt}, {"items", fItems}, {"join", fJoin}, {"last", fLast}, {"length", fLength}, {"list", fList},
        {"lower", fLower}, {"map", fMap}, {"max", fMax}, {"min", fMin}, {"pprint", fPprint}, {"random", fRandom},
        {"reject", fReject}, {"rejectattr", fRejectattr}, {"replace", fReplace}, {"reverse", fReverse},
        {"round", fRound}, {"safe", fSafe}, {"select", fSelect}, {"selectattr", fSelectattr}, {"slice", fSlice},
        {"sort", fSort}, {"string", fString}, {"striptags", fStriptags}, {"sum", fSum}, {"title", fTitle},
        {"tojson", fTojson}, {"trim", fTrim}, {"truncate", fTruncate}, {"unique", fUnique}, {"upper", fUpper},
        {"urlencode", fUrlencode}, {"urlize", fUrlize}, {"wordcount", fWordcount}, {"wordwrap", fWordwrap},
        {"xmlattr", fXmlattr},
    };
    return table;
}

// ---------------------------------------------------------------------------------------------
// tests

using Test = bool (*)(Renderer&, const Value&, CallArgs&);

bool modTest(Renderer& r, const Value& v, const Value& divisor, std::int64_t expected) {
    (void)r;
    requireDefined(v);
    requireDefined(divisor);
    if (!v.isNumber() || !divisor.isNumber()) throw typeError("unsupported operand type(s) for %: '" + typeName(v) + "' and '" + typeName(divisor) + "'");
    // floorMod gives the rest the sign of the divisor, as in Python, so -3 leaves 1 with divisor 2
    // and counts as odd. The % operator of C++ would give -1 and the test would fail.
    if (v.isIntegral() && divisor.isIntegral()) return floorMod(v.integral(), divisor.integral()) == expected;
    double d = divisor.number();
    if (d == 0) throw runtimeError("ZeroDivisionError: float modulo");
    double m = std::fmod(v.number(), d);
    // fmod gives the rest the sign of the first number, so it is moved over when the signs differ:
    // -3.0 and 2 give -1, which becomes 1. Reals thus answer odd and even as integers do, and 2.5
    // is neither.
    if (m != 0 && ((d < 0) != (m < 0))) m += d;
    return m == static_cast<double>(expected);
}

bool tOdd(Renderer& r, const Value& v, CallArgs& a) { return (bindArgs("odd", a, {}), modTest(r, v, Value(2), 1)); }
bool tEven(Renderer& r, const Value& v, CallArgs& a) { return (bindArgs("even", a, {}), modTest(r, v, Value(2), 0)); }
bool tDivisibleby(Renderer& r, const Value& v, CallArgs& args) {
    auto a = bindArgs("divisibleby", args, {"num"}, 1);
    return modTest(r, v, a[0], 0);
}
bool tDefined(Renderer&, const Value& v, CallArgs& a) { return (bindArgs("defined", a, {}), !v.isUndefined()); }
bool tUndefined(Renderer&, const Value& v, CallArgs& a) { return (bindArgs("undefined", a, {}), v.isUndefined()); }
bool tFilter(Renderer&, const Value& v, CallArgs& a) {
    bindArgs("filter", a, {});
    return v.isString() && isKnownFilter(v.asString());
}
bool tTest(Renderer&, const Value& v, CallArgs& a) {
    bindArgs("test", a, {});
    return v.isString() && isKnownTest(v.asString());
}
bool tNone(Renderer&, const Value& v, CallArgs& a) { return (bindArgs("none", a, {}), v.isNone()); }
bool tBoolean(Renderer&, const Value& v, CallArgs& a) { return (bindArgs("boolean", a, {}), v.isBool()); }
// Asks for the boolean itself and not for truth: 0, none and an empty text are not "false", and 1
// is not "true".
bool tFalse(Renderer&, const Value& v, CallArgs& a) { return (bindArgs("false", a, {}), v.isBool() && !v.asBool()); }
bool tTrue(Renderer&, const Value& v, CallArgs& a) { return (bindArgs("true", a, {}), v.isBool() && v.asBool()); }
bool tInteger(Renderer&, const Value& v, CallArgs& a) { return (bindArgs("integer", a, {}), v.isInt()); }
bool tFloat(Renderer&, const Value& v, CallArgs& a) { return (bindArgs("float", a, {}), v.isReal()); }
bool tLower(Renderer&, const Value& v, CallArgs& a) { return (bindArgs("lower", a, {}), pyIsLower(toStr(v))); }
bool tUpper(Renderer&, const Value& v, CallArgs& a) { return (bindArgs("upper", a, {}), pyIsUpper(toStr(v))); }
bool tString(Renderer&, const Value& v, CallArgs& a) { return (bindArgs("string", a, {}), v.isString()); }
bool tMapping(Renderer&, const Value& v, CallArgs& a) { return (bindArgs("mapping", a, {}), v.isMap()); }
bool tNumber(Renderer&, const Value& v, CallArgs& a) { return (bindArgs("number", a, {}), v.isNumber()); }
bool tSequence(Renderer&, const Value& v, CallArgs& a) {
    bindArgs("sequence", a, {});
    // An undefined value of the lenient kind acts as an empty sequence, a strict one does not.
    // Unlike most tests this one answers for the strict kind without raising.
    if (v.isUndefined()) return !v.asUndefined().strict;
    if (v.isList()) return v.asList()->kind == ListKind::list || v.asList()->kind == ListKind::tuple;
    return v.isString() || v.isMap() || v.isRange();
}
bool tIterable(Renderer&, const Value& v, CallArgs& a) {
    bindArgs("iterable", a, {});
    requireSoftDefined(v);
    return isIterable(v);
}
bool tCallable(Renderer&, const Value& v, CallArgs& a) {
    bindArgs("callable", a, {});
    return v.isCallable() || v.isUndefined();
}
bool tSameas(Renderer&, const Value& v, CallArgs& args) {
    auto a = bindArgs("sameas", args, {"other"}, 1);
    const Value& o = a[0];
    // Values of different kinds are never the same object, so 1 and 1.0 fail here although they
    // may be equal.
    if (v.kind() != o.kind()) return false;
    switch (v.kind()) {
        case Value::Kind::none: return true;
        case Value::Kind::boolean: return v.asBool() == o.asBool();
        // Follows CPython, which keeps one shared object for each integer from -5 to 256: 7 is the
        // same as 7, while 1000 is not the same as 1000.
        case Value::Kind::integer: return v.asInt() == o.asInt() && v.asInt() >= -5 && v.asInt() <= 256;
        case Value::Kind::string: return v.asStr().text == o.asStr().text;
        // From here on the holders are compared and not the contents: two lists with equal
        // elements that were built separately are not the same, but two names for one list are.
        case Value::Kind::list: return v.asList() == o.asList();
        case Value::Kind::map: return v.asMap() == o.asMap();
        case Value::Kind::nspace: return v.asNamespace() == o.asNamespace();
        case Value::Kind::callable: return v.asCallable() == o.asCallable();
        case Value::Kind::loop: return v.asLoop() == o.asLoop();
        default: return false;
    }
}
bool tEscaped(Renderer&, const Value& v, CallArgs& a) { return (bindArgs("escaped", a, {}), v.isSafe()); }

bool compareTest(const char* name, const Value& v, CallArgs& args, int which) {
    auto a = bindArgs(name, args, {"other"}, 1);
    // Equality and order take different routes: equals answers for values of all kinds, while
    // compare may throw when the two have no order, so the last four can end in an error.
    switch (which) {
        case 0: return equals(v, a[0]);
        case 1: return !equals(v, a[0]);
        case 2: return compare(v, a[0]) > 0;
        case 3: return compare(v, a[0]) >= 0;
        case 4: return compare(v, a[0]) < 0;
        default: return compare(v, a[0]) <= 0;
    }
}
bool tEq(Renderer&, const Value& v, CallArgs& a) { return compareTest("eq", v, a, 0); }
bool tNe(Renderer&, const Value& v, CallArgs& a) { return compareTest("ne", v, a, 1); }
bool tGt(Renderer&, const Value& v, CallArgs& a) { return compareTest("gt", v, a, 2); }
bool tGe(Renderer&, const Value& v, CallArgs& a) { return compareTest("ge", v, a, 3); }
bool tLt(Renderer&, const Value& v, CallArgs& a) { return compareTest("lt", v, a, 4); }
bool tLe(Renderer&, const Value& v, CallArgs& a) { return compareTest("le", v, a, 5); }
bool tIn(Renderer& r, const Value& v, CallArgs& args) {
    auto a = bindArgs("in", args, {"seq"}, 1);
    CallArgs probe;
    (void)r;
    const Value& seq = a[0];
    // For a text the test looks for a part of it, so "b" is in "abc" and the empty text is in
    // every text. For a mapping it asks for the key and not for the value. Everything else is
    // searched element by element.
    if (seq.isString()) {
        if (!v.isString()) throw typeError("'in <string>' requires string as left operand, not " + typeName(v));
        return seq.asString().find(v.asString()) != std::string::npos;
    }
    if (seq.isMap()) return seq.asMap()->find(v) != nullptr;
    for (const Value& item : itemsOf(seq))
        if (equals(item, v)) return true;
    return false;
}

const std::unordered_map<std::string, Test>& tests() {
    // The signs are names as well, so that they can be given as text to the filters that take a
    // test: selectattr("n", ">", 3) does the same as with "gt" or "greaterthan".
    static const std::unordered_map<std::string, Test> table = {
        {"odd", tOdd}, {"even", tEven}, {"divisibleby", tDivisibleby}, {"defined", tDefined},
        {"undefined", tUndefined}, {"filter", tFilter}, {"test", tTest}, {"none", tNone},
        {"boolean", tBoolean}, {"false", tFalse}, {"true", tTrue}, {"integer", tInteger}, {"float", tFloat},
        {"lower", tLower}, {"upper", tUpper}, {"string", tString}, {"mapping", tMapping}, {"number", tNumber},
        {"sequence", tSequence}, {"iterable", tIterable}, {"callable", tCallable}, {"sameas", tSameas},
        {"escaped", tEscaped}, {"in", tIn}, {"==", tEq}, {"eq", tEq}, {"equalto", tEq}, {"!=", tNe},
        {"ne", tNe}, {">", tGt}, {"gt", tGt}, {"greaterthan", tGt}, {">=", tGe}, {"ge", tGe}, {"<", tLt},
        {"lt", tLt}, {"lessthan", tLt}, {"<=", tLe}, {"le", tLe},
    };
    return table;
}

}  // namespace

bool isKnownFilter(const std::string& name) { return filters().count(name) > 0; }
bool isKnownTest(const std::string& name) { return tests().count(name) > 0; }

// The name has to be a known one. at() throws a standard exception and not a template error for
// others, so a caller must have asked isKnownFilter before. The same goes for callTest and
// isKnownTest.
Value callFilter(Renderer& r, const std::string& name, const Value& value, CallArgs& args) {
    return filters().at(name)(r, value, args);
}

bool callTest(Renderer& r, const std::string& name, const Value& value, CallArgs& args) {
    return tests().at(name)(r, value, args);
}

// Makes a new callable on each hit and leaves out untouched on a miss, so the caller decides by
// the return value what an unknown name means.
bool lookupGlobal(const std::string& name, Value& out) {
    NativeFunction fn = nullptr;
    if (name == "range") fn = globalRange;
    else if (name == "list") fn = globalList;
    else if (name == "namespace") fn = globalNamespace;
    else if (name == "print") fn = globalPrint;
    if (!fn) return false;
    out = Value(makeCallable(name, fn));
    return true;
}

bool lookupMethod(const Value& self, const std::string& name, Value& out) {
    NativeFunction fn = nullptr;
    if (self.isString() && kStringMethods.count(name)) fn = stringMethod;
    else if (self.isMap() && kMapMethods.count(name)) fn = mapMethod;
    else if (self.isList() && self.asList()->kind == ListKind::list && kListMethods.count(name)) fn = listMethod;
    else if (self.isList() && self.asList()->kind == ListKind::tuple && kTupleMethods.count(name)) fn = listMethod;
    if (!fn) return false;
    // Binds the value to the method, so "items.append" can be kept and called later and still
    // works on that list. The name goes along because one function serves all methods of a kind.
    out = Value(makeCallable(name, fn, self));
    return true;
}

BoundArgs bindArgs(const std::string& fn, CallArgs& args, std::initializer_list<const char*> names, std::size_t required) {
    // given is kept apart from values so that "not passed" can be told from a none that was
    // passed. For truncate(10, end="") slot 0 and slot 2 are filled, and killwords and leeway are
    // marked as not given, which leads to their defaults.
    BoundArgs b;
    b.values.resize(names.size());
    b.given.resize(names.size(), false);
    if (args.positional.size() > names.size())
        throw typeError(fn + "() takes at most " + std::to_string(names.size()) + " arguments (" +
                        std::to_string(args.positional.size()) + " given)");
    for (std::size_t i = 0; i < args.positional.size(); ++i) {
        // Copied and not moved, so the caller's arguments stay whole and can be used again.
        b.values[i] = args.positional[i];
        b.given[i] = true;
    }
    for (auto& [key, value] : args.named) {
        std::size_t i = 0;
        bool found = false;
        for (const char* n : names) {
            if (key == n) {
                // Positional arguments were placed first, so a name that repeats one of them is
                // found here, as is a name given twice.
                if (b.given[i]) throw typeError(fn + "() got multiple values for argument '" + key + "'");
                b.values[i] = value;
                b.given[i] = true;
                found = true;
                break;
            }
            ++i;
        }
        if (!found) throw typeError(fn + "() got an unexpected keyword argument '" + key + "'");
    }
    // Required parameters are always the first ones in names, so a count is enough. They may be
    // given by position or by name.
    for (std::size_t i = 0; i < required; ++i)
        if (!b.given[i]) throw typeError(fn + "() missing required argument: '" + std::string(names.begin()[i]) + "'");
    return b;
}

// A real is refused even when it is whole, as Python does for indexes and widths: 3.0 raises. The
// second argument only serves to name the parameter in the message.
std::int64_t toIndex(const Value& v, const std::string& what) {
    requireDefined(v);
    if (v.isIntegral()) return v.integral();
    throw typeError("'" + typeName(v) + "' object cannot be interpreted as an integer (" + what + ")");
}

}  // namespace ksv::jinja
