/*
 * Compares, hashes and prints JSON values by walking them recursively, one call level per level of
 * nesting. Each job is a single template that serves both nlohmann::json and ordered_json, with
 * the public overloads as thin entries. Equality and hash form a pair: whatever equalsImpl treats
 * as equal must get the same result from hashImpl, so a change to the number or object rules in
 * one has to be carried into the other. The text form is separate and makes no such promise.
 */
#include "model/deep_json.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>

#include "model/number_text.hpp"
#include "platform/hash.hpp"

namespace ksv {

// Both tests are needed: == accepts 0.0 and -0.0, whose bits differ, and the bit comparison
// accepts a NaN, which is never == to itself.
bool doubleEquals(double a, double b) { return a == b || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

std::size_t doubleHash(double x) {
    // 0.0 and -0.0 are equal, so they share one hash; every other double hashes by its bits.
    if (x == 0) return std::hash<std::uint64_t>{}(0);
    return std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(x));
}

namespace {

// Put in front of each payload so that different kinds with the same content, such as true and 1,
// do not hash the same input. Whole reals use tInt or tUint, not tReal, because they can equal
// integers.
enum Tag : std::size_t { tNull = 0x11, tBool, tInt, tUint, tReal, tText, tList, tObject, tBinary };

// Both powers of two are exact as doubles, whereas INT64_MAX would round up to 2^63. The range
// tests therefore use a strict "less than" against these bounds, which keeps the casts to integer
// defined.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

// A real facing an integer is compared as an integer. Converting the other way would lose digits:
// 9007199254740993 rounds to 9007199254740992 as a double and would wrongly match it.
template <typename Json>
bool numbersEqual(const Json& a, const Json& b) {
    const bool af = a.is_number_float(), bf = b.is_number_float();
    if (af && bf) return doubleEquals(a.template get<double>(), b.template get<double>());
    if (af || bf) {
        const double d = (af ? a : b).template get<double>();
        const Json& whole = af ? b : a;
        // A fraction, an infinity or a NaN equals no whole number, and none of them may reach the
        // casts below.
        if (!std::isfinite(d) || std::trunc(d) != d) return false;
        if (whole.is_number_unsigned())
            return d >= 0 && d < kTwo64 && static_cast<std::uint64_t>(d) == whole.template get<std::uint64_t>();
        return d >= -kTwo63 && d < kTwo63 && static_cast<std::int64_t>(d) == whole.template get<std::int64_t>();
    }
    // Two whole numbers: equal when neither is a negative signed one facing an unsigned one and
    // the magnitudes match.
    const bool au = a.is_number_unsigned(), bu = b.is_number_unsigned();
    if (au == bu) return au ? a.template get<std::uint64_t>() == b.template get<std::uint64_t>()
                            : a.template get<std::int64_t>() == b.template get<std::int64_t>();
    const Json& s = au ? b : a;
    const Json& u = au ? a : b;
    const std::int64_t sv = s.template get<std::int64_t>();
    // Without the sign test, -1 would convert to 18446744073709551615 and match that unsigned
    // value.
    return sv >= 0 && static_cast<std::uint64_t>(sv) == u.template get<std::uint64_t>();
}

// Mirrors numbersEqual: 1, 1u and 1.0 all end as tInt with the signed value 1.
template <typename Json>
std::size_t numberHash(const Json& v) {
    // A whole value hashes as the integer it equals, in the signed range where it fits.
    if (v.is_number_unsigned()) {
        const auto u = v.template get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) return combineHashes({tInt, std::hash<std::int64_t>{}(static_cast<std::int64_t>(u))});
        return combineHashes({tUint, std::hash<std::uint64_t>{}(u)});
    }
    if (v.is_number_integer()) return combineHashes({tInt, std::hash<std::int64_t>{}(v.template get<std::int64_t>())});
    const double d = v.template get<double>();
    // -0.0 also passes as whole and is cast to 0, so it shares the hash of the integer 0.
    if (std::isfinite(d) && std::trunc(d) == d) {
        if (d >= -kTwo63 && d < kTwo63) return combineHashes({tInt, std::hash<std::int64_t>{}(static_cast<std::int64_t>(d))});
        // Reals from 2^63 up to 2^64 take the same form as the large unsigned integers they can
        // equal.
        if (d >= 0 && d < kTwo64) return combineHashes({tUint, std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(d))});
    }
    return combineHashes({tReal, doubleHash(d)});
}

template <typename Json>
bool equalsImpl(const Json& a, const Json& b) {
    // Numbers must be handled before the kinds are compared, since signed, unsigned and real are
    // three different types to nlohmann and 1 would otherwise differ from 1u.
    if (a.is_number() && b.is_number()) return numbersEqual(a, b);
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case nlohmann::json::value_t::object: {
            if (a.size() != b.size()) return false;
            // With equal sizes and unique keys, finding each key of a in b is enough; no second
            // pass from b is needed. In an ordered_json each find is a linear scan, so large
            // objects cost quadratic time.
            for (auto it = a.begin(); it != a.end(); ++it) {
                auto other = b.find(it.key());
                if (other == b.end() || !equalsImpl(*it, *other)) return false;
            }
            return true;
        }
        case nlohmann::json::value_t::array: {
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!equalsImpl(a[i], b[i])) return false;
            return true;
        }
        case nlohmann::json::value_t::binary:
            return a.get_binary() == b.get_binary();
        default:
            // null, bool, string and discarded compare by their own equality.
            return a == b;
    }
}

template <typename Json>
std::size_t hashImpl(const Json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded: return combineHashes({tNull});
        case nlohmann::json::value_t::boolean: return combineHashes({tBool, v.template get<bool>() ? 1u : 0u});
        case nlohmann::json::value_t::string:
            return combineHashes({tText, std::hash<std::string>{}(v.template get_ref<const std::string&>())});
        case nlohmann::json::value_t::array: {
            HashCombiner c;
            c.add(tList);
            for (const auto& e : v) c.add(hashImpl(e));
            return c.finish();
        }
        case nlohmann::json::value_t::object: {
            // The result must not depend on iteration order, because equalsImpl ignores it. Key
            // and value are hashed together as one entry, which keeps {a: 1, b: 2} apart from {a:
            // 2, b: 1}.
            UnorderedHash entries;
            for (auto it = v.begin(); it != v.end(); ++it)
                entries.add(combineHashes({std::hash<std::string>{}(it.key()), hashImpl(*it)}));
            return combineHashes({tObject, entries.finish()});
        }
        case nlohmann::json::value_t::binary: {
            HashCombiner c;
            c.add(tBinary);
            // Only the bytes count here, while equality also compares the binary subtype. Values
            // that differ just in subtype share a hash, which is allowed.
            for (auto byte : v.get_binary()) c.add(byte);
            return c.finish();
        }
        default: return numberHash(v);
    }
}

// Appends to one shared string through the whole recursion. The result is for reading, not for
// parsing or comparing: the text "1" and the number 1 print alike, while the equal values 1 and
// 1.0 print differently.
template <typename Json>
void textImpl(const Json& v, std::string& out) {
    switch (v.type()) {
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded: out += "null"; return;
        case nlohmann::json::value_t::boolean: out += v.template get<bool>() ? "true" : "false"; return;
        case nlohmann::json::value_t::string: out += v.template get_ref<const std::string&>(); return;
        case nlohmann::json::value_t::number_float: out += doubleText(v.template get<double>()); return;
        case nlohmann::json::value_t::number_integer: out += std::to_string(v.template get<std::int64_t>()); return;
        case nlohmann::json::value_t::number_unsigned: out += std::to_string(v.template get<std::uint64_t>()); return;
        case nlohmann::json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& e : v) {
                if (!first) out += ", ";
                first = false;
                textImpl(e, out);
            }
            out += ']';
            return;
        }
        case nlohmann::json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out += ", ";
                first = false;
                out += it.key();
                out += ": ";
                textImpl(*it, out);
            }
            out += '}';
            return;
        }
        case nlohmann::json::value_t::binary: {
            out += '[';
            bool first = true;
            for (auto byte : v.get_binary()) {
                if (!first) out += ", ";
                first = false;
                // Bytes print as decimal numbers, so 0x0A and 0xFF give "[10, 255]", the same look
                // as a list of integers.
                out += std::to_string(byte);
            }
            out += ']';
            return;
        }
    }
}

}  // namespace

bool deepEquals(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) { return equalsImpl(a, b); }
bool deepEquals(const nlohmann::json& a, const nlohmann::json& b) { return equalsImpl(a, b); }
std::size_t deepHash(const nlohmann::ordered_json& v) { return hashImpl(v); }
std::size_t deepHash(const nlohmann::json& v) { return hashImpl(v); }

// Keys come out in insertion order here, but sorted in the nlohmann::json overload, so the same
// content can give two texts.
std::string deepText(const nlohmann::ordered_json& v) {
    std::string out;
    textImpl(v, out);
    return out;
}

std::string deepText(const nlohmann::json& v) {
    std::string out;
    textImpl(v, out);
    return out;
}

}  // namespace ksv
