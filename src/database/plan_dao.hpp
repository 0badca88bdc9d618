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

    // Writes the key, stamps updated_at and marks the row pending.
    void setSeq(Tx& tx, const Uuid& uuid, std::int64_t seq) const;
    Task<void> setSeq(Uuid uuid, std::int64_t seq);
    // Moves the plan between two neighbours of its list (either may be none: the start or the
    // end) and returns its new key. When the gap is used up (or near 2^32) every plan is
    // renumbered first and the key placed between the neighbours' new keys. ArgumentError
    // "invalid neighbours" when a neighbour is missing or they are out of order.
    std::int64_t moveBetween(Tx& tx, const Uuid& uuid, const std::optional<Uuid>& prev,
                             const std::optional<Uuid>& next) const;
    Task<std::int64_t> moveBetween(Uuid uuid, std::optional<Uuid> prev, std::optional<Uuid> next);

    // ---- writes ----

    // Writes the plan over its row (pending, also in conflict; seq kept). A row whose stored
    // definition does not read keeps that text (and its copied columns) while the plan still
    // holds the placeholder it was read as; StateError when only the placeholder's off flag was
    // changed, since switching such a plan would mean writing the placeholder over it.
    void updatePlan(Tx& tx, const Plan& plan) const;
    Task<void> updatePlan(Plan plan);
    // Switches the plan off or on. StateError (a message for the user) when its stored
    // definition does not read.
    void setOff(Tx& tx, const Uuid& uuid, bool off) const;
    Task<void> setOff(Uuid uuid, bool off);

    // The plan and its sub-plans at every depth, marked deleted (pending, updated now).
    void softDeleteWithSubPlans(Tx& tx, const Uuid& uuid) const;
    Task<void> softDeleteWithSubPlans(Uuid uuid);
    // The plans and their sub-plans at every depth, marked deleted in one batch (the
    // multi-select delete). Nothing is written for an empty list.
    void softDeleteMany(Tx& tx, std::span<const Uuid> uuids) const;
    Task<void> softDeleteMany(std::vector<Uuid> uuids);
    // Brings the plan and its sub-plans at every depth back. PlanLimitExceededException, before
    // anything is written, when the plans brought back would pass the limit.
    void restoreWithSubPlans(Tx& tx, const Uuid& uuid) const;
    Task<void> restoreWithSubPlans(Uuid uuid);
    // Removes the plan and, of its sub-plans, those in the trash (at every depth, through
    // trashed plans only), with what refers to them: their plan states, their potential tasks
    // and those tasks' order rows. Generated tasks keep their rows. A live sub-plan stays with
    // everything below it, trashed or not; one whose parent went loses the parent link and
    // stands at the top of its category, marked pending so other devices learn it.
    void deleteForever(Tx& tx, const Uuid& uuid) const;
    Task<void> deleteForever(Uuid uuid);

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
    // Rows in conflict that are not deleted.
    std::vector<Plan> getConflictPlans(Tx& tx) const;
    Task<std::vector<Plan>> getConflictPlans();
    // The distinct tags of the live plans, ascending.
    std::vector<std::string> getAllPlanTags(Tx& tx) const;
    Task<std::vector<std::string>> getAllPlanTags();

    // ---- live lists ----

    // All plans in category order: plans without a category first, then by the category's key,
    // then by the plan's. Again after every change of plan_infos or plan_categories.
    Stream<std::vector<Plan>> watchPlansWithCategories(bool includeDeleted);
    // The live plans booking to the progress account, in category order, as a tree: each plan
    // carries its sub-plans at every depth (its direct sub-plans also when they book elsewhere),
    // and a plan whose parent is not in the list stands at the top.
    Stream<std::vector<Plan>> watchPlansOfProgress(Uuid progress);
    // The live direct sub-plans, by seq.
    Stream<std::vector<Plan>> watchSubPlans(Uuid parent);

    // The plans of the list as a tree (see watchPlansOfProgress), in list order.
    static std::vector<Plan> attachSubPlans(const std::vector<Plan>& plans);
    // The condition on plan_infos that selects the plans and their sub-plans at every depth.
    static SqlCondition withSubPlans(std::span<const Uuid> uuids);
};

}  // namespace ksv
