// The mechanism behind every closed enumeration of the program. An enumeration is declared once,
// with its values in their declared order:
//
//     KSV_ENUM(SyncStatus, pending, applied, rejected, ignore, conflict)
//
// which defines `enum class SyncStatus` and its EnumInfo: each value's name (its stored and sent
// text unless enums.hpp gives another stored form), its index (position in the declared order)
// and its text form "SyncStatus.pending". KSV_ENUM_AS gives the text form another enumeration name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/clipped_text.hpp"
#include "platform/errors.hpp"

namespace ksv {

template <typename E>
struct EnumInfo;

template <typename E>
concept NamedEnum = requires {
    EnumInfo<E>::textName;
    EnumInfo<E>::names;
};

namespace detail {
constexpr std::size_t countEnumNames(std::string_view list) {
    std::size_t n = 1;
    for (char c : list) n += c == ',' ? 1 : 0;
    return n;
}
constexpr std::string_view trimEnumName(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}
template <std::size_t N>
constexpr std::array<std::string_view, N> splitEnumNames(std::string_view list) {
    std::array<std::string_view, N> out{};
    std::size_t k = 0;
    while (k < N) {
        const std::size_t comma = list.find(',');
        out[k++] = trimEnumName(list.substr(0, comma));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return out;
}
}  // namespace detail

#define KSV_ENUM_AS(Type, TextName, ...)                                                                  \
    enum class Type : std::uint8_t { __VA_ARGS__ };                                                       \
    template <>                                                                                           \
    struct EnumInfo<Type> {                                                                               \
        static constexpr std::string_view textName = TextName;                                           \
        static constexpr auto names =                                                                     \
            ::ksv::detail::splitEnumNames<::ksv::detail::countEnumNames(#__VA_ARGS__)>(#__VA_ARGS__);     \
        static_assert(std::string_view(#__VA_ARGS__).find('=') == std::string_view::npos,                 \
                      "enum values are numbered by position; keep codes in a table of their own");       \
    }
#define KSV_ENUM(Type, ...) KSV_ENUM_AS(Type, #Type, __VA_ARGS__)

template <NamedEnum E>
constexpr std::size_t enumCount() {
    return EnumInfo<E>::names.size();
}

template <NamedEnum E>
constexpr std::size_t enumIndex(E v) {
    return static_cast<std::size_t>(v);
}

template <NamedEnum E>
constexpr std::string_view enumName(E v) {
    return EnumInfo<E>::names[enumIndex(v)];
}

// "SyncStatus.pending"
template <NamedEnum E>
std::string enumText(E v) {
    return std::string(EnumInfo<E>::textName) + "." + std::string(enumName(v));
}

template <NamedEnum E>
constexpr std::array<E, enumCount<E>()> enumValues() {
    std::array<E, enumCount<E>()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<E>(i);
    return out;
}

// The value whose name is exactly `name` (case-sensitive).
template <NamedEnum E>
constexpr std::optional<E> enumByName(std::string_view name) {
    for (std::size_t i = 0; i < enumCount<E>(); ++i)
        if (EnumInfo<E>::names[i] == name) return static_cast<E>(i);
    return std::nullopt;
}

template <NamedEnum E>
constexpr std::optional<E> enumByIndex(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(enumCount<E>())) return std::nullopt;
    return static_cast<E>(index);
}

// "pending, applied, rejected, ignore, conflict"
template <NamedEnum E>
std::string enumNamesJoined() {
    std::string out;
    for (auto n : EnumInfo<E>::names) {
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out;
}

// The decoder of enumeration values in JSON documents: none for null, the value of that name,
// else ArgumentError "`<value>` is not one of the supported values: <names in order>".
template <NamedEnum E, typename Json>
std::optional<E> enumFromJson(const Json& v) {
    if (v.is_null()) return std::nullopt;
    if (v.is_string())
        if (auto e = enumByName<E>(v.template get_ref<const std::string&>())) return e;
    const std::string shown = clippedText(v.is_string() ? v.template get_ref<const std::string&>() : v.dump());
    throw ArgumentError("`" + shown + "` is not one of the supported values: " + enumNamesJoined<E>());
}

}  // namespace ksv
