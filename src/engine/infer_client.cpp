#include "engine/infer_client.hpp"

namespace ksv {

Task<NewState> InferClient::inferPlanStates(const std::vector<Plan>& plans, DateTime start, CivilDate date) const {
    std::vector<InferRequestPlan> sent;
    sent.reserve(plans.size());
    for (const auto& p : plans) sent.push_back(InferRequestPlan::of(p.model));
    // The api is a handle whose task keeps its state: the client may go before the answer comes.
    return api_.requestInferState(std::move(sent), start, date);
}

}  // namespace ksv
