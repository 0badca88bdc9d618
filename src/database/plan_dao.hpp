// The data-access object of plans (plan_infos): the plan limit, order keys of new plans, writes,
// soft deletion and restoring with sub-plans, deletion for ever, reads and live lists.
//
// List reads skip (and log) a row that cannot be converted; single reads fail with its error.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <vector>

#include "database/app_dao_base.hpp"
#include "database/sql_condition.hpp"
#include "model/plan.hpp"
#include "platform/stream.hpp"
#include "platform/task.hpp"

namespace ksv {

// More plans that are not deleted than the limit allows.
class PlanLimitExceededException : public std::runtime_error {
public:
    PlanLimitExceededException() : std::runtime_error("PlanLimitExceededException: exceeded limit") {}
};

class PlanDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;

    // Plans that are not deleted, sub-plans included.
    static constexpr std::int64_t kPlanLimit = 100;

    // ---- inserts ----
    // The count of plans and the write are one transaction, so two inserts cannot both pass the
    // check. PlanLimitExceededException before anything is written.

    // Under a new uuid with the plan's own seq; the new uuid.
    Uuid insert(Tx& tx, const Plan& plan) const;
    Task<Uuid> insert(Plan plan);
    // All or none, with spread keys above the highest stored seq (deleted plans included); the
    // new uuids in input order. Nothing is read or written for an empty list.
    std::vector<Uuid> insertAll(Tx& tx, std::span<const Plan> plans) const;
    Task<std::vector<Uuid>> insertAll(std::vector<Plan> plans);
    // The number of plans that are not deleted.
    std::int64_t countLivePlans(Tx& tx) const;

    // ---- order keys ----

    // Every row (deleted ones too) gets a fresh spread key in its present order.
    void renumberAllSeqs(Tx& tx) const;
    Task<void> renumberAllSeqs();

    // ---- reads ----

    // The plan, deleted or not.
    std::optional<Plan> getByUuid(Tx& tx, const Uuid& uuid) const;
    Task<std::optional<Plan>> getByUuid(Uuid uuid);
    // Every plan that is not deleted, in the order the database gives them.
    std::vector<Plan> getAllPlans(Tx& tx) const;
    Task<std::vector<Plan>> getAllPlans();
    // The direct sub-plans, by seq.
    std::vector<Plan> getSubPlans(Tx& tx, const Uuid& parent, bool includeDeleted = false) const;
    Task<std::vector<Plan>> getSubPlans(Uuid parent, bool includeDeleted = false);
    // The plans of the category (none: without a category) that are not deleted, by seq, each
    // with the number of its sub-plans that are not deleted.
    std::vector<Plan> getPlansOfCategoryWithSubCounts(Tx& tx, const std::optional<Uuid>& category) const;
    Task<std::vector<Plan>> getPlansOfCategoryWithSubCounts(std::optional<Uuid> category);
};

}  // namespace ksv
