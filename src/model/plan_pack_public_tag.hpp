// A public tag of a plan package: a tag its plans carry that the package offers to others, with
// a description. JSON {name, description}; a missing or null key reads as the empty text, any
// other type is a JsonTypeError. Validation asks that some plan of the package uses the tag.
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "model/record.hpp"

namespace ksv {

struct PlanPackPublicTag {
    static constexpr std::string_view kRecordName = "PlanPackPublicTag";

    std::string name;
    std::string description;

    static constexpr auto fields =
        std::make_tuple(field("name", &PlanPackPublicTag::name), field("description", &PlanPackPublicTag::description));

    friend bool operator==(const PlanPackPublicTag&, const PlanPackPublicTag&) = default;
};

}  // namespace ksv
