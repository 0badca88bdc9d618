/*
 * Turns a render outcome into messages; an error replaces validation, and neither gives an empty
 * list.
 */
#include "packs/plan_render_result.hpp"

#include "model/plan_validation.hpp"

namespace ksv {

std::vector<std::string> renderResultMessages(const PlanRenderResult& result) {
    if (result.error) return {*result.error};
    if (result.model) return validate(*result.model);
    return {};
}

}  // namespace ksv
