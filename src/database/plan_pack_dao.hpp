// The data-access object of plan packages: the package of a uuid as the plan engine, the package
// screens and the sync conflict screen read it, and the writing back of an edited package.
//
// The three JSON columns are read leniently: an element that does not read is left out (and
// logged) on its own, the others stay. Writing a package back keeps a column's stored text while
// the package still holds what was read from it, and keeps the elements that were left out at
// their places when the list was edited; texts are never replaced by a lossy reading of them.
#pragma once

#include <optional>
#include <vector>

#include "database/app_dao_base.hpp"
#include "model/plan_pack.hpp"
#include "platform/stream.hpp"
#include "platform/task.hpp"

namespace ksv {

// The package of a plan_packages row; time stamps as local date-times. Fails only for a time
// stamp out of DateTime's range.
PlanPack planPackFromRow(const PlanPackage& row);
// The columns an edited package is written back with: pending, modified here, updated now;
// uuid, created_at, version and enable_sync absent. ArgumentError "Cannot update an unsaved plan
// pack" for a package without uuid.
PlanPackagesCompanion planPackUpdateCompanion(const PlanPack& pack);

class PlanPackDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;

    // Deleted or not.
    std::optional<PlanPack> getPlanPackByUuid(Tx& tx, const Uuid& uuid) const;
    Task<std::optional<PlanPack>> getPlanPackByUuid(Uuid uuid);

    // The packages by seq, deleted ones only when asked; a row that cannot be read is logged and
    // left out. Live: again after every change of plan_packages.
    std::vector<PlanPack> packs(Tx& tx, bool includeDeleted) const;
    Stream<std::vector<PlanPack>> watchPacks(bool includeDeleted);

    // Writes the package over its row (see above for the JSON columns).
    void updatePlanPack(Tx& tx, const PlanPack& pack) const;
    Task<void> updatePlanPack(PlanPack pack);
};

}  // namespace ksv
