// The upgrade of plan objects written in older shapes, applied on the plan-package road only
// (rendered templates); stored plans and pasted documents are read as they are. It:
// - turns a text "tag" into a list of it, and a missing "tag" into an empty list;
// - gives a missing "off" the value false;
// - moves a top-level "time_taken" into "style";
// - gathers top-level trigger keys (pattern, from, every, on, last, if, after, before, ask) into
//   one trigger when "trigger" is missing;
// - infers the "pattern" of triggers that lack one: "if" makes a DependP, "ask" a DynCheckP,
//   and "every" a DateRP when a date rule accepts it, else an AdvancedRP when a period rule
//   accepts it.
// Inference failures are FormatErrors "cannot infer trigger pattern from {...}" and
// "cannot infer trigger pattern from \"every\": <value>".
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "model/plan_model.hpp"

namespace ksv {

// A new upgraded object; the argument is not changed. JsonTypeError for a non-object.
nlohmann::ordered_json normalizePlanMap(const nlohmann::ordered_json& plan);
// "DateRP", "AdvancedRP", "DependP" or "DynCheckP" for one trigger object.
std::string inferTriggerPattern(const nlohmann::ordered_json& trigger);
// "DateRP" or "AdvancedRP" for a trigger object that has "every".
std::string inferEveryPattern(const nlohmann::ordered_json& trigger);
// PlanModel::fromJson of the upgraded object.
PlanModel fromJsonNormalized(const nlohmann::ordered_json& plan);

}  // namespace ksv
