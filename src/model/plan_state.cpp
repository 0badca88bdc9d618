/*
 * Reads and writes the JSON form of a plan's state for a day and decides whether that state has
 * any effect. Status, code and content are required when reading, so null counts as missing for
 * them.
 */
#include "model/plan_state.hpp"

namespace ksv {

namespace {
const nlohmann::ordered_json& planStateMember(const nlohmann::ordered_json& object, std::string_view key) {
    const nlohmann::ordered_json* m = jsonMember(object, key);
    if (!m) throw JsonTypeError("\"" + std::string(key) + "\" is missing");
    return *m;
}
}  // namespace

PlanState PlanState::fromJson(const nlohmann::ordered_json& value) {
    jsonRequireObject(value, "plan state");
    PlanState s;
    s.status = planStatusFromJson(planStateMember(value, "status"));
    if (const auto* m = jsonMember(value, "need_del")) s.needDel = jsonToBool(*m, "need_del");
    if (const auto* m = jsonMember(value, "diff")) s.diff = jsonRequireObject(*m, "diff");
    s.code = jsonToInteger(planStateMember(value, "code"), "code");
    s.content = jsonToString(planStateMember(value, "content"), "content");
    return s;
}

bool PlanState::hasEffect() const {
    if (markedDeleted()) return true;
    if (diff && !diff->empty()) return true;
    return code != 0;
}

nlohmann::ordered_json PlanState::toJson() const {
    nlohmann::ordered_json out = fieldsToJson(*this);
    // Replaces the value fieldsToJson wrote with the integer code; assigning to an existing key
    // keeps status first in the object.
    out["status"] = planStatusCode(status);
    return out;
}

}  // namespace ksv
