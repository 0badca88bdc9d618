// Whether a plan definition may be saved, imported or rendered from a package: English messages
// for everything it must not contain, in a fixed order (description, index, format, match, tags,
// condition lists, sleep, max count, start time, then each trigger's messages prefixed
// "trigger[n]: "). Empty when the plan is valid; it never raises.
//
// The start time is checked by resolving it on 0000-01-01 against a sample table of sun times,
// so any word of the real day table passes.
#pragma once

#include <string>
#include <vector>

#include "model/plan_model.hpp"

namespace ksv {

std::vector<std::string> validate(const PlanModel& plan);

}  // namespace ksv
