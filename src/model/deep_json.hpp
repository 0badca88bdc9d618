// Equality, hash and text form of JSON-like values (record fields that may hold any value, maps
// from text to any value), by content at every depth:
// - objects are equal when they hold the same keys with deep-equal values, in any order;
// - lists are equal element by element, in order;
// - numbers are equal by value whatever their stored kind, so 1, 1u and 1.0 are one value and
//   hash alike (nlohmann's own == and std::hash disagree on exactly this); reals follow the
//   record rule for floating numbers: 0.0 equals -0.0, and a NaN equals a NaN of the same bits;
// - texts, bools and null by value; no two different kinds are equal.
// The text form prints objects as "{key: value, ...}" in their iteration order, lists as
// "[a, b]", texts without quotes and reals as doubleText does ("1.0").
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace ksv {

bool deepEquals(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);
bool deepEquals(const nlohmann::json& a, const nlohmann::json& b);
std::size_t deepHash(const nlohmann::ordered_json& v);
std::size_t deepHash(const nlohmann::json& v);
std::string deepText(const nlohmann::ordered_json& v);
std::string deepText(const nlohmann::json& v);

// The floating-number rules shared with record fields.
bool doubleEquals(double a, double b);
std::size_t doubleHash(double x);

}  // namespace ksv
