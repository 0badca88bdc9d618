#include "model/json_read.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

namespace ksv {

namespace {

using CountedJson = nlohmann::ordered_json;

// The outermost object of a large text holds a document's sections: were it to regrow, every
// section read so far would be copied whole, so it starts with room for more than a document
// has. Small texts (a row's JSON) are not given that room.
constexpr std::size_t kRootMembers = 64;

// nlohmann's own DOM builder with a callback rescans the parent after every closed container
// (to drop discarded values), which makes a long list of objects quadratic. This builder counts
// and checks depth as it goes and never rescans.
class CountingJsonBuilder {
public:
    using number_integer_t = CountedJson::number_integer_t;
    using number_unsigned_t = CountedJson::number_unsigned_t;
    using number_float_t = CountedJson::number_float_t;
    using string_t = CountedJson::string_t;
    using binary_t = CountedJson::binary_t;

    CountingJsonBuilder(CountedJson& root, const JsonCountingBounds& bounds, std::optional<JsonParseFailure>& failure,
                        bool largeText)
        : root_(root), bounds_(bounds), failure_(failure), largeText_(largeText) {}

    bool null() { return scalar(nullptr); }
    bool boolean(bool v) { return scalar(v); }
    bool number_integer(number_integer_t v) { return scalar(v); }
    bool number_unsigned(number_unsigned_t v) { return scalar(v); }
    bool number_float(number_float_t v, const string_t&) { return scalar(v); }
    bool string(string_t& v) { return scalar(std::move(v)); }
    bool binary(binary_t& v) { return scalar(CountedJson::binary(std::move(v))); }

    bool start_object(std::size_t) { return open(CountedJson::value_t::object); }
    bool start_array(std::size_t) { return open(CountedJson::value_t::array); }
    bool key(string_t& k) {
        member_ = &(*stack_.back().value)[std::move(k)];
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
        // 406 is the parser's "number overflow": valid syntax, but no double holds it.
        const auto kind = e.id == 406 ? JsonParseFailure::Kind::numberOutOfRange : JsonParseFailure::Kind::syntax;
        std::string detail = e.what();
        if (!detail.empty() && detail[0] == '[') {
            const std::size_t close = detail.find("] ");
            if (close != std::string::npos) detail.erase(0, close + 2);
        }
        failure_ = JsonParseFailure{kind, position, std::move(detail)};
        return false;
    }

private:
    bool counted() {
        if (++elements_ <= bounds_.maxElements) return true;
        failure_ = JsonParseFailure{JsonParseFailure::Kind::tooMany, 0,
                                    "more than " + std::to_string(bounds_.maxElements) + " elements"};
        return false;
    }

    template <typename Value>
    CountedJson* place(Value&& v) {
        if (stack_.empty()) {
            root_ = CountedJson(std::forward<Value>(v));
            return &root_;
        }
        CountedJson& top = *stack_.back().value;
        if (top.is_array()) {
            top.emplace_back(std::forward<Value>(v));
            return &top.back();
        }
        *member_ = CountedJson(std::forward<Value>(v));
        return member_;
    }

    template <typename Value>
    bool scalar(Value&& v) {
        if (!counted()) return false;
        place(std::forward<Value>(v));
        return true;
    }

    bool open(CountedJson::value_t type) {
        if (stack_.size() >= static_cast<std::size_t>(std::max(bounds_.maxDepth, 0))) {
            failure_ = JsonParseFailure{JsonParseFailure::Kind::tooDeep, 0,
                                        "more than " + std::to_string(bounds_.maxDepth) + " levels"};
            return false;
        }
        if (bounds_.countContainers && !counted()) return false;
        const std::size_t hint = stack_.empty() ? (largeText_ ? kRootMembers : 0) : stack_.back().childMembers;
        CountedJson* opened = place(type);
        // The objects of one array are mostly rows of one shape: sized like the one before, an
        // object's members never regrow (a regrowth copies every key, since the keys are const).
        if (hint > 0 && opened->is_object()) opened->get_ref<CountedJson::object_t&>().reserve(hint);
        stack_.push_back({opened, 0});
        return true;
    }

    bool close() {
        const CountedJson* closed = stack_.back().value;
        stack_.pop_back();
        if (!stack_.empty() && closed->is_object()) stack_.back().childMembers = closed->size();
        return true;
    }

    static constexpr std::size_t kLargeText = 64 * 1024;

    struct Open {
        CountedJson* value;
        std::size_t childMembers;  // members of the last object closed inside this one
    };

    CountedJson& root_;
    const JsonCountingBounds& bounds_;
    std::optional<JsonParseFailure>& failure_;
    std::vector<Open> stack_;
    CountedJson* member_ = nullptr;
    std::size_t elements_ = 0;
    bool largeText_ = false;

public:
    static bool isLarge(std::string_view text) { return text.size() >= kLargeText; }
};

// A reader of valid JSON straight from the text into the value, for the common case: the
// library's lexer takes a text one byte at a time through its input adapter and copies every
// byte into its token buffer too, so most of a large import went into it. This reader builds
// exactly what the library's parse with CountingJsonBuilder builds (the same kinds of number, the
// same members in the same order, the last of two equal keys winning in the first one's place)
// and counts and bounds the same way. It turns down anything it is not sure of, never wording a
// failure: bad syntax, a bound crossed, a byte-order mark, a real that does not convert exactly;
// the library's parse then reads the text and says what is wrong, so every failure stays as it was.
class DirectJsonReader {
public:
    DirectJsonReader(std::string_view text, const JsonCountingBounds& bounds, bool largeText)
        : at_(text.data()), end_(text.data() + text.size()), bounds_(bounds), largeText_(largeText) {}

    // Deeper bounds than this are left to the library's reader, which keeps no native stack.
    static constexpr int kMaxDirectDepth = 256;

    bool read(CountedJson& out) {
        if (bounds_.maxDepth > kMaxDirectDepth) return false;
        if (at_ != end_ && static_cast<unsigned char>(*at_) == 0xEF) return false;  // a byte-order mark
        skipSpace();
        if (!value(out, 0, largeText_ ? kRootMembers : 0)) return false;
        skipSpace();
        return at_ == end_;
    }

private:
    void skipSpace() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }

    bool counted() { return ++elements_ <= bounds_.maxElements; }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }

    // `hint`: the members of the object read before this one in the same container.
    bool value(CountedJson& out, int depth, std::size_t hint) {
        if (at_ == end_) return false;
        switch (*at_) {
            case '{': return object(out, depth, hint);
            case '[': return array(out, depth);
            case '"': {
                if (!counted()) return false;
                std::string text;
                if (!string(text)) return false;
                out = CountedJson(std::move(text));
                return true;
            }
            case 't':
                out = true;
                return counted() && literal("true");
            case 'f':
                out = false;
                return counted() && literal("false");
            case 'n':
                out = nullptr;
                return counted() && literal("null");
            default: return counted() && number(out);
        }
    }

    bool open(int depth) {
        if (depth >= bounds_.maxDepth) return false;
        if (bounds_.countContainers && !counted()) return false;
        ++at_;
        skipSpace();
        return true;
    }

    // Right after an opening bracket: true, past it, where the container closes at once.
    bool closesAtOnce(char close) {
        if (at_ == end_ || *at_ != close) return false;
        ++at_;
        return true;
    }

    // One element or member value; `lastMembers` follows the objects read in the container.
    bool element(CountedJson& out, int depth, std::size_t& lastMembers) {
        if (!value(out, depth, lastMembers)) return false;
        if (out.is_object()) lastMembers = out.size();
        return true;
    }

    // What follows an element: a comma (another one comes) or the container's end (`closed`).
    bool separator(char close, bool& closed) {
        skipSpace();
        if (at_ == end_ || (*at_ != ',' && *at_ != close)) return false;
        closed = *at_++ == close;
        skipSpace();
        return true;
    }

    bool array(CountedJson& out, int depth) {
        if (!open(depth)) return false;
        out = CountedJson::array();
        auto& elements = out.get_ref<CountedJson::array_t&>();
        if (closesAtOnce(']')) return true;
        std::size_t lastMembers = 0;
        for (bool closed = false; !closed;)
            if (!element(elements.emplace_back(), depth + 1, lastMembers) || !separator(']', closed)) return false;
        return true;
    }

    bool object(CountedJson& out, int depth, std::size_t hint) {
        if (!open(depth)) return false;
        out = CountedJson::object();
        if (hint > 0) out.get_ref<CountedJson::object_t&>().reserve(hint);
        if (closesAtOnce('}')) return true;
        std::size_t lastMembers = 0;
        for (bool closed = false; !closed;) {
            std::string key;
            if (at_ == end_ || *at_ != '"' || !string(key)) return false;
            skipSpace();
            if (at_ == end_ || *at_ != ':') return false;
            ++at_;
            skipSpace();
            if (!element(out[std::move(key)], depth + 1, lastMembers) || !separator('}', closed)) return false;
        }
        return true;
    }

    static bool continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

    // One UTF-8 sequence of two to four bytes at `at_`, taken as RFC 3629 allows it (no overlong
    // forms, no surrogates, nothing past U+10FFFF), as the library checks it.
    bool utf8Sequence(std::string& out) {
        const auto* u = reinterpret_cast<const unsigned char*>(at_);
        const std::size_t left = static_cast<std::size_t>(end_ - at_);
        const unsigned char c = u[0];
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (left < length || u[1] < low || u[1] > high) return false;
        for (std::size_t i = 2; i < length; ++i)
            if (!continuation(u[i])) return false;
        out.append(at_, length);
        at_ += length;
        return true;
    }

    bool hex4(unsigned& out) {
        if (end_ - at_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *at_++;
            unsigned digit = 0;
            if (c >= '0' && c <= '9')
                digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
            out = out * 16 + digit;
        }
        return true;
    }

    static void appendCodePoint(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    bool escape(std::string& out) {
        if (at_ == end_) return false;
        switch (*at_++) {
            case '"': out += '"'; return true;
            case '\\': out += '\\'; return true;
            case '/': out += '/'; return true;
            case 'b': out += '\b'; return true;
            case 'f': out += '\f'; return true;
            case 'n': out += '\n'; return true;
            case 'r': out += '\r'; return true;
            case 't': out += '\t'; return true;
            case 'u': break;
            default: return false;
        }
        unsigned cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned second = 0;
            if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
            at_ += 2;
            if (!hex4(second) || second < 0xDC00 || second > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (second - 0xDC00);
        }
        appendCodePoint(out, cp);
        return true;
    }

    // A string at its opening quote, appended to `out`.
    bool string(std::string& out) {
        ++at_;
        // Most texts hold plain ASCII only: found whole, they are copied once.
        const char* plain = at_;
        while (plain != end_) {
            const auto c = static_cast<unsigned char>(*plain);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
            ++plain;
        }
        if (plain != end_ && *plain == '"') {
            out.append(at_, plain);
            at_ = plain + 1;
            return true;
        }
        for (;;) {
            const char* run = at_;
            while (at_ != end_) {
                const auto c = static_cast<unsigned char>(*at_);
                if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
                ++at_;
            }
            out.append(run, at_);
            if (at_ == end_) return false;
            const auto c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                ++at_;
                if (!escape(out)) return false;
            } else if (!utf8Sequence(out)) {
                return false;
            }
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // A number as the library's lexer reads it: an integer without sign is unsigned, with a
    // minus signed, and one beyond 64 bits a real; anything with a fraction or an exponent a real.
    bool number(CountedJson& out) {
        const char* start = at_;
        const bool negative = *at_ == '-';
        if (negative) ++at_;
        if (at_ == end_) return false;
        if (*at_ == '0') {
            ++at_;
        } else if (digit(*at_)) {
            while (at_ != end_ && digit(*at_)) ++at_;
        } else {
            return false;
        }
        bool integer = true;
        if (at_ != end_ && *at_ == '.') {
            integer = false;
            ++at_;
            if (at_ == end_ || !digit(*at_)) return false;
            while (at_ != end_ && digit(*at_)) ++at_;
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            integer = false;
            ++at_;
            if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
            if (at_ == end_ || !digit(*at_)) return false;
            while (at_ != end_ && digit(*at_)) ++at_;
        }
        if (integer) {
            if (negative) {
                std::int64_t v = 0;
                const auto r = std::from_chars(start, at_, v);
                if (r.ec == std::errc() && r.ptr == at_) {
                    out = v;
                    return true;
                }
            } else {
                std::uint64_t v = 0;
                const auto r = std::from_chars(start, at_, v);
                if (r.ec == std::errc() && r.ptr == at_) {
                    out = v;
                    return true;
                }
            }
        }
        // A real, or an integer too wide for 64 bits; one that over- or underflows is left to
        // the library, which has its own ways with both.
        double v = 0;
        const auto r = std::from_chars(start, at_, v);
        if (r.ec != std::errc() || r.ptr != at_ || !std::isfinite(v)) return false;
        out = v;
        return true;
    }

    const char* at_;
    const char* end_;
    const JsonCountingBounds& bounds_;
    bool largeText_;
    std::size_t elements_ = 0;
};

}  // namespace

JsonParseOutcome parseJsonCounting(std::string_view text, const JsonCountingBounds& bounds) {
    JsonParseOutcome outcome;
    if (DirectJsonReader(text, bounds, CountingJsonBuilder::isLarge(text)).read(outcome.value)) return outcome;
    outcome.value = nullptr;
    CountingJsonBuilder builder(outcome.value, bounds, outcome.failure, CountingJsonBuilder::isLarge(text));
    const bool ok = CountedJson::sax_parse(text.begin(), text.end(), &builder);
    if (!ok && !outcome.failure) outcome.failure = JsonParseFailure{JsonParseFailure::Kind::syntax, 0, "unreadable"};
    if (outcome.failure) outcome.value = nullptr;
    return outcome;
}

nlohmann::ordered_json parseJsonBounded(std::string_view text, const JsonLimits& limits) {
    if (text.size() > limits.maxBytes)
        throw FormatError("JSON text is too long: " + std::to_string(text.size()) + " bytes, at most " +
                          std::to_string(limits.maxBytes));
    JsonParseOutcome outcome = parseJsonCounting(text, {limits.maxDepth, limits.maxElements, false});
    if (!outcome.failure) return std::move(outcome.value);
    switch (outcome.failure->kind) {
        case JsonParseFailure::Kind::tooDeep:
            throw FormatError("JSON is nested too deeply: more than " + std::to_string(limits.maxDepth) + " levels");
        case JsonParseFailure::Kind::tooMany:
            throw FormatError("JSON has too many elements: more than " + std::to_string(limits.maxElements));
        default: throw FormatError("Invalid JSON at byte " + std::to_string(outcome.failure->byte));
    }
}

}  // namespace ksv
