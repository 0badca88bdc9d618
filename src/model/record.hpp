// The mechanism every record of the program is built on. A record is a plain aggregate struct
// with value semantics that names itself and lists its fields once:
//
//     struct SyncModel {
//         static constexpr std::string_view kRecordName = "SyncModel";
//         std::int64_t version = 0;
//         ...
//         static constexpr auto fields = std::make_tuple(
//             field("version", &SyncModel::version), ...);
//         friend bool operator==(const SyncModel&, const SyncModel&) = default;
//     };
//
// From that list come its text form (toString: "SyncModel(version: 0, ...)"), its hash (the
// record's name, then every field in order, through HashCombiner; std::hash<R> too), its JSON
// object (toJson: every key in field order, none as null) and a field-wise reader (fromJson).
// A field's JSON key defaults to its name; `.required()` makes a missing key an error, other
// missing or null keys keep the member's default.
//
// A record whose JSON follows rules of its own (converters, leniency, keys left out) defines a
// member `ordered_json toJson() const` and a static `R fromJson(const ordered_json&)`; toJson(r),
// fromJson<R>(j) and records holding it as a field then use those, while fieldsToJson and
// fieldsFromJson stay available to the record's own code for the field-wise part.
//
// Equality: `= default` is right for records whose fields compare by plain ==. A record with a
// floating field or a JSON value (also inside an optional, list or map) defines
//     friend bool operator==(const R& a, const R& b) { return fieldsEqual(a, b); }
// so 0.0 equals -0.0, a NaN equals itself, and JSON compares by content. Sets are OrderedSet
// (printed in insertion order, compared and hashed without it); variants never equal across
// alternatives. The compiler checks that `fields` lists every member exactly once.
#pragma once

#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/date_time.hpp"
#include "model/deep_json.hpp"
#include "model/duration_text.hpp"
#include "model/enum_info.hpp"
#include "model/json_read.hpp"
#include "model/number_text.hpp"
#include "model/ordered_set.hpp"
#include "model/uuid.hpp"
#include "platform/hash.hpp"

namespace ksv {

template <typename C, typename M>
struct Field {
    using Class = C;
    using Member = M;
    std::string_view name;
    M C::*member;
    std::string_view jsonKey;
    bool isRequired = false;

    constexpr Field required() const {
        Field f = *this;
        f.isRequired = true;
        return f;
    }
};

template <typename C, typename M>
constexpr Field<C, M> field(std::string_view name, M C::*member) {
    return {name, member, name};
}
template <typename C, typename M>
constexpr Field<C, M> field(std::string_view name, M C::*member, std::string_view jsonKey) {
    return {name, member, jsonKey};
}

template <typename R>
concept Record = requires {
    { R::kRecordName } -> std::convertible_to<std::string_view>;
    std::tuple_size<std::remove_cvref_t<decltype(R::fields)>>::value;
};

// The hash of an absent optional value, the same in every record.
inline constexpr std::size_t kAbsentHash = 0x5bd1e995;

namespace detail {

// IsOptional comes from platform/hash.hpp.
template <typename T> struct IsVector : std::false_type {};
template <typename T, typename A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <typename T> struct IsOrderedSet : std::false_type {};
template <typename T> struct IsOrderedSet<OrderedSet<T>> : std::true_type {};
template <typename T> struct IsMap : std::false_type {};
template <typename K, typename V, typename C, typename A> struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <typename K, typename V, typename H, typename E, typename A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <typename T> struct IsVariant : std::false_type {};
template <typename... T> struct IsVariant<std::variant<T...>> : std::true_type {};
template <typename T> struct IsChronoDuration : std::false_type {};
template <typename R, typename P> struct IsChronoDuration<std::chrono::duration<R, P>> : std::true_type {};
template <typename T>
constexpr bool kIsJson = std::is_same_v<T, nlohmann::ordered_json> || std::is_same_v<T, nlohmann::json>;
template <typename T>
constexpr bool kDependentFalse = false;

template <typename F>
void forEachField(F&& f, const auto& fields) {
    std::apply([&](const auto&... fs) { (f(fs), ...); }, fields);
}

// Counts an aggregate's members: the most initialisers that brace-initialise it.
struct AnyMember {
    template <typename T>
    operator T() const;
};
template <typename T, typename... A>
constexpr std::size_t aggregateArity() {
    if constexpr (requires { T{std::declval<A>()..., std::declval<AnyMember>()}; })
        return aggregateArity<T, A..., AnyMember>();
    else
        return sizeof...(A);
}

template <typename R, std::size_t I, std::size_t J>
constexpr bool fieldsClash() {
    const auto& a = std::get<I>(R::fields);
    const auto& b = std::get<J>(R::fields);
    if (a.name == b.name || a.jsonKey == b.jsonKey) return true;
    if constexpr (std::is_same_v<decltype(a.member), decltype(b.member)>) return a.member == b.member;
    return false;
}
// Every ordered pair (A, B) with A < B, as the indices K = A * n + B.
template <typename R, std::size_t N, std::size_t... K>
constexpr bool anyFieldsClash(std::index_sequence<K...>) {
    return ((K / N < K % N && fieldsClash<R, K / N, K % N>()) || ...);
}

template <typename R>
constexpr bool checkFields() {
    constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(R::fields)>>;
    static_assert(!anyFieldsClash<R, n>(std::make_index_sequence<n * n>{}),
                  "a record lists a member, name or JSON key twice in its fields");
    if constexpr (std::is_aggregate_v<R>)
        static_assert(aggregateArity<R>() == n, "a record's fields must list every member of the struct");
    return true;
}

}  // namespace detail

template <typename T>
std::string valueText(const T& v);
template <typename T>
std::size_t valueHash(const T& v);
template <typename T>
bool valueEquals(const T& a, const T& b);
template <typename T>
nlohmann::ordered_json valueToJson(const T& v);
template <typename T, typename Json>
T valueFromJson(const Json& v, std::string_view what);

// "Name(field: value, field: value)"
template <Record R>
std::string toString(const R& r) {
    static_assert(detail::checkFields<R>());
    std::string out(R::kRecordName);
    out += '(';
    bool first = true;
    detail::forEachField(
        [&](const auto& f) {
            if (!first) out += ", ";
            first = false;
            out += f.name;
            out += ": ";
            out += valueText(r.*(f.member));
        },
        R::fields);
    out += ')';
    return out;
}

template <Record R>
std::size_t recordHash(const R& r) {
    static_assert(detail::checkFields<R>());
    HashCombiner c;
    // The record's name is its kind identity, so kinds with the same field values hash apart.
    c.add(std::hash<std::string_view>{}(R::kRecordName));
    detail::forEachField([&](const auto& f) { c.add(valueHash(r.*(f.member))); }, R::fields);
    return c.finish();
}

// Field-wise equality by each field's kind, for records that cannot use `= default`.
template <Record R>
bool fieldsEqual(const R& a, const R& b) {
    static_assert(detail::checkFields<R>());
    bool equal = true;
    detail::forEachField(
        [&](const auto& f) { equal = equal && valueEquals(a.*(f.member), b.*(f.member)); }, R::fields);
    return equal;
}

template <typename R>
concept HasOwnJsonWriter = requires(const R& r) { { r.toJson() } -> std::same_as<nlohmann::ordered_json>; };
template <typename R, typename Json>
concept HasOwnJsonReader = requires(const Json& j) { { R::fromJson(j) } -> std::same_as<R>; };

// The object of every field under its JSON key, in field order.
template <Record R>
nlohmann::ordered_json fieldsToJson(const R& r) {
    static_assert(detail::checkFields<R>());
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    detail::forEachField([&](const auto& f) { out[std::string(f.jsonKey)] = valueToJson(r.*(f.member)); }, R::fields);
    return out;
}

// A record's JSON object: its own writer when it has one, else fieldsToJson.
template <Record R>
nlohmann::ordered_json toJson(const R& r) {
    if constexpr (HasOwnJsonWriter<R>)
        return r.toJson();
    else
        return fieldsToJson(r);
}

// Reads the object fieldsToJson writes. A missing or null key keeps the member's default,
// unless the field is required (JsonTypeError); a value of the wrong type is a JsonTypeError;
// an unknown enumeration name is the decoder's ArgumentError.
template <Record R, typename Json>
R fieldsFromJson(const Json& value) {
    static_assert(detail::checkFields<R>());
    jsonRequireObject(value, R::kRecordName);
    R r{};
    detail::forEachField(
        [&](const auto& f) {
            using M = typename std::remove_cvref_t<decltype(f)>::Member;
            const Json* m = jsonMember(value, f.jsonKey);
            if (!m) {
                if (f.isRequired) throw JsonTypeError("\"" + std::string(f.jsonKey) + "\" is missing");
                return;
            }
            r.*(f.member) = valueFromJson<M>(*m, f.jsonKey);
        },
        R::fields);
    return r;
}

// A record from JSON: its own reader when it has one, else fieldsFromJson.
template <Record R, typename Json>
R fromJson(const Json& value) {
    if constexpr (HasOwnJsonReader<R, Json>)
        return R::fromJson(value);
    else
        return fieldsFromJson<R>(value);
}

template <Record R>
std::ostream& operator<<(std::ostream& os, const R& r) {
    return os << toString(r);
}

template <typename T>
std::string valueText(const T& v) {
    if constexpr (detail::IsOptional<T>::value) {
        return v ? valueText(*v) : std::string("null");
    } else if constexpr (std::is_same_v<T, bool>) {
        return v ? "true" : "false";
    } else if constexpr (NamedEnum<T>) {
        return enumText(v);
    } else if constexpr (std::is_integral_v<T>) {
        return std::to_string(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        return doubleText(static_cast<double>(v));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return v;
    } else if constexpr (detail::IsChronoDuration<T>::value) {
        return durationText(std::chrono::duration_cast<Duration>(v));
    } else if constexpr (detail::kIsJson<T>) {
        return deepText(v);
    } else if constexpr (Record<T>) {
        return toString(v);
    } else if constexpr (detail::IsVariant<T>::value) {
        return std::visit([](const auto& alt) { return valueText(alt); }, v);
    } else if constexpr (detail::IsVector<T>::value || detail::IsOrderedSet<T>::value) {
        constexpr bool isSet = detail::IsOrderedSet<T>::value;
        std::string out(1, isSet ? '{' : '[');
        bool first = true;
        for (const auto& e : v) {
            if (!first) out += ", ";
            first = false;
            out += valueText(e);
        }
        out += isSet ? '}' : ']';
        return out;
    } else if constexpr (detail::IsMap<T>::value) {
        std::string out = "{";
        bool first = true;
        for (const auto& [k, val] : v) {
            if (!first) out += ", ";
            first = false;
            out += valueText(k);
            out += ": ";
            out += valueText(val);
        }
        return out + "}";
    } else {
        // Uuid, DateTime and other values with a text form of their own.
        return v.toString();
    }
}

template <typename T>
std::size_t valueHash(const T& v) {
    if constexpr (detail::IsOptional<T>::value) {
        return v ? valueHash(*v) : kAbsentHash;
    } else if constexpr (std::is_floating_point_v<T>) {
        return doubleHash(static_cast<double>(v));
    } else if constexpr (detail::IsChronoDuration<T>::value) {
        return std::hash<std::int64_t>{}(std::chrono::duration_cast<Duration>(v).count());
    } else if constexpr (detail::kIsJson<T>) {
        return deepHash(v);
    } else if constexpr (Record<T>) {
        return recordHash(v);
    } else if constexpr (detail::IsVariant<T>::value) {
        return combineHashes({v.index(), std::visit([](const auto& alt) { return valueHash(alt); }, v)});
    } else if constexpr (detail::IsVector<T>::value) {
        HashCombiner c;
        c.add(v.size());
        for (const auto& e : v) c.add(valueHash(e));
        return c.finish();
    } else if constexpr (detail::IsOrderedSet<T>::value) {
        UnorderedHash h;
        for (const auto& e : v) h.add(valueHash(e));
        return h.finish();
    } else if constexpr (detail::IsMap<T>::value) {
        UnorderedHash h;
        for (const auto& [k, val] : v) h.add(combineHashes({valueHash(k), valueHash(val)}));
        return h.finish();
    } else {
        return hashOf(v);
    }
}

template <typename T>
bool valueEquals(const T& a, const T& b) {
    if constexpr (detail::IsOptional<T>::value) {
        return a.has_value() == b.has_value() && (!a || valueEquals(*a, *b));
    } else if constexpr (std::is_floating_point_v<T>) {
        return doubleEquals(static_cast<double>(a), static_cast<double>(b));
    } else if constexpr (detail::kIsJson<T>) {
        return deepEquals(a, b);
    } else if constexpr (Record<T>) {
        return a == b;
    } else if constexpr (detail::IsVariant<T>::value) {
        if (a.index() != b.index()) return false;
        return std::visit(
            [&](const auto& x) {
                using X = std::remove_cvref_t<decltype(x)>;
                return valueEquals(x, std::get<X>(b));
            },
            a);
    } else if constexpr (detail::IsVector<T>::value) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!valueEquals(a[i], b[i])) return false;
        return true;
    } else if constexpr (detail::IsMap<T>::value) {
        if (a.size() != b.size()) return false;
        for (const auto& [k, val] : a) {
            auto it = b.find(k);
            if (it == b.end() || !valueEquals(val, it->second)) return false;
        }
        return true;
    } else {
        return a == b;
    }
}

template <typename T>
nlohmann::ordered_json valueToJson(const T& v) {
    if constexpr (detail::IsOptional<T>::value) {
        return v ? valueToJson(*v) : nlohmann::ordered_json(nullptr);
    } else if constexpr (NamedEnum<T>) {
        return std::string(enumName(v));
    } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
        return v;
    } else if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
        return v;
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
        return nlohmann::ordered_json(v);
    } else if constexpr (std::is_same_v<T, Uuid>) {
        return v.toJson();
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return v.toIso8601();
    } else if constexpr (Record<T>) {
        return toJson(v);
    } else if constexpr (detail::IsVariant<T>::value) {
        return std::visit([](const auto& alt) { return valueToJson(alt); }, v);
    } else if constexpr (detail::IsVector<T>::value || detail::IsOrderedSet<T>::value) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& e : v) out.push_back(valueToJson(e));
        return out;
    } else if constexpr (detail::IsMap<T>::value) {
        static_assert(std::is_same_v<typename T::key_type, std::string>, "JSON objects are keyed by text");
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        for (const auto& [k, val] : v) out[k] = valueToJson(val);
        return out;
    } else {
        static_assert(detail::kDependentFalse<T>,
                      "no JSON form for this field type: the record writes its JSON by hand "
                      "(durations, for one, have a form per record)");
    }
}

template <typename T, typename Json>
T valueFromJson(const Json& v, std::string_view what) {
    if constexpr (detail::IsOptional<T>::value) {
        if (v.is_null()) return std::nullopt;
        return valueFromJson<typename T::value_type>(v, what);
    } else if constexpr (std::is_same_v<T, bool>) {
        return jsonToBool(v, what);
    } else if constexpr (NamedEnum<T>) {
        if (auto e = enumFromJson<T>(v)) return *e;
        throwJsonType(what, "a text", v);
    } else if constexpr (std::is_integral_v<T>) {
        return jsonToInteger<T>(v, what);
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(jsonToDouble(v, what));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return jsonToString(v, what);
    } else if constexpr (detail::kIsJson<T>) {
        return T(v);
    } else if constexpr (std::is_same_v<T, Uuid>) {
        return Uuid::fromJson(v);
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return DateTime::parse(jsonToString(v, what));
    } else if constexpr (Record<T>) {
        return fromJson<T>(v);
    } else if constexpr (detail::IsVector<T>::value || detail::IsOrderedSet<T>::value) {
        if (!v.is_array()) throwJsonType(what, "a list", v);
        T out;
        for (const auto& e : v) {
            if constexpr (detail::IsVector<T>::value)
                out.push_back(valueFromJson<typename T::value_type>(e, what));
            else
                out.insert(valueFromJson<typename T::value_type>(e, what));
        }
        return out;
    } else if constexpr (detail::IsMap<T>::value) {
        static_assert(std::is_same_v<typename T::key_type, std::string>, "JSON objects are keyed by text");
        jsonRequireObject(v, what);
        T out;
        for (auto it = v.begin(); it != v.end(); ++it)
            out.emplace(it.key(), valueFromJson<typename T::mapped_type>(*it, what));
        return out;
    } else {
        static_assert(detail::kDependentFalse<T>, "no JSON reader for this field type: the record reads it by hand");
    }
}

}  // namespace ksv

template <ksv::Record R>
struct std::hash<R> {
    std::size_t operator()(const R& r) const { return ksv::recordHash(r); }
};
