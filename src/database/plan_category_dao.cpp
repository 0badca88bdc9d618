/*
 * Stores plan categories and lists the plans filed under one. Two static builders produce SQL with
 * its bound parameters, and the same row loops run it for one-shot reads and live streams. The
 * overloads that take a Tx do the work inside the caller's transaction; those returning a Task
 * pack their arguments into a lambda that calls the Tx overload and hand it to the attached
 * database, through run for reads and the insert, through transaction for updates and deletions.
 * These lambdas hold a pointer to the DAO, so it must outlive its tasks.
 */
#include "database/plan_category_dao.hpp"

#include "database/app_database.hpp"
#include "database/plan_dao.hpp"
#include "database/plan_rows.hpp"
#include "database/table_names.hpp"
#include "database/task_rows.hpp"
#include "model/lenient_json.hpp"

namespace ksv {

namespace {

using table_names::params;

constexpr std::string_view kCategories = "plan_categories";

std::vector<PlanCatg> readCategoryQuery(Tx& tx, const SqlQuery& q) {
    const PlanCategoriesTable table;
    auto read = table.reader();
    std::vector<PlanCatg> out;
    // The try block sits inside the row callback: an exception there costs one row, whereas around
    // the query it would end the read at the first bad row. An error of the query itself still
    // reaches the caller.
    tx.query(q.sql, q.params, [&](const ResultRow& r) {
        try {
            out.push_back(planCatgFromRow(read(r)));
        } catch (const std::exception& e) {
            logSkippedRow(kCategories, e);
        }
    });
    return out;
}

std::vector<Plan> readCategoryPlans(Tx& tx, const SqlQuery& q) {
    const PlanInfosTable table;
    auto read = table.reader();
    std::vector<Plan> out;
    tx.query(q.sql, q.params, [&](const ResultRow& r) {
        try {
            out.push_back(planFromRow(read(r)));
        } catch (const std::exception& e) {
            logSkippedRow(table_names::kPlans, e);
        }
    });
    return out;
}

std::string selectAllOf(const auto& table) { return "SELECT " + table.selectColumns() + " FROM " + table.fromClause(); }

}  // namespace

SqlQuery PlanCategoryDao::categoriesQuery() {
    return {selectAllOf(PlanCategoriesTable{}) + " WHERE deleted = 0 ORDER BY seq", {}};
}

SqlQuery PlanCategoryDao::plansOfCategoryQuery(const std::optional<Uuid>& category, bool includeDeleted) {
    // A missing category needs IS NULL, because in SQL a comparison with = NULL is never true. The
    // uuid after seq settles ties, so plans with equal keys keep one order from read to read.
    SqlCondition where = category ? SqlCondition{"category = ?", params({uuidValue(*category)})}
                                  : SqlCondition{"category IS NULL", {}};
    if (!includeDeleted) where = where && SqlCondition{"deleted = 0", {}};
    return {selectAllOf(PlanInfosTable{}) + " WHERE " + where.sql + " ORDER BY seq, uuid", where.params};
}

Stream<std::vector<PlanCatg>> PlanCategoryDao::watchCategories() {
    return attachedDatabase().watch<std::vector<PlanCatg>>(
        {kCategories}, [](Tx& tx) { return readCategoryQuery(tx, categoriesQuery()); });
}

std::vector<PlanCatg> PlanCategoryDao::getCategories(Tx& tx) const { return readCategoryQuery(tx, categoriesQuery()); }

Task<std::vector<PlanCatg>> PlanCategoryDao::getCategories() {
    auto body = [this](Tx& tx) { return getCategories(tx); };
    co_return co_await attachedDatabase().run(std::move(body));
}

std::optional<PlanCatg> PlanCategoryDao::getByUuid(Tx& tx, const Uuid& uuid) const {
    const auto row = planCategories().selectOne(tx, "uuid = ?", params({uuidValue(uuid)}));
    if (!row) return std::nullopt;
    return planCatgFromRow(*row);
}

Task<std::optional<PlanCatg>> PlanCategoryDao::getByUuid(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { return getByUuid(tx, uuid); };
    co_return co_await attachedDatabase().run(std::move(body));
}

std::vector<PlanCatg> PlanCategoryDao::getConflictCategories(Tx& tx) const {
    return readCategoryQuery(
        tx, {selectAllOf(PlanCategoriesTable{}) + " WHERE sync_status = 'conflict' AND deleted = 0", {}});
}

Task<std::vector<PlanCatg>> PlanCategoryDao::getConflictCategories() {
    auto body = [this](Tx& tx) { return getConflictCategories(tx); };
    co_return co_await attachedDatabase().run(std::move(body));
}

Uuid PlanCategoryDao::insertCategory(Tx& tx, const PlanCatg& category) const {
    const PlanCategoriesCompanion c = planCatgInsertCompanion(category);
    planCategories().insert(tx, c);
    // The uuid is the one in the companion built for the insert; the caller's record still holds
    // its own, so this return value is how the caller learns which row to address.
    return c.uuid.value();
}

Task<Uuid> PlanCategoryDao::insertCategory(PlanCatg category) {
    auto body = [this, category = std::move(category)](Tx& tx) { return insertCategory(tx, category); };
    co_return co_await attachedDatabase().run(std::move(body));
}

void PlanCategoryDao::updateCategory(Tx& tx, const PlanCatg& category) const {
    attachedDatabase().batch(tx, [&](Tx& t) {
        // Read in the same batch as the write, so the status and variables text compared below are
        // those of the row about to be changed.
        const auto stored = planCategories().selectOne(t, "uuid = ?", params({uuidValue(category.uuid)}));
        PlanCatg written = category;
        // The record may be older than the row: a conflict found by sync meanwhile must stay.
        if (stored) written.sync.syncStatus = stored->syncStatus;
        PlanCategoriesCompanion c = planCatgUpdateCompanion(written);
        if (stored) {
            const LenientMap read = parseVariablesJson(stored->variablesJson);
            // An unset companion field leaves its column alone. Without this, renaming a category
            // whose text parses lossily would write the reduced map over the fuller text; a map
            // the caller did change is written.
            if (read.lossy() && read.values == category.variables) c.variablesJson = PlanCategoriesCompanion{}.variablesJson;
        }
        planCategories().update(t, c, "uuid = ?", params({uuidValue(category.uuid)}));
    });
}

Task<void> PlanCategoryDao::updateCategory(PlanCatg category) {
    auto body = [this, category = std::move(category)](Tx& tx) { updateCategory(tx, category); };
    co_await attachedDatabase().transaction(std::move(body));
}

void PlanCategoryDao::softDeleteWithPlans(Tx& tx, const Uuid& uuid) const {
    attachedDatabase().batch(tx, [&](Tx& t) {
        const std::int64_t now = nowEpochMs();
        PlanInfosCompanion plans;
        plans.deleted = true;
        plans.updatedAt = now;
        plans.syncStatus = SyncStatus::pending;
        // Plans already in the trash are not matched and keep their earlier updatedAt. The match
        // is on the category column alone, so a sub-plan filed under another category stays live.
        planInfos().update(t, plans, "category = ? AND deleted = 0", params({uuidValue(uuid)}));
        PlanCategoriesCompanion c;
        c.deleted = true;
        c.updatedAt = now;
        c.syncStatus = SyncStatus::pending;
        planCategories().update(t, c, "uuid = ?", params({uuidValue(uuid)}));
    });
}

Task<void> PlanCategoryDao::softDeleteWithPlans(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { softDeleteWithPlans(tx, uuid); };
    co_await attachedDatabase().transaction(std::move(body));
}

void PlanCategoryDao::deleteForever(Tx& tx, const Uuid& uuid) const {
    attachedDatabase().batch(tx, [&](Tx& t) {
        // Foreign keys stay off: the column's ON DELETE SET NULL is carried out here, and the
        // plans changed by it are sent again.
        PlanInfosCompanion orphan;
        // Assigning an empty optional writes NULL, which differs from leaving the field unset:
        // that would keep the old category.
        orphan.category = std::optional<Uuid>();
        orphan.updatedAt = nowEpochMs();
        orphan.syncStatus = SyncStatus::pending;
        // There is no condition on deleted: plans in the trash lose the category too, or one
        // restored later would name a row that is gone.
        planInfos().update(t, orphan, "category = ?", params({uuidValue(uuid)}));
        planCategories().deleteWhere(t, "uuid = ?", params({uuidValue(uuid)}));
    });
}

Task<void> PlanCategoryDao::deleteForever(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { deleteForever(tx, uuid); };
    co_await attachedDatabase().transaction(std::move(body));
}

std::vector<Plan> PlanCategoryDao::getPlansOfCategory(Tx& tx, const std::optional<Uuid>& category,
                                                      bool includeDeleted) const {
    return readCategoryPlans(tx, plansOfCategoryQuery(category, includeDeleted));
}

Task<std::vector<Plan>> PlanCategoryDao::getPlansOfCategory(std::optional<Uuid> category, bool includeDeleted) {
    auto body = [this, category, includeDeleted](Tx& tx) { return getPlansOfCategory(tx, category, includeDeleted); };
    co_return co_await attachedDatabase().run(std::move(body));
}

Stream<std::vector<Plan>> PlanCategoryDao::watchPlansOfCategory(std::optional<Uuid> category, bool ignoreFilter,
                                                                SearchModel filter) {
    // Only includeDeleted is taken from the filter, and ignoreFilter turns it to false. The query
    // is fixed here and copied into the lambda, which runs again long after this call has
    // returned.
    const bool includeDeleted = !ignoreFilter && filter.includeDeleted;
    const SqlQuery q = plansOfCategoryQuery(category, includeDeleted);
    return attachedDatabase().watch<std::vector<Plan>>(
        {table_names::kPlans}, [q](Tx& tx) { return PlanDao::attachSubPlans(readCategoryPlans(tx, q)); });
}

}  // namespace ksv
