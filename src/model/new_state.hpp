// The states of all plans on one day as the inference service answers them: the day's date (the
// service's text), one PlanState per plan of the request in the order of those plans, and the
// service's tables.
//
// JSON: {"date", "plan_states", "tables"}, in that order. Reading: "date" a text, "plan_states" a
// list of plan-state objects, "tables" an object, null or missing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/plan_state.hpp"
#include "model/record.hpp"

namespace ksv {

struct NewState {
    static constexpr std::string_view kRecordName = "NewState";

    std::string date;
    std::vector<PlanState> planStates;
    std::optional<nlohmann::ordered_json> tables;  // an object

    static constexpr auto fields = std::make_tuple(field("date", &NewState::date),
                                                   field("planStates", &NewState::planStates, "plan_states"),
                                                   field("tables", &NewState::tables));

    friend bool operator==(const NewState& a, const NewState& b) { return fieldsEqual(a, b); }

    static NewState fromJson(const nlohmann::ordered_json& value);
    nlohmann::ordered_json toJson() const;
};

}  // namespace ksv
