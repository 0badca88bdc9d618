/*
 * Maps variable types to their names and sample values, and turns a variable's text into a typed
 * JSON value. Texts that do not fit an integer or boolean type come back unchanged instead of
 * raising an error, so callers check the JSON type of the result to see whether the conversion
 * worked. An unknown type name, in contrast, raises ArgumentError.
 */
#include "packs/plan_pack_var_type.hpp"

#include <cstdint>
#include <limits>

#include "packs/jinja/text_util.hpp"
#include "platform/errors.hpp"

namespace ksv {

namespace {

// Decimal digits with an optional sign, or a 0x hexadecimal form; none when out of range.
std::optional<std::int64_t> readInteger(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    // A lone "0" does not enter here and reads as decimal, as does "010", which gives 10. The sign
    // comes before the prefix, so "-0x10" gives -16.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Catches an empty text, a bare sign and a bare "0x", which would otherwise read as 0.
    if (i >= text.size()) return std::nullopt;
    // The 128-bit type leaves room for one more digit before the range test, so the multiplication
    // cannot wrap.
    unsigned __int128 v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int d = c >= '0' && c <= '9' ? c - '0'
                : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
        if (d < 0) return std::nullopt;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        // Magnitudes up to 2^63 pass for now, as "-9223372036854775808" needs that one; the test
        // after the loop refuses it without a minus sign.
        if (v > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()) + 1) return std::nullopt;
    }
    if (!negative && v > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return negative ? static_cast<std::int64_t>(-static_cast<__int128>(v)) : static_cast<std::int64_t>(v);
}
}  // namespace

std::string_view planPackVarTypeName(PlanPackVarType type) { return enumName(type); }

PlanPackVarType planPackVarTypeFromName(std::string_view name) {
    if (auto t = enumByName<PlanPackVarType>(name)) return *t;
    throw ArgumentError("`" + std::string(name) + "` is not one of the supported values: " +
                        enumNamesJoined<PlanPackVarType>());
}

nlohmann::ordered_json planPackVarTypeSample(PlanPackVarType type) {
    switch (type) {
        case PlanPackVarType::string: return "sample";
        case PlanPackVarType::integer: return 42;
        case PlanPackVarType::boolean: return true;
        case PlanPackVarType::duration: return "30m";
        case PlanPackVarType::time: return "08:30";
        case PlanPackVarType::date: return "2026-01-01";
    }
    return "sample";
}

nlohmann::ordered_json typedVariableValue(PlanPackVarType type, const std::string& text) {
    if (type == PlanPackVarType::integer) {
        // Blanks are stripped for the reading only: " 42 " gives the number 42, but " 4x " comes
        // back with its blanks.
        if (auto n = readInteger(jinja::text::strip(text, true, true))) return *n;
        return text;
    }
    if (type == PlanPackVarType::boolean) {
        std::string t = jinja::text::strip(text, true, true);
        // Letter case counts here, so "True" stays a text.
        if (t == "true") return true;
        if (t == "false") return false;
    }
    return text;
}

}  // namespace ksv
