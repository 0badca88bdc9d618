// The data-access object of plan packages: the package of a uuid as the plan engine, the package
// screens and the sync conflict screen read it, the list, new packages after the last one, the
// writing back of an edited package and the trash actions.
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
// The columns a new package is inserted with: its uuid, or a new time-ordered one; pending and
// modified here; version and the time stamps take their column defaults.
PlanPackagesCompanion planPackInsertCompanion(const PlanPack& pack);
// The key of a package placed after the highest stored key: 1024 further while that stays below
// 2^32, else halfway to 2^32. None when no key is left above `highest` (the caller renumbers).
std::optional<std::int64_t> planPackSeqAfter(std::int64_t highest);

class PlanPackDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;

    // Deleted or not.
    std::optional<PlanPack> getPlanPackByUuid(Tx& tx, const Uuid& uuid) const;
    Task<std::optional<PlanPack>> getPlanPackByUuid(Uuid uuid);

    // The packages by seq, deleted ones only when asked; a row that cannot be read is logged and
    // left out. Live: again after every change of plan_packages.
    std::vector<PlanPack> packs(Tx& tx, bool includeDeleted) const;
    Task<std::vector<PlanPack>> packs(bool includeDeleted);
    Stream<std::vector<PlanPack>> watchPacks(bool includeDeleted);

    // The largest seq over all rows, deleted ones too; 0 for an empty table.
    std::int64_t highestSeq(Tx& tx) const;
    Task<std::int64_t> highestSeq();
    // Inserts the package with its own seq; the uuid written (the pack's, or a new one).
    Uuid insertPack(Tx& tx, const PlanPack& pack) const;
    Task<Uuid> insertPack(PlanPack pack);
    // Inserts the package after every stored one (planPackSeqAfter of the highest key), reading
    // the key and writing the row in one transaction; when no key is left above the highest, all
    // packages get spread keys in their order first. The uuid written.
    Uuid insertPackAfterLast(Tx& tx, PlanPack pack) const;
    Task<Uuid> insertPackAfterLast(PlanPack pack);

    // The trash actions: each marks the row pending, modified here and updated now.
    void softDelete(Tx& tx, const Uuid& uuid) const;
    Task<void> softDelete(Uuid uuid);
    void restore(Tx& tx, const Uuid& uuid) const;
    Task<void> restore(Uuid uuid);
    // Removes the row; categories bound to it lose the binding (pending, updated now) in the same
    // transaction, as the column's ON DELETE SET NULL would do with foreign keys on.
    void deleteForever(Tx& tx, const Uuid& uuid) const;
    Task<void> deleteForever(Uuid uuid);

    // Writes the package over its row (see above for the JSON columns).
    void updatePlanPack(Tx& tx, const PlanPack& pack) const;
    Task<void> updatePlanPack(PlanPack pack);
};

}  // namespace ksv
