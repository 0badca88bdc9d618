/*
 * Turns JSON or YAML text into one ordered JSON value while holding it to limits on bytes, depth
 * and nodes. JSON goes to a counting parser; YAML is checked for UTF-8 and then read as a stream
 * of events, which a builder assembles on a stack of open containers until the root is complete.
 * The entry that takes either format tries JSON first when the text opens like a JSON container,
 * and turns to YAML only after a syntax error. A crossed limit raises DocumentLimitError and bad
 * content raises FormatError.
 */
#include "packs/yaml_json_reader.hpp"

#include <glib.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_set>
#include <vector>

#include "jinja/text_util.hpp"
#include "model/json_read.hpp"

namespace ksv {

namespace {

using Json = nlohmann::ordered_json;

// Runs before any parsing, so an oversized text costs nothing more. A text of exactly maxBytes is
// accepted.
void checkSize(std::string_view text, const DocumentLimits& limits) {
    if (text.size() > limits.maxBytes)
        throw DocumentLimitError("document is larger than " + std::to_string(limits.maxBytes) + " bytes");
}

[[noreturn]] void tooDeep(const DocumentLimits& limits) {
    throw DocumentLimitError("document nests deeper than " + std::to_string(limits.maxDepth) + " levels");
}

[[noreturn]] void tooMany(const DocumentLimits& limits) {
    throw DocumentLimitError("document has more than " + std::to_string(limits.maxNodes) + " nodes");
}

// yaml-cpp counts lines from zero, hence the one added.
std::string lineOf(const YAML::Mark& mark) { return " (line " + std::to_string(mark.line + 1) + ")"; }

// False for an empty text, so a lone "+" or "-" is not taken for a number once its sign is
// removed.
bool allOf(std::string_view s, bool (*pred)(char)) {
    if (s.empty()) return false;
    for (char c : s)
        if (!pred(c)) return false;
    return true;
}
bool isDec(char c) { return c >= '0' && c <= '9'; }
bool isOct(char c) { return c >= '0' && c <= '7'; }
bool isHex(char c) { return isDec(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Integers beyond 64 bits signed become unsigned, as the JSON reader makes them, then reals.
Json integerValue(std::string_view digits, int base, bool negative) {
    std::uint64_t u = 0;
    auto res = std::from_chars(digits.data(), digits.data() + digits.size(), u, base);
    // Fails when the digits overflow 64 bits, which leads to the real number below:
    // 18446744073709551615 is kept as unsigned, and one more becomes a double.
    if (res.ec == std::errc() && res.ptr == digits.data() + digits.size()) {
        if (!negative) {
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
            return u;
        }
        // The smallest signed value has a magnitude one above the largest, so -9223372036854775808
        // stays an integer while -9223372036854775809 becomes a double. The negation is done in
        // 128 bits to avoid overflow.
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1)
            return static_cast<std::int64_t>(-static_cast<__int128>(u));
    }
    double d = 0;
    if (base == 10) {
        std::from_chars(digits.data(), digits.data() + digits.size(), d);
    } else {
        // Setting bit 0x20 lowers an ASCII letter, so 'F' and 'f' both give 15.
        for (char c : digits) d = d * base + (isDec(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return negative ? -d : d;
}

// Accepts an optional sign, digits with an optional fraction, and an optional exponent that must
// have digits. "1.", ".5" and "1e3" pass; ".", "1e" and "1.2.3" do not and remain strings.
bool isCoreFloat(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t intStart = i;
    while (i < s.size() && isDec(s[i])) ++i;
    bool intDigits = i > intStart;
    bool fracDigits = false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        std::size_t f = i;
        while (i < s.size() && isDec(s[i])) ++i;
        fracDigits = i > f;
        if (!intDigits && !fracDigits) return false;
    } else if (!intDigits) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t e = i;
        while (i < s.size() && isDec(s[i])) ++i;
        if (i == e) return false;
    }
    return i == s.size();
}

// Builds the document from yaml-cpp's events, counting nodes (aliases by the size of what they
// repeat) and depth as they arrive, so a hostile document stops before it has grown.
class BoundedBuilder : public YAML::EventHandler {
public:
    // Keeps only a reference, so the limits must outlive the builder.
    explicit BoundedBuilder(const DocumentLimits& limits) : limits_(limits) {}

    Json takeRoot() { return std::move(root_); }
    bool hasRoot() const { return hasRoot_; }

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}

    // A scalar counts as one node of depth 0; a container's depth is one more than that of its
    // deepest child.
    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override { addNode(Json(nullptr), mark, anchor, 1, 0); }

    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        auto it = anchors_.find(anchor);
        // Anchors are recorded when their node completes, so a container that refers to itself, as
        // in &a [*a], ends here instead of recursing.
        if (it == anchors_.end()) throw FormatError("YAML alias refers to a node that is not complete" + lineOf(mark));
        // counted before the copy is made, so repeating a large node stops before it is built
        count(it->second.nodes);
        // Passes anchor 0, meaning none, because an alias does not define an anchor. It bypasses
        // addNode, which would count the nodes a second time.
        addCompleted(it->second.value, mark, 0, it->second.nodes, it->second.depth);
    }

    void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor, const std::string& value) override {
        addNode(scalarValue(mark, tag, value), mark, anchor, 1, 0);
    }

    void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor, YAML::EmitterStyle::value) override {
        open(mark, tag, anchor, false);
    }
    void OnSequenceEnd() override { close(); }

    void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor, YAML::EmitterStyle::value) override {
        open(mark, tag, anchor, true);
    }
    void OnMapEnd() override { close(); }

private:
    // A container still being filled. The stack holds one frame per open level, and the last one
    // receives the next finished node.
    struct Frame {
        Json value;
        bool isMap;
        YAML::anchor_t anchor;
        // The total before this container was counted, so the difference at its end includes the
        // container itself.
        std::size_t nodesAtStart;
        int deepest;  // levels below this one, aliases included
        // Set between a key and its value. While it is empty, the next node to arrive in a map is
        // a key.
        std::optional<std::string> key;
        std::unordered_set<std::string> keys;
        YAML::Mark mark;
    };
    // A finished copy with its node count and depth, so an alias can be checked against the limits
    // without walking the value.
    struct Anchored {
        Json value;
        std::size_t nodes;
        int depth;
    };

    void count(std::size_t n) {
        nodes_ += n;
        if (nodes_ > limits_.maxNodes) tooMany(limits_);
    }

    // JSON keys are strings, so scalar keys are written out in their resolved form. The keys 16,
    // 0x10 and "16" therefore all become "16" and count as duplicates of one another.
    static std::string keyText(const Json& key, const YAML::Mark& mark) {
        if (key.is_string()) return key.get<std::string>();
        if (key.is_boolean()) return key.get<bool>() ? "true" : "false";
        if (key.is_null()) return "null";
        // Has to come before the integer test, which is also true for unsigned numbers and would
        // read a large one as negative.
        if (key.is_number_unsigned()) return std::to_string(key.get<std::uint64_t>());
        if (key.is_number_integer()) return std::to_string(key.get<std::int64_t>());
        if (key.is_number_float()) return jinja::text::floatRepr(key.get<double>());
        throw FormatError("YAML mapping keys must be scalars" + lineOf(mark));
    }

    Json scalarValue(const YAML::Mark& mark, const std::string& tag, const std::string& value) {
        // yaml-cpp gives plain scalars the tag "?" and quoted ones "!", so 12 becomes a number and
        // "12" in quotes stays a string.
        if (tag == "?" || tag.empty()) return resolvePlainScalar(value);
        if (tag == "!" || tag == "tag:yaml.org,2002:str") return value;
        Json resolved = resolvePlainScalar(value);
        if (tag == "tag:yaml.org,2002:int" && resolved.is_number_integer()) return resolved;
        if (tag == "tag:yaml.org,2002:int" && resolved.is_number_unsigned()) return resolved;
        // An integer is accepted under the float tag and converted, so !!float 3 gives 3.0. The
        // reverse, !!int 3.0, is refused.
        if (tag == "tag:yaml.org,2002:float" && resolved.is_number()) return resolved.get<double>();
        if (tag == "tag:yaml.org,2002:bool" && resolved.is_boolean()) return resolved;
        if (tag == "tag:yaml.org,2002:null" && resolved.is_null()) return resolved;
        throw FormatError("YAML value " + jinja::text::stringRepr(value) + " does not fit its tag " + tag + lineOf(mark));
    }

    void checkContainerTag(const std::string& tag, bool isMap, const YAML::Mark& mark) {
        if (tag.empty() || tag == "?" || tag == "!") return;
        if (isMap && tag == "tag:yaml.org,2002:map") return;
        if (!isMap && tag == "tag:yaml.org,2002:seq") return;
        throw FormatError("unsupported YAML tag " + tag + lineOf(mark));
    }

    void open(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor, bool isMap) {
        checkContainerTag(tag, isMap, mark);
        // Refuses a list or map in key position before it is opened, rather than after its content
        // has been built.
        if (!stack_.empty() && stack_.back().isMap && !stack_.back().key)
            throw FormatError("YAML mapping keys must be scalars" + lineOf(mark));
        if (static_cast<int>(stack_.size()) + 1 > limits_.maxDepth) tooDeep(limits_);
        count(1);
        // Subtracts the node just counted. For a root [a, b] the start is 0 and the total at the
        // end is 3: two scalars and the list.
        stack_.push_back(Frame{isMap ? Json::object() : Json::array(), isMap, anchor, nodes_ - 1, 0, std::nullopt, {}, mark});
    }

    void close() {
        // The frame leaves the stack before its value is placed, so that the new last frame is its
        // parent.
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        addCompleted(std::move(frame.value), frame.mark, frame.anchor, nodes_ - frame.nodesAtStart, frame.deepest + 1);
    }

    void addNode(Json value, const YAML::Mark& mark, YAML::anchor_t anchor, std::size_t nodes, int depth) {
        count(nodes);
        addCompleted(std::move(value), mark, anchor, nodes, depth);
    }

    // Places a finished node (already counted) into its parent.
    void addCompleted(Json value, const YAML::Mark& mark, YAML::anchor_t anchor, std::size_t nodes, int depth) {
        // Matters for aliases, which bring their whole depth at once: with a limit of 3, a
        // repeated value of depth 2 inside two open containers makes 4 and is refused.
        if (static_cast<int>(stack_.size()) + depth > limits_.maxDepth) tooDeep(limits_);
        // Stores a copy, and must do so before the value is moved into the root or the parent.
        if (anchor) anchors_[anchor] = Anchored{value, nodes, depth};
        if (stack_.empty()) {
            root_ = std::move(value);
            hasRoot_ = true;
            return;
        }
        Frame& parent = stack_.back();
        parent.deepest = std::max(parent.deepest, depth);
        if (!parent.isMap) {
            parent.value.push_back(std::move(value));
            return;
        }
        // The first node of each pair ends up here as the key and is held until its value arrives.
        // Duplicates are refused, since a later value would otherwise replace the earlier one.
        if (!parent.key) {
            std::string key = keyText(value, mark);
            if (!parent.keys.insert(key).second) throw FormatError("duplicate key \"" + key + "\" in a YAML mapping" + lineOf(mark));
            parent.key = std::move(key);
            return;
        }
        parent.value[*parent.key] = std::move(value);
        // Makes the next node a key again.
        parent.key.reset();
    }

    const DocumentLimits& limits_;
    std::vector<Frame> stack_;
    std::map<YAML::anchor_t, Anchored> anchors_;
    std::size_t nodes_ = 0;
    Json root_;
    bool hasRoot_ = false;
};

// Only a hint taken from the first character that is not blank. A top-level scalar such as 12 or
// "x" is left to the YAML reader.
bool looksLikeJson(std::string_view text) {
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        return c == '{' || c == '[';
    }
    return false;
}

}  // namespace

// Only the spellings listed here are special, so yes, no and on remain strings. The order runs
// from exact words through integers to reals, and what fits none of them is returned as text.
Json resolvePlainScalar(const std::string& s) {
    if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return nullptr;
    if (s == "true" || s == "True" || s == "TRUE") return true;
    if (s == "false" || s == "False" || s == "FALSE") return false;
    std::string_view v = s;
    bool negative = false;
    std::string_view body = v;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    // A leading zero does not mean octal: 010 is ten.
    if (allOf(body, isDec)) return integerValue(body, 10, negative);
    // Tests the text with its sign, unlike the decimal case, so "0o17" gives 15 while "-0o17" and
    // "-0x10" stay strings.
    if (v.size() > 2 && v.substr(0, 2) == "0o" && allOf(v.substr(2), isOct)) return integerValue(v.substr(2), 8, false);
    if (v.size() > 2 && v.substr(0, 2) == "0x" && allOf(v.substr(2), isHex)) return integerValue(v.substr(2), 16, false);
    if (body == ".inf" || body == ".Inf" || body == ".INF")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (v == ".nan" || v == ".NaN" || v == ".NAN") return std::numeric_limits<double>::quiet_NaN();
    if (isCoreFloat(v)) {
        double d = 0;
        // from_chars takes a leading minus but not a plus, so the plus is cut off.
        std::string_view digits = v[0] == '+' ? v.substr(1) : v;
        auto res = std::from_chars(digits.data(), digits.data() + digits.size(), d);
        // The conversion leaves d untouched in this case, so the result is chosen by hand: 1e400
        // gives infinity, -1e400 gives minus infinity and 1e-400 gives 0. A character always
        // follows the "e", as isCoreFloat has required digits there.
        if (res.ec == std::errc::result_out_of_range) {
            // beyond the range of a real: keep the magnitude's direction
            bool tiny = digits.find_first_of("eE") != std::string_view::npos &&
                        digits[digits.find_first_of("eE") + 1] == '-';
            d = tiny ? 0.0 : std::numeric_limits<double>::infinity();
            if (negative) d = -d;
        }
        return d;
    }
    return s;
}

namespace {

// Hands a parse failure back instead of throwing it, so the caller can decide by its kind; only
// the size check throws.
JsonParseOutcome attemptJson(std::string_view text, const DocumentLimits& limits) {
    checkSize(text, limits);
    return parseJsonCounting(text, {limits.maxDepth, limits.maxNodes, true});
}

[[noreturn]] void throwJsonFailure(const JsonParseFailure& failure, const DocumentLimits& limits) {
    switch (failure.kind) {
        // The helpers never return, so no case falls through to the next.
        case JsonParseFailure::Kind::tooDeep: tooDeep(limits);
        case JsonParseFailure::Kind::tooMany: tooMany(limits);
        default: throw FormatError(failure.detail);
    }
}

}  // namespace

Json readJsonValue(std::string_view text, const DocumentLimits& limits) {
    JsonParseOutcome outcome = attemptJson(text, limits);
    if (outcome.failure) throwJsonFailure(*outcome.failure, limits);
    return std::move(outcome.value);
}

Json readYamlValue(std::string_view text, const DocumentLimits& limits) {
    checkSize(text, limits);
    // YAML is Unicode text; a byte that is not UTF-8 is refused here, as the JSON reader
    // refuses it, rather than passed on into the document. NULs are left to the YAML parser.
    for (std::size_t from = 0; from < text.size();) {
        // The GLib check rejects a NUL inside the given length, so the text is validated in the
        // stretches between NULs. Without a further NUL, find gives npos and the minimum is the
        // end of the text.
        const std::size_t nul = std::min(text.find('\0', from), text.size());
        const char* invalid = nullptr;
        if (!g_utf8_validate_len(text.data() + from, nul - from, &invalid)) {
            // The pointer marks the first bad byte, and the line is one more than the number of
            // line breaks before it.
            const auto at = invalid - text.data();
            const auto line = std::count(text.begin(), text.begin() + at, '\n') + 1;
            throw FormatError("YAML text is not valid UTF-8 (line " + std::to_string(line) + ")");
        }
        from = nul + 1;
    }
    std::istringstream in{std::string(text)};
    BoundedBuilder builder(limits);
    try {
        YAML::Parser parser(in);
        // A text without any document, such as an empty one, gives null rather than an error.
        if (!parser.HandleNextDocument(builder)) return nullptr;
        // A separate builder keeps a second document from touching the first one's root, and holds
        // it to the same limits while it is read.
        BoundedBuilder rest(limits);
        if (parser.HandleNextDocument(rest)) throw FormatError("expected a single YAML document, found more");
    } catch (const YAML::Exception& e) {
        // Turns the parser's own exceptions into the error type used for bad content, so callers
        // need not know yaml-cpp.
        throw FormatError(e.what());
    }
    return builder.takeRoot();
}

Json readYamlOrJsonValue(std::string_view text, const DocumentLimits& limits) {
    if (looksLikeJson(text)) {
        JsonParseOutcome outcome = attemptJson(text, limits);
        if (!outcome.failure) return std::move(outcome.value);
        // Only a syntax error means "not JSON after all" (a YAML flow mapping such as {a: 1});
        // a bound crossed or a number no double holds is the document's fault either way.
        if (outcome.failure->kind != JsonParseFailure::Kind::syntax) throwJsonFailure(*outcome.failure, limits);
    }
    return readYamlValue(text, limits);
}

Json parseYamlOrJsonMap(std::string_view text, const DocumentLimits& limits) {
    Json root = readYamlOrJsonValue(text, limits);
    // An empty text is refused here too, since it reads as null.
    if (!root.is_object()) throw FormatError("YAML/JSON root must be a mapping");
    return root;
}

}  // namespace ksv
