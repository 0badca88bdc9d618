// The state the inference service gives one plan on one day: whether it outputs a task, is
// delayed, has nothing to do or failed (status), whether the plan is to be stored as deleted
// (needDel), a change to the plan (diff) and the service's code and message. A state made
// locally, for a plan the service is not asked about, is the default: handled, nothing else.
//
// JSON: {"status", "need_del", "diff", "code", "content"}, in that order, status as its integer
// code (kPlanStatusCodes). Reading is strict about types: a status that is no integer is the
// ArgumentError "Invalid PlanStatus value: ..."; "need_del" and "diff" may be null or missing;
// "code" is any number, truncated; "content" must be a text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "model/enums.hpp"
#include "model/record.hpp"

namespace ksv {

struct PlanState {
    static constexpr std::string_view kRecordName = "PlanState";

    PlanStatus status = PlanStatus::beenHandled;
    std::optional<bool> needDel;
    std::optional<nlohmann::ordered_json> diff;  // an object
    std::int64_t code = 0;
    std::string content;

    static constexpr auto fields =
        std::make_tuple(field("status", &PlanState::status), field("needDel", &PlanState::needDel, "need_del"),
                        field("diff", &PlanState::diff), field("code", &PlanState::code),
                        field("content", &PlanState::content));

    friend bool operator==(const PlanState& a, const PlanState& b) { return fieldsEqual(a, b); }

    // Whether the plan outputs a task on the day.
    bool outputs() const { return status == PlanStatus::shouldOutput || status == PlanStatus::delayOutput; }
    bool markedDeleted() const { return needDel.value_or(false); }
    // Whether applying the state changes anything stored: a deletion, a non-empty diff or a
    // service code. A handled state without any of them is not worth keeping.
    bool hasEffect() const;

    static PlanState fromJson(const nlohmann::ordered_json& value);
    nlohmann::ordered_json toJson() const;
};

}  // namespace ksv
