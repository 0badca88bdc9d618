// What the inference core is told about each active plan of a day: its place in the plan tree
// and whether the inference service made it output. Node i and flag i describe the same plan, in
// the order of the day's plan list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "model/record.hpp"

namespace ksv {

struct PlanNode {
    static constexpr std::string_view kRecordName = "PlanNode";

    std::string id;                       // the plan's uuid text
    std::optional<std::string> parentId;  // the parent plan's uuid text for a sub-plan
    bool off = false;
    bool triggerless = false;  // the plan has no trigger of its own

    static constexpr auto fields = std::make_tuple(field("id", &PlanNode::id), field("parentId", &PlanNode::parentId),
                                                   field("off", &PlanNode::off),
                                                   field("triggerless", &PlanNode::triggerless));
    friend bool operator==(const PlanNode&, const PlanNode&) = default;
};

struct PlanOutputFlag {
    static constexpr std::string_view kRecordName = "PlanOutputFlag";

    bool outputs = false;  // the day's state is shouldOutput or delayOutput

    static constexpr auto fields = std::make_tuple(field("outputs", &PlanOutputFlag::outputs));
    friend bool operator==(const PlanOutputFlag&, const PlanOutputFlag&) = default;
};

}  // namespace ksv
