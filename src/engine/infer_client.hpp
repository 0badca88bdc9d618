// The inference client the day generation uses: the plans' states on one date, asked of the
// inference service for the range from the first day not yet generated. planInferProvider builds
// one from the settings, the server configuration and the account's tokens, and a new one when
// any of them changes; while none exists no tasks are generated.
#pragma once

#include <vector>

#include "engine/infer_api.hpp"
#include "model/plan.hpp"

namespace ksv {

class InferClient {
public:
    explicit InferClient(InferApiConfig config) : api_(std::move(config)) {}

    // One state per plan, in the order given, for `date`; `start` is the first day not yet
    // generated. ApiFailure when the service fails or answers something other than the range.
    Task<NewState> inferPlanStates(const std::vector<Plan>& plans, DateTime start, CivilDate date) const;

    const InferApi& api() const { return api_; }

private:
    InferApi api_;
};

}  // namespace ksv
