// Checked reading of JSON values into C++ values, shared by every record reader. A value of the
// wrong JSON type is a JsonTypeError; a number outside the target's range is a FormatError,
// never a wrapped or undefined conversion. Readers of outside text parse it with
// parseJsonBounded, which caps size, nesting depth and element count.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "platform/errors.hpp"

namespace ksv {

// A JSON value of another type than the reader needs, or a missing required key.
class JsonTypeError : public FormatError {
public:
    using FormatError::FormatError;
};

template <typename Json>
std::string jsonTypeName(const Json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return "a bool";
        case nlohmann::json::value_t::string: return "a text";
        case nlohmann::json::value_t::array: return "a list";
        case nlohmann::json::value_t::object: return "an object";
        case nlohmann::json::value_t::binary: return "binary data";
        case nlohmann::json::value_t::discarded: return "nothing";
        default: return "a number";
    }
}

template <typename Json>
[[noreturn]] void throwJsonType(std::string_view what, std::string_view expected, const Json& got) {
    throw JsonTypeError("\"" + std::string(what) + "\" must be " + std::string(expected) + ", got " + jsonTypeName(got));
}

// Any JSON number as an integer of type Int: reals are truncated towards zero; a value that
// does not fit (or a real that is not finite) is a FormatError naming `what`.
template <typename Int = std::int64_t, typename Json>
Int jsonToInteger(const Json& v, std::string_view what) {
    static_assert(std::is_integral_v<Int> && !std::is_same_v<Int, bool>);
    using Limits = std::numeric_limits<Int>;
    const auto outOfRange = [&] {
        // Built by appending: GCC 12 warns falsely (-Wrestrict) on a short literal + string.
        std::string message = "\"";
        message.append(what).append("\" is out of range: ").append(v.dump());
        return FormatError(message);
    };
    if (v.is_number_unsigned()) {
        const auto u = v.template get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(Limits::max())) throw outOfRange();
        return static_cast<Int>(u);
    }
    if (v.is_number_integer()) {
        const auto i = v.template get<std::int64_t>();
        if constexpr (std::is_signed_v<Int>) {
            if (i < static_cast<std::int64_t>(Limits::min()) || i > static_cast<std::int64_t>(Limits::max()))
                throw outOfRange();
        } else {
            if (i < 0 || static_cast<std::uint64_t>(i) > Limits::max()) throw outOfRange();
        }
        return static_cast<Int>(i);
    }
    if (v.is_number_float()) {
        const double t = std::trunc(v.template get<double>());
        // Both bounds are powers of two (or zero), so they are exact doubles; NaN fails both tests.
        const double low = static_cast<double>(Limits::min());
        const double high = std::ldexp(1.0, Limits::digits);  // one past the maximum
        if (!(t >= low && t < high)) throw outOfRange();
        return static_cast<Int>(t);
    }
    throwJsonType(what, "a number", v);
}

// A JSON integer literal inside the signed 64-bit range: a real, or an integer beyond the range,
// is of the wrong kind (JsonTypeError) rather than something to round or wrap.
template <typename Json>
std::int64_t jsonToIntegerLiteral(const Json& v, std::string_view what) {
    if (v.is_number_unsigned()) {
        if (v.template get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw JsonTypeError("\"" + std::string(what) + "\" must be an integer of at most 64 bits, got " + v.dump());
        return static_cast<std::int64_t>(v.template get<std::uint64_t>());
    }
    if (!v.is_number_integer()) throwJsonType(what, "an integer", v);
    return v.template get<std::int64_t>();
}

template <typename Json>
double jsonToDouble(const Json& v, std::string_view what) {
    if (!v.is_number()) throwJsonType(what, "a number", v);
    return v.template get<double>();
}

template <typename Json>
bool jsonToBool(const Json& v, std::string_view what) {
    if (!v.is_boolean()) throwJsonType(what, "a bool", v);
    return v.template get<bool>();
}

template <typename Json>
const std::string& jsonToString(const Json& v, std::string_view what) {
    if (!v.is_string()) throwJsonType(what, "a text", v);
    return v.template get_ref<const std::string&>();
}

template <typename Json>
const Json& jsonRequireObject(const Json& v, std::string_view what) {
    if (!v.is_object()) throwJsonType(what, "an object", v);
    return v;
}

// The member of an object under `key`; null when the key is missing or holds null.
template <typename Json>
const Json* jsonMember(const Json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// The member under `key`; JsonTypeError "\"key\" is missing" when it is missing or null.
template <typename Json>
const Json& jsonRequiredMember(const Json& object, std::string_view key) {
    const auto* v = jsonMember(object, key);
    if (!v) throw JsonTypeError("\"" + std::string(key) + "\" is missing");
    return *v;
}

// A text member, none when missing or null; a member of another type is a JsonTypeError.
template <typename Json>
std::optional<std::string> jsonOptionalText(const Json& object, std::string_view key) {
    if (const auto* v = jsonMember(object, key)) return jsonToString(*v, key);
    return std::nullopt;
}

// A whole-number member (reals truncate), none when missing or null.
template <typename Json>
std::optional<std::int64_t> jsonOptionalInteger(const Json& object, std::string_view key) {
    if (const auto* v = jsonMember(object, key)) return jsonToInteger<std::int64_t>(*v, key);
    return std::nullopt;
}

// The bounds of a parse that counts as it builds. Depth counts open containers; elements are the
// scalar values, and the containers too where `countContainers` is set.
struct JsonCountingBounds {
    int maxDepth = 64;
    std::size_t maxElements = 4'000'000;
    bool countContainers = false;
};

// Why a counted parse stopped. `detail` is the parser's own wording, without its "[json...] "
// prefix; `byte` is where it stopped.
struct JsonParseFailure {
    enum class Kind { syntax, numberOutOfRange, tooDeep, tooMany };
    Kind kind = Kind::syntax;
    std::size_t byte = 0;
    std::string detail;
};

struct JsonParseOutcome {
    nlohmann::ordered_json value;
    std::optional<JsonParseFailure> failure;  // set when `value` is not to be used
};

// One linear pass over the text (a SAX reader that builds the value), stopping at the first bound
// crossed. Never throws nlohmann's exceptions, so every reader words each failure its own way; a
// number beyond the range of a double is a failure, not a value.
JsonParseOutcome parseJsonCounting(std::string_view text, const JsonCountingBounds& bounds);

struct JsonLimits {
    std::size_t maxBytes = 64u << 20;
    int maxDepth = 64;
    std::size_t maxElements = 4'000'000;
};

// Parses outside text. FormatError "Invalid JSON at byte N" for bad syntax or a number beyond the
// range of a double, and a FormatError naming the limit for text that is too long, too deep or has too many elements.
nlohmann::ordered_json parseJsonBounded(std::string_view text, const JsonLimits& limits = {});

}  // namespace ksv
