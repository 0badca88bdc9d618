// One plan as it is sent to the inference service: the parts of its definition the service
// evaluates. For a sub-plan, `tag` already holds the parent's tags merged in by the caller.
//
// JSON, keys in this order: "trigger" (always; each rule's object without its null keys), "at"
// (always, null when unset), "off" (always), "match" (when set), "tag" (when not empty), then
// "except", "delay_if", "active", "start_if", "stop_if", "sleep", "del_if", "max_count", each
// when set, lists always as arrays of texts (an empty list as an empty array).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/plan_model.hpp"
#include "model/record.hpp"

namespace ksv {

struct InferRequestPlan {
    static constexpr std::string_view kRecordName = "InferRequestPlan";

    std::vector<TriggerModel> trigger;
    std::optional<std::string> match;
    std::optional<std::string> at;
    bool off = false;
    TextList tag;
    std::optional<TextList> except;
    std::optional<TextList> delayIf;
    std::optional<TextList> startIf;
    std::optional<TextList> stopIf;
    std::optional<TextList> delIf;
    std::optional<bool> active;
    std::optional<std::int64_t> sleep;
    std::optional<std::int64_t> maxCount;

    static constexpr auto fields = std::make_tuple(
        field("trigger", &InferRequestPlan::trigger), field("match", &InferRequestPlan::match),
        field("at", &InferRequestPlan::at), field("off", &InferRequestPlan::off), field("tag", &InferRequestPlan::tag),
        field("except", &InferRequestPlan::except), field("delayIf", &InferRequestPlan::delayIf, "delay_if"),
        field("startIf", &InferRequestPlan::startIf, "start_if"), field("stopIf", &InferRequestPlan::stopIf, "stop_if"),
        field("delIf", &InferRequestPlan::delIf, "del_if"), field("active", &InferRequestPlan::active),
        field("sleep", &InferRequestPlan::sleep), field("maxCount", &InferRequestPlan::maxCount, "max_count"));

    friend bool operator==(const InferRequestPlan& a, const InferRequestPlan& b) { return fieldsEqual(a, b); }

    static InferRequestPlan of(const PlanModel& plan);
    // The form the service reads (see above); not read back.
    nlohmann::ordered_json toJson() const;
};

}  // namespace ksv
