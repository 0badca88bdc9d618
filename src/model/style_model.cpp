/*
 * Maps a style to and from a JSON object. Reading starts from a StyleModel with nothing set and
 * fills a field only when jsonMember hands back a value, so an absent key leaves its field unset.
 * Writing goes the other way and puts out each key, with null standing for an unset field. The
 * OrNull pair wraps these two converters for owners whose whole style may be missing.
 */
#include "model/style_model.hpp"

#include "model/duration_json.hpp"

namespace ksv {

namespace {

// Any JSON integer; the colour is its low 32 bits, so signed 32-bit writers read the same.
std::optional<Color> colorFromJson(const nlohmann::ordered_json& v) {
    // A number written with a fraction, such as 5.0, is no integer to the JSON library and reads
    // as no colour, without an error.
    if (!v.is_number_integer()) return std::nullopt;
    // The signed branch wraps modulo 2^64: -1 becomes 0xFFFFFFFFFFFFFFFF, and the mask leaves
    // 0xFFFFFFFF, the same colour as the unsigned 4294967295.
    const auto bits = v.is_number_unsigned() ? v.get<std::uint64_t>() : static_cast<std::uint64_t>(v.get<std::int64_t>());
    return Color(static_cast<std::uint32_t>(bits & 0xFFFFFFFFu));
}

}  // namespace

StyleModel StyleModel::fromJson(const nlohmann::ordered_json& value) {
    jsonRequireObject(value, kRecordName);
    StyleModel s;
    if (const auto* v = jsonMember(value, "separator")) s.separator = jsonToString(*v, "separator");
    if (const auto* v = jsonMember(value, "time_taken")) s.timeTaken = durationFromJson(*v);
    if (const auto* v = jsonMember(value, "color")) s.color = colorFromJson(*v);
    if (const auto* v = jsonMember(value, "show_in_banner")) s.showInBanner = jsonToBool(*v, "show_in_banner");
    if (const auto* v = jsonMember(value, "reminder")) s.reminder = jsonToBool(*v, "reminder");
    if (const auto* v = jsonMember(value, "hide")) s.hide = jsonToBool(*v, "hide");
    return s;
}

std::optional<StyleModel> StyleModel::fromJsonOrNull(const nlohmann::ordered_json& value) {
    if (value.is_null()) return std::nullopt;
    return fromJson(value);
}

nlohmann::ordered_json StyleModel::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["separator"] = valueToJson(separator);
    // The clock text is itself optional; when there is none, the key is still written, as null.
    const auto clock = durationToClockText(timeTaken);
    out["time_taken"] = clock ? nlohmann::ordered_json(*clock) : nlohmann::ordered_json(nullptr);
    out["color"] = color ? nlohmann::ordered_json(color->argb()) : nlohmann::ordered_json(nullptr);
    out["show_in_banner"] = valueToJson(showInBanner);
    out["reminder"] = valueToJson(reminder);
    out["hide"] = valueToJson(hide);
    return out;
}

nlohmann::ordered_json StyleModel::toJsonOrNull(const std::optional<StyleModel>& style) {
    return style ? style->toJson() : nlohmann::ordered_json(nullptr);
}

}  // namespace ksv
