// The question a dynamic-check trigger asks: what is checked (`about`, such as
// "github_release"), its parameters (`that`) and the answer seen last time (`lastValue`). The
// trigger fires when the answer changes; the inference service does the checking.
//
// JSON: {"about", "that", "last_value"}, all three required ("that" an object, key order kept).
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "model/record.hpp"

namespace ksv {

struct AskModel {
    static constexpr std::string_view kRecordName = "AskModel";

    std::string about;
    nlohmann::ordered_json that = nlohmann::ordered_json::object();
    std::string lastValue;

    static constexpr auto fields = std::make_tuple(field("about", &AskModel::about), field("that", &AskModel::that),
                                                   field("lastValue", &AskModel::lastValue, "last_value"));

    friend bool operator==(const AskModel& a, const AskModel& b) { return fieldsEqual(a, b); }

    // JsonTypeError for a missing key or a value of the wrong type.
    static AskModel fromJson(const nlohmann::ordered_json& value);
    nlohmann::ordered_json toJson() const { return fieldsToJson(*this); }
};

}  // namespace ksv
