// Storing what the plan package page edits: a new package after every stored one, and Save of a
// stored one, which writes the package and brings the placeholder plans of every live category
// bound to it in line with its plan entries. The write and all the refreshes are one
// transaction: a plan limit reached in any category rolls everything back and reaches the page,
// which stays open with the message.
#pragma once

#include <string>

#include "model/plan_category.hpp"
#include "model/plan_pack.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class PlanPackEditController;
class Tx;

// The controller's package (cleaned) stored after the highest stored seq; the new uuid.
Task<Uuid> insertPlanPackFromEditor(AppDatabase& db, const PlanPackEditController& controller);
// "New Plan Pack": an empty package of that name (format 1, version "0.0.0", idempotent) with
// sync as chosen, stored after every other; the new uuid.
Task<Uuid> createPlanPackFromDialog(AppDatabase& db, std::string name, bool enableSync);
// A package never stored is inserted (and nothing else happens); a stored one is written with
// the cleaned content and its bound categories refreshed, all in one transaction. The uuid.
Task<Uuid> savePlanPack(AppDatabase& db, const PlanPackEditController& controller);

// For each live category bound to the package, in seq order, refreshCategoryPackPlans.
void refreshBoundCategories(Tx& tx, AppDatabase& db, const PlanPack& pack, const PlanPackModel* before = nullptr);
// Plans whose path names an entry id (a later plan of the same id wins): entries without a plan
// get a placeholder; plans of removed entries go to the trash with their sub-plans; the rest get
// the path of the current package version. Plans whose path does not read are not touched, and
// a plan in the trash stays there (its entry gets no new one). With the package as it was stored
// (`before`), the plans' copies of their templates' renders follow the new templates first.
void refreshCategoryPackPlans(Tx& tx, AppDatabase& db, const PlanCatg& category, const PlanPack& pack,
                              const PlanPackModel* before = nullptr);

}  // namespace ksv
