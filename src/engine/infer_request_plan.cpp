/*
 * Copies the parts of a plan definition the inference service evaluates and writes them as ordered
 * JSON. of() carries the values over without judging them; toJson() alone decides which keys are
 * left out.
 */
#include "engine/infer_request_plan.hpp"

namespace ksv {

InferRequestPlan InferRequestPlan::of(const PlanModel& plan) {
    InferRequestPlan p;
    p.trigger = plan.trigger;
    p.match = plan.match;
    p.at = plan.at;
    p.off = plan.off;
    p.tag = plan.tag;
    p.except = plan.except;
    p.delayIf = plan.delayIf;
    p.startIf = plan.startIf;
    p.stopIf = plan.stopIf;
    p.delIf = plan.delIf;
    p.active = plan.active;
    p.sleep = plan.sleep;
    p.maxCount = plan.maxCount;
    return p;
}

nlohmann::ordered_json InferRequestPlan::toJson() const {
    using Json = nlohmann::ordered_json;
    Json out = Json::object();
    Json triggers = Json::array();
    for (const auto& t : trigger) {
        Json rule = ksv::toJson(t);
        // erase returns the element after the removed one, so the iterator advances only when a
        // key is kept; advancing in both cases would skip the key that follows a null.
        for (auto it = rule.begin(); it != rule.end();) {
            if (it->is_null())
                it = rule.erase(it);
            else
                ++it;
        }
        triggers.push_back(std::move(rule));
    }
    out["trigger"] = std::move(triggers);
    out["at"] = at ? Json(*at) : Json(nullptr);
    out["off"] = off;
    if (match) out["match"] = *match;
    // The tag list is not optional, so being empty is what counts as unset here, unlike the lists
    // below.
    if (!tag.empty()) out["tag"] = tag;
    const auto list = [&](const char* key, const std::optional<TextList>& v) {
        if (v) out[key] = Json(*v);
    };
    list("except", except);
    list("delay_if", delayIf);
    if (active) out["active"] = *active;
    list("start_if", startIf);
    list("stop_if", stopIf);
    if (sleep) out["sleep"] = *sleep;
    list("del_if", delIf);
    if (maxCount) out["max_count"] = *maxCount;
    return out;
}

}  // namespace ksv
