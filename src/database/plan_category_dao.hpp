// The data-access object of plan categories and the plans of a category. Deleting a category
// takes its live plans into the trash with it; deleting one for ever sets its plans' category to
// none. An edit keeps a category that is in conflict in conflict.
//
// List reads skip (and log) a row that cannot be converted; single reads fail with its error.
#pragma once

#include <optional>
#include <vector>

#include "database/app_dao_base.hpp"
#include "database/sql_condition.hpp"
#include "model/plan.hpp"
#include "model/plan_category.hpp"
#include "model/search_model.hpp"
#include "platform/stream.hpp"
#include "platform/task.hpp"

namespace ksv {

class PlanCategoryDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;

    // The categories that are not deleted, by seq.
    static SqlQuery categoriesQuery();
    // The plans of the category (none: without a category), by seq; deleted ones only with
    // includeDeleted. Sub-plans are listed with the others.
    static SqlQuery plansOfCategoryQuery(const std::optional<Uuid>& category, bool includeDeleted);

    // Again after every change of plan_categories.
    Stream<std::vector<PlanCatg>> watchCategories();
    std::vector<PlanCatg> getCategories(Tx& tx) const;
    Task<std::vector<PlanCatg>> getCategories();
    // Deleted or not.
    std::optional<PlanCatg> getByUuid(Tx& tx, const Uuid& uuid) const;
    Task<std::optional<PlanCatg>> getByUuid(Uuid uuid);
    // Rows in conflict that are not deleted.
    std::vector<PlanCatg> getConflictCategories(Tx& tx) const;
    Task<std::vector<PlanCatg>> getConflictCategories();

    // Under a new uuid; the new uuid.
    Uuid insertCategory(Tx& tx, const PlanCatg& category) const;
    Task<Uuid> insertCategory(PlanCatg category);
    // Writes the category over its row. Whether the row is in conflict is read from the row
    // itself: one in conflict keeps that status, any other becomes pending. The variables text
    // is kept as stored while the map is the one read from it, so a text read lossily is not
    // replaced by the lossy reading.
    void updateCategory(Tx& tx, const PlanCatg& category) const;
    Task<void> updateCategory(PlanCatg category);
    // The category's live plans, then the category, marked deleted; one transaction.
    void softDeleteWithPlans(Tx& tx, const Uuid& uuid) const;
    Task<void> softDeleteWithPlans(Uuid uuid);
    // Removes the row; its plans get no category (pending, updated now) in the same transaction.
    void deleteForever(Tx& tx, const Uuid& uuid) const;
    Task<void> deleteForever(Uuid uuid);

    std::vector<Plan> getPlansOfCategory(Tx& tx, const std::optional<Uuid>& category, bool includeDeleted = false) const;
    Task<std::vector<Plan>> getPlansOfCategory(std::optional<Uuid> category, bool includeDeleted = false);
    // The plans of the category as a tree (each with its sub-plans at every depth), deleted ones
    // when the filter includes them; again after every change of plan_infos. The filter is the
    // app's task filter (ignored, as the empty filter, with ignoreFilter); the rest of its plan
    // filtering is the screens' to apply.
    Stream<std::vector<Plan>> watchPlansOfCategory(std::optional<Uuid> category, bool ignoreFilter,
                                                   SearchModel filter);
};

}  // namespace ksv
