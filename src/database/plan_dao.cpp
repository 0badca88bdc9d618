#include "database/plan_dao.hpp"

#include "database/app_database.hpp"
#include "database/order_keys.hpp"
#include "database/plan_rows.hpp"
#include "database/table_names.hpp"
#include "database/task_rows.hpp"

namespace ksv {

namespace {

using table_names::col;
using table_names::kPlans;
using table_names::params;

// The plans of a list read, each row read on its own so that one that does not convert is left
// out instead of failing the list.
std::vector<Plan> selectPlanList(Tx& tx, const PlanInfosTable& table, const SqlCondition& where,
                                 std::string_view orderBy = {}) {
    auto read = table.reader();
    const std::string sql = "SELECT " + table.selectColumns() + " FROM " + table.fromClause() +
                            (where.sql.empty() ? "" : " WHERE " + where.sql) +
                            (orderBy.empty() ? "" : " ORDER BY " + std::string(orderBy));
    std::vector<Plan> out;
    tx.query(sql, where.params, [&](const ResultRow& r) {
        try {
            out.push_back(planFromRow(read(r)));
        } catch (const std::exception& e) {
            logSkippedRow(kPlans, e);
        }
    });
    return out;
}

SqlCondition planCategoryIs(std::string_view table, const std::optional<Uuid>& category) {
    if (!category) return {col(table, "category") + " IS NULL", {}};
    return {col(table, "category") + " = ?", params({uuidValue(*category)})};
}

}  // namespace

// ---- inserts ---------------------------------------------------------------------------------

std::int64_t PlanDao::countLivePlans(Tx& tx) const {
    std::int64_t n = 0;
    tx.query("SELECT count(*) FROM plan_infos WHERE deleted = 0", {}, [&](const ResultRow& r) { n = r.cellAt(0).integer; });
    return n;
}

Uuid PlanDao::insert(Tx& tx, const Plan& plan) const {
    return attachedDatabase().batch(tx, [&](Tx& t) {
        if (countLivePlans(t) >= kPlanLimit) throw PlanLimitExceededException();
        const PlanInfosCompanion c = planInsertCompanion(plan);
        planInfos().insert(t, c);
        return c.uuid.value();
    });
}

Task<Uuid> PlanDao::insert(Plan plan) {
    auto body = [this, plan = std::move(plan)](Tx& tx) { return insert(tx, plan); };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

std::vector<Uuid> PlanDao::insertAll(Tx& tx, std::span<const Plan> plans) const {
    if (plans.empty()) return {};
    return attachedDatabase().batch(tx, [&](Tx& t) {
        const auto n = static_cast<std::int64_t>(plans.size());
        if (countLivePlans(t) + n > kPlanLimit) throw PlanLimitExceededException();
        const auto keysAboveAll = [&] {
            std::int64_t start = 0;
            t.query("SELECT seq FROM plan_infos ORDER BY seq DESC LIMIT 1", {},
                    [&](const ResultRow& r) { start = r.cellAt(0).integer; });
            return spreadSeqs(n, kRenumberJitter, start).toVector();
        };
        std::vector<std::int64_t> keys = keysAboveAll();
        // Appends stop growing near the ceiling: spread the stored keys first, then append.
        if (keys.back() >= kOrderKeyCeiling) {
            renumberAllSeqs(t);
            keys = keysAboveAll();
        }
        std::vector<Uuid> out;
        out.reserve(plans.size());
        for (std::size_t i = 0; i < plans.size(); ++i) {
            const PlanInfosCompanion c = planInsertCompanion(plans[i], keys[i]);
            planInfos().insert(t, c);
            out.push_back(c.uuid.value());
        }
        return out;
    });
}

Task<std::vector<Uuid>> PlanDao::insertAll(std::vector<Plan> plans) {
    auto body = [this, plans = std::move(plans)](Tx& tx) { return insertAll(tx, plans); };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

// ---- order keys ------------------------------------------------------------------------------

void PlanDao::renumberAllSeqs(Tx& tx) const {
    attachedDatabase().batch(tx, [&](Tx& t) {
        std::vector<Uuid> order;
        t.query("SELECT uuid FROM plan_infos ORDER BY seq, uuid", {}, [&](const ResultRow& r) {
            order.push_back(UuidBlobConverter::fromSql(r.cellAt(0), {kPlans, "uuid"}));
        });
        if (order.empty()) return;
        const std::int64_t now = nowEpochMs();
        auto key = spreadSeqs(static_cast<std::int64_t>(order.size()), kRenumberJitter, 0).begin();
        for (const Uuid& u : order) {
            PlanInfosCompanion c;
            c.seq = *key;
            ++key;
            c.updatedAt = now;
            c.syncStatus = SyncStatus::pending;
            planInfos().update(t, c, "uuid = ?", params({uuidValue(u)}));
        }
    });
}

Task<void> PlanDao::renumberAllSeqs() {
    auto body = [this](Tx& tx) { renumberAllSeqs(tx); };
    co_await attachedDatabase().transaction(std::move(body));
}

// ---- reads -----------------------------------------------------------------------------------

std::optional<Plan> PlanDao::getByUuid(Tx& tx, const Uuid& uuid) const {
    const auto row = planInfos().selectOne(tx, "uuid = ?", params({uuidValue(uuid)}));
    if (!row) return std::nullopt;
    return planFromRow(*row);
}

Task<std::optional<Plan>> PlanDao::getByUuid(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { return getByUuid(tx, uuid); };
    co_return co_await attachedDatabase().run(std::move(body));
}

std::vector<Plan> PlanDao::getAllPlans(Tx& tx) const { return selectPlanList(tx, planInfos(), {"deleted = 0", {}}); }

Task<std::vector<Plan>> PlanDao::getAllPlans() {
    auto body = [this](Tx& tx) { return getAllPlans(tx); };
    co_return co_await attachedDatabase().run(std::move(body));
}

std::vector<Plan> PlanDao::getSubPlans(Tx& tx, const Uuid& parent, bool includeDeleted) const {
    SqlCondition where{"parent_id = ?", params({uuidValue(parent)})};
    if (!includeDeleted) where = where && SqlCondition{"deleted = 0", {}};
    return selectPlanList(tx, planInfos(), where, "seq, uuid");
}

Task<std::vector<Plan>> PlanDao::getSubPlans(Uuid parent, bool includeDeleted) {
    auto body = [this, parent, includeDeleted](Tx& tx) { return getSubPlans(tx, parent, includeDeleted); };
    co_return co_await attachedDatabase().run(std::move(body));
}

std::vector<Plan> PlanDao::getPlansOfCategoryWithSubCounts(Tx& tx, const std::optional<Uuid>& category) const {
    const SqlCondition where = planCategoryIs(kPlans, category) && SqlCondition{col(kPlans, "deleted") + " = 0", {}};
    const std::string sql = "SELECT " + planInfos().selectColumns() + ", count(\"c\".\"uuid\") AS \"sub_count\" FROM " +
                            planInfos().fromClause() + " LEFT JOIN \"plan_infos\" AS \"c\" ON \"c\".\"parent_id\" = " +
                            col(kPlans, "uuid") + " AND \"c\".\"deleted\" = 0 WHERE " + where.sql + " GROUP BY " +
                            col(kPlans, "uuid") + " ORDER BY " + col(kPlans, "seq") + ", " + col(kPlans, "uuid");
    auto read = planInfos().reader();
    std::vector<Plan> out;
    tx.query(sql, where.params, [&](const ResultRow& r) {
        try {
            Plan p = planFromRow(read(r));
            const SqlCell n = r.cell("sub_count").value_or(SqlCell{});
            p.numberOfSubs = n.type == SqlType::integer ? n.integer : 0;
            out.push_back(std::move(p));
        } catch (const std::exception& e) {
            logSkippedRow(kPlans, e);
        }
    });
    return out;
}

Task<std::vector<Plan>> PlanDao::getPlansOfCategoryWithSubCounts(std::optional<Uuid> category) {
    auto body = [this, category](Tx& tx) { return getPlansOfCategoryWithSubCounts(tx, category); };
    co_return co_await attachedDatabase().run(std::move(body));
}

}  // namespace ksv
