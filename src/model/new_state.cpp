/*
 * Reads and writes the JSON of one day's plan states, leaving each entry of the list to PlanState;
 * a missing date or list throws, so a caller never gets a half-read day.
 */
#include "model/new_state.hpp"

namespace ksv {

NewState NewState::fromJson(const nlohmann::ordered_json& value) {
    jsonRequireObject(value, "day state");
    NewState s;
    const auto* date = jsonMember(value, "date");
    if (!date) throw JsonTypeError("\"date\" is missing");
    s.date = jsonToString(*date, "date");
    const auto* states = jsonMember(value, "plan_states");
    if (!states) throw JsonTypeError("\"plan_states\" is missing");
    if (!states->is_array()) throwJsonType("plan_states", "a list", *states);
    s.planStates.reserve(states->size());
    for (const auto& e : *states) s.planStates.push_back(PlanState::fromJson(e));
    // An absent "tables" leaves the optional unset, which toJson writes as null rather than as an
    // empty object, so the two stay apart.
    if (const auto* m = jsonMember(value, "tables")) s.tables = jsonRequireObject(*m, "tables");
    return s;
}

nlohmann::ordered_json NewState::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["date"] = date;
    out["plan_states"] = nlohmann::ordered_json::array();
    for (const auto& p : planStates) out["plan_states"].push_back(p.toJson());
    out["tables"] = tables ? *tables : nlohmann::ordered_json(nullptr);
    return out;
}

}  // namespace ksv
