// How the tasks a plan generates look and remind: a separator shown with the task, how long it
// takes, its colour, whether it is created already done (shown in the banner), whether a
// reminder fires at its start, and whether it is hidden. Every field is optional.
//
// JSON: {"separator", "time_taken", "color", "show_in_banner", "reminder", "hide"}, all six
// always written, null when unset. "time_taken" is read by durationFromJson and written as a
// clock text; "color" is the 32-bit ARGB integer. Reading never fails on a bad "time_taken" or
// "color" (they read as none) except for the "Invalid double" of a broken unit form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "model/color.hpp"
#include "model/record.hpp"

namespace ksv {

struct StyleModel {
    static constexpr std::string_view kRecordName = "StyleModel";

    std::optional<std::string> separator;
    std::optional<Duration> timeTaken;
    std::optional<Color> color;
    std::optional<bool> showInBanner;
    std::optional<bool> reminder;
    std::optional<bool> hide;

    static constexpr auto fields = std::make_tuple(
        field("separator", &StyleModel::separator), field("timeTaken", &StyleModel::timeTaken, "time_taken"),
        field("color", &StyleModel::color), field("showInBanner", &StyleModel::showInBanner, "show_in_banner"),
        field("reminder", &StyleModel::reminder), field("hide", &StyleModel::hide));

    friend bool operator==(const StyleModel&, const StyleModel&) = default;

    // JsonTypeError for a value of the wrong type (not an object; a non-text separator; a
    // non-bool flag).
    static StyleModel fromJson(const nlohmann::ordered_json& value);
    // none for null.
    static std::optional<StyleModel> fromJsonOrNull(const nlohmann::ordered_json& value);
    nlohmann::ordered_json toJson() const;
    static nlohmann::ordered_json toJsonOrNull(const std::optional<StyleModel>& style);
};

}  // namespace ksv
