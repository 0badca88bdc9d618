// One plan entry of a plan package, held as the object the document or the stored column gave
// (key order kept) until it is rendered: a plan definition whose texts may hold template
// expressions, plus `id`, the plan's number inside the package by which bound plan categories
// refer to it. Its JSON form is that object.
//
// Rendering it belongs to the package layer (packs/plan_template_render.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "model/record.hpp"

namespace ksv {

// What an entry's "id" holds.
struct PlanTemplateId {
    enum class Kind {
        absent,      // no key, or null
        number,      // `value` is the number truncated towards zero
        notANumber,  // a text, flag, list or map
        outOfRange,  // a number beyond 64 bits, or not finite
    };
    Kind kind = Kind::absent;
    std::int64_t value = 0;

    // A number of 1 or more: the entry keeps it when ids are given out.
    bool isNumbered() const { return kind == Kind::number && value >= 1; }
};

struct PlanTemplate {
    static constexpr std::string_view kRecordName = "PlanTemplate";

    nlohmann::ordered_json map = nlohmann::ordered_json::object();

    static constexpr auto fields = std::make_tuple(field("map", &PlanTemplate::map));

    friend bool operator==(const PlanTemplate& a, const PlanTemplate& b) { return fieldsEqual(a, b); }

    // JsonTypeError for anything but an object.
    static PlanTemplate fromJson(const nlohmann::ordered_json& value);
    nlohmann::ordered_json toJson() const { return map; }

    PlanTemplateId id() const;
};

// "PlanTemplate(" + the map's text form + ")"
std::string toString(const PlanTemplate& t);

}  // namespace ksv
