// The byte form of a call to the inference core and of its reply (little-endian throughout):
// the arguments are the node list and then the flag list; the reply is a kind byte followed by
// the answer (an optional list of plan indices) or by the library's message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/plan_node.hpp"

namespace ksv {

// A call the inference core answered with a failure, or a reply the bridge cannot read.
class InferCoreError : public std::runtime_error {
public:
    enum class Kind { error, panic, refused, unsupported, malformed };
    InferCoreError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Nodes first, flags second, whatever order the caller holds them in. ArgumentError for a list
// or text too long for its 32-bit length.
std::vector<std::uint8_t> encodeCascadeArguments(const std::vector<PlanOutputFlag>& flags,
                                                 const std::vector<PlanNode>& nodes);

// The answer of a cascade call over `nodeCount` plans: none, or the indices to output. Every
// index must name one of the plans; a reply of another kind raises its InferCoreError.
std::optional<std::vector<std::uint32_t>> decodeCascadeReply(std::span<const std::uint8_t> reply,
                                                             std::size_t nodeCount);

}  // namespace ksv
