// The outcome of rendering one plan template of a package: the rendered text, and either the
// plan it reads as or the reason it does not. The package checks turn it into messages.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/plan_model.hpp"

namespace ksv {

struct PlanRenderResult {
    // The rendered JSON text; after a failed render, the text with the known values filled in
    // and unknown placeholders kept ("{{title}}"), which the plan editor checks further.
    std::string output;
    std::optional<PlanModel> model;    // set on success only
    std::optional<std::string> error;  // set on failure only
    bool isTemplateError = false;      // the failure was an undefined name in strict rendering

    bool ok() const { return model.has_value(); }
};

// The result's error alone when it failed, else the messages of the plan's validation.
std::vector<std::string> renderResultMessages(const PlanRenderResult& result);

}  // namespace ksv
