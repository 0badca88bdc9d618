#include "model/json_read.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace ksv {

namespace {

using CountedJson = nlohmann::ordered_json;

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
        // The outermost object of a large text holds a document's sections: were it to regrow,
        // every section read so far would be copied whole, so it starts with room for more than
        // a document has. Small texts (a row's JSON) are not given that room.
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

    static constexpr std::size_t kRootMembers = 64;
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

}  // namespace

JsonParseOutcome parseJsonCounting(std::string_view text, const JsonCountingBounds& bounds) {
    JsonParseOutcome outcome;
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
