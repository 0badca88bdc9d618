// The trigger rules of a plan: which days it fires on. A rule is one of four kinds:
// - DateRP: day values (weekdays, months, dates, lunar dates, solar terms) in `every` or `on`;
// - AdvancedRP: a period (`every`, such as "2week") counted from `from`, with day choices in
//   `on` and days counted from the period's end in `last`;
// - DependP: a tag condition (`ifValue`), optionally shifted `after` or `before` a day value;
// - DynCheckP: a question whose answer is checked (`ask`).
// Every kind starts with `pattern` (its name as JSON stores it) and an optional start `from`.
// Every member has an initializer, so a rule can be written with designated initializers naming
// only the fields it sets.
//
// JSON: one object per rule, selected by "pattern" ("DateRP", "AdvancedRP", "DependP",
// "DynCheckP", exactly). Every key is written, null when unset; the day lists use the
// list-or-text form of TagsAndDateConverter. Keys a kind does not know are ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "model/ask_model.hpp"
#include "model/record.hpp"
#include "model/tags_and_date_converter.hpp"

namespace ksv {

struct DateRP {
    static constexpr std::string_view kRecordName = "TriggerModel.dateRP";
    static constexpr std::string_view kPattern = "DateRP";

    std::string pattern{kPattern};
    std::optional<std::string> from{};
    std::optional<TextList> every{};
    std::optional<TextList> on{};

    static constexpr auto fields = std::make_tuple(field("pattern", &DateRP::pattern), field("from", &DateRP::from),
                                                   field("every", &DateRP::every), field("on", &DateRP::on));
    friend bool operator==(const DateRP&, const DateRP&) = default;

    static DateRP fromJson(const nlohmann::ordered_json& value);
    nlohmann::ordered_json toJson() const;
};

struct AdvancedRP {
    static constexpr std::string_view kRecordName = "TriggerModel.advancedRP";
    static constexpr std::string_view kPattern = "AdvancedRP";

    std::string pattern{kPattern};
    std::optional<std::string> from{};
    std::string every{};  // one period text
    std::optional<TextList> on{};
    std::optional<TextList> last{};

    static constexpr auto fields =
        std::make_tuple(field("pattern", &AdvancedRP::pattern), field("from", &AdvancedRP::from),
                        field("every", &AdvancedRP::every), field("on", &AdvancedRP::on), field("last", &AdvancedRP::last));
    friend bool operator==(const AdvancedRP&, const AdvancedRP&) = default;

    static AdvancedRP fromJson(const nlohmann::ordered_json& value);
    nlohmann::ordered_json toJson() const;
};

struct DependP {
    static constexpr std::string_view kRecordName = "TriggerModel.dependP";
    static constexpr std::string_view kPattern = "DependP";

    std::string pattern{kPattern};
    std::optional<std::string> from{};
    std::string ifValue{};  // a tag or tag expression
    std::optional<std::string> after{};
    std::optional<std::string> before{};

    static constexpr auto fields =
        std::make_tuple(field("pattern", &DependP::pattern), field("from", &DependP::from),
                        field("ifValue", &DependP::ifValue, "if"), field("after", &DependP::after),
                        field("before", &DependP::before));
    friend bool operator==(const DependP&, const DependP&) = default;

    static DependP fromJson(const nlohmann::ordered_json& value);
    nlohmann::ordered_json toJson() const { return fieldsToJson(*this); }
};

struct DynCheckP {
    static constexpr std::string_view kRecordName = "TriggerModel.dynCheckP";
    static constexpr std::string_view kPattern = "DynCheckP";

    std::string pattern{kPattern};
    std::optional<std::string> from{};
    AskModel ask{};

    static constexpr auto fields = std::make_tuple(field("pattern", &DynCheckP::pattern),
                                                   field("from", &DynCheckP::from), field("ask", &DynCheckP::ask));
    friend bool operator==(const DynCheckP&, const DynCheckP&) = default;

    static DynCheckP fromJson(const nlohmann::ordered_json& value);
    nlohmann::ordered_json toJson() const { return fieldsToJson(*this); }
};

using TriggerModel = std::variant<DateRP, AdvancedRP, DependP, DynCheckP>;

// The kind named by "pattern". JsonConversionError (record "TriggerModel", key "pattern",
// message "Invalid union type \"<value>\"!", "null" for a missing key) for any other value;
// JsonTypeError for a missing required value or a wrong type; the FormatErrors of
// TagsAndDateConverter for bad day lists.
TriggerModel triggerModelFromJson(const nlohmann::ordered_json& value);
nlohmann::ordered_json toJson(const TriggerModel& trigger);

}  // namespace ksv
