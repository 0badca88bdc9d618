// The plans that take part in a day's generation, in generation order: the plans without a
// category, then each open category's plans in turn (a category bound to a plan package adds the
// plans rendered from the package's templates, merged with the others by key). A plan takes part
// when it has a trigger, has sub-plans, or is a sub-plan that is on, has no trigger of its own and
// hangs under a triggered parent of the same list; a package plan takes part when its template
// renders. Also here: the repair of sub-plan order keys that must follow their parent and the tag
// inheritance of sub-plans.
//
// Damaged package data stays local: a template whose id is not a number, a plan whose path names
// no template, a render that fails and a package that is missing or cannot be read are logged,
// and only the plans concerned are left out of the day.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/plan.hpp"
#include "model/plan_category.hpp"

namespace ksv {

class AppDatabase;
class Tx;

std::vector<Plan> collectActivePlans(Tx& tx, AppDatabase& db);
std::vector<Plan> filterActivePlans(const std::vector<Plan>& plans);
// The same, taking the kept plans out of a list the caller no longer needs.
std::vector<Plan> filterActivePlans(std::vector<Plan>&& plans);
// The category's live plans that are bound to a template of its package, each with its own
// definition laid over the one its template renders with the category's values; in key order.
// Empty without a package, or when the package is deleted or cannot be read.
std::vector<Plan> packPlansOfCategory(Tx& tx, AppDatabase& db, const PlanCatg& category);
// One package plan as packPlansOfCategory makes it: the plan as given laid over its template
// rendered with its category's values. None for a plan of no package, and when its category,
// package or template is missing or does not render (logged as generation logs it).
std::optional<Plan> renderedPackPlan(Tx& tx, AppDatabase& db, const Plan& plan);

// (child, new seq) for the sub-plans whose keys are out of order under their parent or run into
// the plan after the family; empty when nothing needs repair.
std::vector<std::pair<Plan, std::int64_t>> fixSubPlanSeqs(const std::vector<Plan>& plans);

// Each sub-plan whose parent is in the list starts its tags with the parent's (as collected),
// followed by its own that are not among them; one level only.
std::vector<Plan> mergeParentTags(std::vector<Plan> plans);

}  // namespace ksv
