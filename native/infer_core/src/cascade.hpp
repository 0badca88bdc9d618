// The output cascade of a plan tree: which sub-plans output because their parent does.
//
// A node is returned when it has no trigger of its own, is not switched off, does not already
// output by the service's flag, and its parent outputs (by its flag, or by this same rule, up the
// tree). Triggered sub-plans keep what the service decided for them. Parent links that name no
// node, or that run in a circle, never make a node output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ksv::core {

struct CascadeNode {
    std::string id;
    std::optional<std::string> parentId;
    bool off = false;
    bool triggerless = false;
};

// Indices into `nodes` (and `outputs`, which has one flag per node), ascending.
std::vector<std::uint32_t> cascadeOutputs(const std::vector<CascadeNode>& nodes, const std::vector<bool>& outputs);

}  // namespace ksv::core
