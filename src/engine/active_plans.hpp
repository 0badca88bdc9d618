// The plans that take part in a day's generation, in generation order: the plans without a
// category, then each open category's plans in turn (a category bound to a plan package adds the
// plans rendered from the package's templates). A plan takes part when it has a trigger, has
// sub-plans, or is a sub-plan that is on, has no trigger of its own and hangs under a triggered
// parent of the same list. Also here: the repair of sub-plan order keys that must follow their
// parent and the tag inheritance of sub-plans.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/plan.hpp"

namespace ksv {

class AppDatabase;
class Tx;

std::vector<Plan> collectActivePlans(Tx& tx, AppDatabase& db);
std::vector<Plan> filterActivePlans(const std::vector<Plan>& plans);

// (child, new seq) for the sub-plans whose keys are out of order under their parent or run into
// the plan after the family; empty when nothing needs repair.
std::vector<std::pair<Plan, std::int64_t>> fixSubPlanSeqs(const std::vector<Plan>& plans);

// Each sub-plan whose parent is in the list starts its tags with the parent's (as collected),
// followed by its own that are not among them; one level only.
std::vector<Plan> mergeParentTags(std::vector<Plan> plans);

}  // namespace ksv
