// The plan of a plan_infos row: the definition parsed from `json` (a text that does not read
// gives the placeholder definition, never an error), the row's identity, order key, links,
// category, zone, package path, time stamps and sync part. The copied columns tags_joined, off
// and comment are not read: the definition's own values are authoritative.
#pragma once

#include "database/plan_infos_table.hpp"
#include "model/plan.hpp"

namespace ksv {

// Fails only for a time stamp out of DateTime's range.
Plan planFromRow(const PlanInfo& row);

}  // namespace ksv
