// The definition of one plan: what its generated task says (`desc`), when it fires (its trigger
// rules, combined by `match`), the conditions that delay, start, stop or delete it, its tags,
// the start-time expression `at`, the look and reminder of its tasks (`style`) and to whom they
// go (`assign`). Users copy, paste, import and export it as a plan document; plan packages hold
// it as a template; the column plan_infos.json holds its compact JSON text.
//
// `desc` is a text, a list of texts of which `index` (1-based, counting round the list) picks
// one, or a map naming an external source (DescSource). Values are not checked here: the
// validation of a plan is `validate` (model/plan_validation.hpp), which the plan screens, the
// package checks and plan creation all call.
//
// JSON keys, in this order: desc, index, id, trigger, match, tag, at, except, delay_if, active,
// off, start_if, stop_if, sleep, del_if, max_count, style, assign, comment. Every key is written
// (null when unset) except "id", which is left out when unset. The condition lists use the
// list-or-text form, so an empty list reads back as none.
//
// Reading is strict: "desc", "trigger", "tag" and "off" must be present; numbers are truncated
// towards zero; a missing "assign" is myself via the app and a missing "comment" is empty.
// Older shapes (a text tag, top-level trigger keys, a top-level time_taken) are refused here;
// only the plan-package road upgrades them first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/assign.hpp"
#include "model/desc_source.hpp"
#include "model/record.hpp"
#include "model/style_model.hpp"
#include "model/tags_and_date_converter.hpp"
#include "model/trigger_model.hpp"

namespace ksv {

struct PlanModel {
    static constexpr std::string_view kRecordName = "PlanModel";
    // The desc of the plan that stands in for a stored definition that does not read.
    static constexpr std::string_view kUnreadableDesc = "格式异常";

    nlohmann::ordered_json desc = "";
    std::optional<std::int64_t> index;
    std::optional<std::int64_t> id;  // the template id inside a plan package
    std::vector<TriggerModel> trigger;
    std::optional<std::string> match;
    TextList tag;
    std::optional<std::string> at;
    std::optional<TextList> except;
    std::optional<TextList> delayIf;
    std::optional<bool> active;
    bool off = false;
    std::optional<TextList> startIf;
    std::optional<TextList> stopIf;
    std::optional<std::int64_t> sleep;
    std::optional<TextList> delIf;
    std::optional<std::int64_t> maxCount;
    std::optional<StyleModel> style;
    Assign assign;
    std::string comment;

    static constexpr auto fields = std::make_tuple(
        field("desc", &PlanModel::desc), field("index", &PlanModel::index), field("id", &PlanModel::id),
        field("trigger", &PlanModel::trigger), field("match", &PlanModel::match), field("tag", &PlanModel::tag),
        field("at", &PlanModel::at), field("except", &PlanModel::except),
        field("delayIf", &PlanModel::delayIf, "delay_if"), field("active", &PlanModel::active),
        field("off", &PlanModel::off), field("startIf", &PlanModel::startIf, "start_if"),
        field("stopIf", &PlanModel::stopIf, "stop_if"), field("sleep", &PlanModel::sleep),
        field("delIf", &PlanModel::delIf, "del_if"), field("maxCount", &PlanModel::maxCount, "max_count"),
        field("style", &PlanModel::style), field("assign", &PlanModel::assign), field("comment", &PlanModel::comment));

    friend bool operator==(const PlanModel& a, const PlanModel& b) { return fieldsEqual(a, b); }

    // JsonTypeError for a missing required key or a wrong type, FormatError for a number out of
    // range or a bad list-or-text value, and the errors of the trigger and assignment readers.
    static PlanModel fromJson(const nlohmann::ordered_json& value);
    nlohmann::ordered_json toJson() const;
    // Compact, keys in the order above; what plan_infos.json stores.
    std::string toJsonText() const;
    // The reader of a stored plan_infos.json text. Never fails: a text that does not read gives
    // a plan with the defaults and desc kUnreadableDesc.
    static PlanModel parse(std::string_view jsonText);

    // The text lists and editors show: a text desc as it is; from a list the entry `index`
    // picks (the first without a positive index, the comment for an empty list); for a source
    // map its name; "error behavior" otherwise. JsonTypeError when the picked entry is no text.
    std::string resolvedDesc() const;
    std::optional<DescSource> descSource() const { return DescSource::tryParse(desc); }
    bool hasDescSource() const { return descSource().has_value(); }
    // The "format" of a desc map when it is a non-empty text.
    std::optional<std::string> descFormat() const;
};

}  // namespace ksv
