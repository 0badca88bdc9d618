/*
 * Keeps the plans: inserts up to a limit, order keys, edits, trash, final removal, and one-shot
 * and live lists. The overloads that take a Tx hold the logic and call one another inside the
 * caller's transaction, while those returning a Task wrap them for the attached database. Plans
 * form trees through a parent link: trash operations select a subtree in SQL, and attachSubPlans
 * builds the tree in memory from a flat list. Order rests on integer keys in seq with gaps between
 * them, so a move normally rewrites one row and all plans are renumbered when no gap is left.
 */
#include "database/plan_dao.hpp"

#include "database/app_database.hpp"
#include "database/order_keys.hpp"
#include "database/plan_rows.hpp"
#include "database/table_names.hpp"
#include "database/task_order_dao.hpp"
#include "database/task_rows.hpp"
#include "platform/errors.hpp"
#include "platform/texts.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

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
    // An empty condition or order leaves its whole clause out. Without an order the rows come in
    // whatever sequence the database yields, so a caller that shows the list must pass one.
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

// The column is qualified with its table because the query with sub-plan counts joins plan_infos
// to itself, where a bare name would be ambiguous.
SqlCondition planCategoryIs(std::string_view table, const std::optional<Uuid>& category) {
    if (!category) return {col(table, "category") + " IS NULL", {}};
    return {col(table, "category") + " = ?", params({uuidValue(*category)})};
}

std::vector<Uuid> selectPlanUuids(Tx& tx, const SqlCondition& where) {
    std::vector<Uuid> out;
    // WHERE is written unconditionally, so the condition must not be empty.
    tx.query("SELECT uuid FROM plan_infos WHERE " + where.sql, where.params, [&](const ResultRow& r) {
        try {
            out.push_back(UuidBlobConverter::fromSql(r.cellAt(0), {kPlans, "uuid"}));
        } catch (const std::exception& e) {
            logSkippedRow(kPlans, e);
        }
    });
    return out;
}

// Empty when no plan has the uuid, which moveBetween uses to reject an unknown neighbour. Plans in
// the trash are found as well.
std::optional<std::int64_t> planSeqOf(Tx& tx, const Uuid& uuid) {
    std::optional<std::int64_t> seq;
    tx.query("SELECT seq FROM plan_infos WHERE uuid = ?", params({uuidValue(uuid)}),
             [&](const ResultRow& r) { seq = r.cellAt(0).integer; });
    return seq;
}

// Plans in category order, as the screens list them.
SqlQuery plansInCategoryOrder(const SqlCondition& where) {
    const PlanInfosTable plans;
    // The join is a LEFT JOIN so that plans without a category stay in the list. "IS NOT NULL"
    // gives 0 or 1, which puts them first; then come the categories by their seq, and within them
    // the plans by seq, with the uuid settling ties.
    return {"SELECT " + plans.selectColumns() + " FROM \"plan_infos\" LEFT JOIN \"plan_categories\" ON " +
                col("plan_categories", "uuid") + " = " + col(kPlans, "category") +
                (where.sql.empty() ? "" : " WHERE " + where.sql) + " ORDER BY " + col(kPlans, "category") +
                " IS NOT NULL, " + col("plan_categories", "seq") + ", " + col(kPlans, "seq") + ", " +
                col(kPlans, "uuid"),
            where.params};
}

std::vector<Plan> readPlanQuery(Tx& tx, const SqlQuery& q) {
    const PlanInfosTable plans;
    auto read = plans.reader();
    std::vector<Plan> out;
    tx.query(q.sql, q.params, [&](const ResultRow& r) {
        try {
            out.push_back(planFromRow(read(r)));
        } catch (const std::exception& e) {
            logSkippedRow(kPlans, e);
        }
    });
    return out;
}

}  // namespace

SqlCondition PlanDao::withSubPlans(std::span<const Uuid> uuids) {
    return uuidInWithDescendants("plan_infos", uuids);
}

std::vector<Plan> PlanDao::attachSubPlans(const std::vector<Plan>& plans) {
    // Works on indexes into the input and keeps its order: a multimap holds equal keys in
    // insertion order, so siblings stay sorted as the query delivered them. For A, B with parent
    // A, and C with a parent not in the list, the roots are A and C, and the result is A holding
    // B, then C.
    std::set<Uuid> present;
    for (const Plan& p : plans) present.insert(p.uuid);
    std::multimap<Uuid, std::size_t> childrenOf;
    std::vector<std::size_t> roots;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const auto& parent = plans[i].link.parentId;
        // A plan counts as a child only if its parent is in this same list; one whose parent was
        // filtered out, or that names itself, becomes a root and stays visible.
        if (parent && present.count(*parent) && *parent != plans[i].uuid)
            childrenOf.emplace(*parent, i);
        else
            roots.push_back(i);
    }
    // A cycle of parent links has no root; its members are listed at the top rather than lost.
    std::set<Uuid> placed;
    std::function<Plan(std::size_t)> build = [&](std::size_t i) {
        // Marked before its children are visited, so a parent link leading back to this plan finds
        // it placed and the recursion ends.
        placed.insert(plans[i].uuid);
        std::vector<Plan> subs;
        auto [from, to] = childrenOf.equal_range(plans[i].uuid);
        for (auto it = from; it != to; ++it)
            if (!placed.count(plans[it->second].uuid)) subs.push_back(build(it->second));
        return plans[i].withSubs(std::move(subs));
    };
    std::vector<Plan> out;
    for (std::size_t i : roots) out.push_back(build(i));
    // Only plans that no root reaches are left here. With X and Y each the parent of the other,
    // the roots are empty; building X attaches Y, skips X below it, and Y is then already placed,
    // giving X holding Y.
    for (std::size_t i = 0; i < plans.size(); ++i)
        if (!placed.count(plans[i].uuid)) out.push_back(build(i));
    return out;
}

// ---- inserts ---------------------------------------------------------------------------------

std::int64_t PlanDao::countLivePlans(Tx& tx) const {
    // Plans in the trash are left out of the count and take no room under kPlanLimit, which is why
    // bringing them back checks the limit again.
    std::int64_t n = 0;
    tx.query("SELECT count(*) FROM plan_infos WHERE deleted = 0", {}, [&](const ResultRow& r) { n = r.cellAt(0).integer; });
    return n;
}

Uuid PlanDao::insert(Tx& tx, const Plan& plan) const {
    return attachedDatabase().batch(tx, [&](Tx& t) {
        // Count and insert share one batch. The test is >= because one plan is still to come: at
        // kPlanLimit - 1 live plans it passes, at kPlanLimit it throws.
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
        // The batch is accepted or refused as a whole, before the first row is written. Exactly
        // reaching the limit is allowed, hence > here, with the new plans already added in.
        if (countLivePlans(t) + n > kPlanLimit) throw PlanLimitExceededException();
        // A lambda because it may run twice: renumbering changes the highest stored key, so the
        // new keys have to be worked out again from it. The highest key is taken over trashed
        // plans too, and an empty table starts from 0.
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
        // Key i goes to plan i, and the uuids are returned in the order of the input, so the
        // caller can match them to its plans by position.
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
        // Reads every plan, trashed ones included, since all share one key space. A uuid that does
        // not convert is not caught here, unlike in the lists: skipping the row would leave its
        // old key standing among the new ones.
        t.query("SELECT uuid FROM plan_infos ORDER BY seq, uuid", {}, [&](const ResultRow& r) {
            order.push_back(UuidBlobConverter::fromSql(r.cellAt(0), {kPlans, "uuid"}));
        });
        if (order.empty()) return;
        const std::int64_t now = nowEpochMs();
        const std::vector<std::int64_t> keys =
            spreadSeqs(static_cast<std::int64_t>(order.size()), kRenumberJitter, 0).toVector();
        // Gives the sorted plans the new keys in turn, so the visible order stays the same while
        // equal keys become distinct. Every row is marked pending, so a renumbering makes the
        // whole table due for sync.
        for (std::size_t i = 0; i < order.size(); ++i) {
            const Uuid& u = order[i];
            PlanInfosCompanion c;
            c.seq = keys[i];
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

// Writes the key as given, without looking at the keys of other plans; moveBetween is the method
// that picks a key to fit the neighbours.
void PlanDao::setSeq(Tx& tx, const Uuid& uuid, std::int64_t seq) const {
    PlanInfosCompanion c;
    c.seq = seq;
    c.updatedAt = nowEpochMs();
    c.syncStatus = SyncStatus::pending;
    planInfos().update(tx, c, "uuid = ?", params({uuidValue(uuid)}));
}

Task<void> PlanDao::setSeq(Uuid uuid, std::int64_t seq) {
    auto body = [this, uuid, seq](Tx& tx) { setSeq(tx, uuid, seq); };
    // A single UPDATE is atomic by itself, so run is enough here where the writes of several steps
    // use transaction.
    co_await attachedDatabase().run(std::move(body));
}

std::int64_t PlanDao::moveBetween(Tx& tx, const Uuid& uuid, const std::optional<Uuid>& prev,
                                  const std::optional<Uuid>& next) const {
    return attachedDatabase().batch(tx, [&](Tx& t) {
        // Works out a key from the neighbours as stored at this moment, and is called again after
        // a renumbering because both keys have changed by then. A neighbour that was not given
        // means an open end of the list.
        const auto place = [&]() -> OrderKey {
            std::optional<std::int64_t> prevSeq, nextSeq;
            // The assignment inside the condition fills prevSeq; a neighbour that was named but
            // has no row is an error and is not treated as an open end.
            if (prev && !(prevSeq = planSeqOf(t, *prev))) throw ArgumentError("invalid neighbours");
            if (next && !(nextSeq = planSeqOf(t, *next))) throw ArgumentError("invalid neighbours");
            // Two neighbours with equal keys leave no room between them, and reversed ones no
            // valid place, so both ask for a renumbering.
            if (prevSeq && nextSeq && *prevSeq >= *nextSeq) return {0, true};
            if (!prevSeq && !nextSeq) return {kFirstKeyOfEmptyDay, false};
            return orderKeyBetween(prevSeq, nextSeq);
        };
        OrderKey key = place();
        if (key.renumber) {
            renumberAllSeqs(t);
            key = place();
            // Tells the two cases apart. Neighbours both at 500 get distinct keys from the
            // renumbering, provided prev has the smaller uuid. With prev at 700 and next at 300
            // the renumbering keeps next before prev, the second try asks again, and the call
            // fails.
            if (key.renumber) throw ArgumentError("invalid neighbours");
        }
        // Comes after any renumbering, which has given the moved plan a key of its old position as
        // well; this write replaces it.
        setSeq(t, uuid, key.key);
        return key.key;
    });
}

Task<std::int64_t> PlanDao::moveBetween(Uuid uuid, std::optional<Uuid> prev, std::optional<Uuid> next) {
    auto body = [this, uuid, prev, next](Tx& tx) { return moveBetween(tx, uuid, prev, next); };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

// ---- writes ----------------------------------------------------------------------------------

void PlanDao::updatePlan(Tx& tx, const Plan& plan) const {
    // One read and one write, and the write a single statement: it needs no savepoint of its own,
    // which a day's pass would otherwise open and release for each of its plans.
    PlanInfosCompanion c = planUpdateCompanion(plan);
    // Only the stored definition matters here: the one column is read, not the whole row.
    std::optional<std::string> stored;
    // Stays empty when the plan has no row; the check below is then skipped and the update matches
    // nothing.
    tx.query("SELECT json FROM plan_infos WHERE uuid = ?", params({uuidValue(plan.uuid)}),
             [&](const ResultRow& r) { stored = TextCol::fromSql(r.cellAt(0), {kPlans, "json"}); });
    if (stored && !storedPlanJsonReads(*stored)) {
        // Parsing the unreadable text again gives the model a reader of this row was handed.
        // Comparing the caller's model with it shows whether the definition was left alone, had
        // only its off flag switched, or was really rewritten; in the last case the new definition
        // is written in full.
        const PlanModel placeholder = PlanModel::parse(*stored);
        PlanModel sameOff = plan.model;
        sameOff.off = placeholder.off;
        if (plan.model == placeholder) {
            // The definition was never really read: keep what is stored, byte for byte.
            c.json = PlanInfosCompanion{}.json;
            // These columns are held back together with the json, so that none of them takes a
            // value from the placeholder while the stored text stays.
            c.tagsJoined = PlanInfosCompanion{}.tagsJoined;
            c.off = PlanInfosCompanion{}.off;
            c.comment = PlanInfosCompanion{}.comment;
        } else if (sameOff == placeholder) {
            // Storing the switch would mean writing the placeholder's definition along with it and
            // losing the stored text, so the edit is refused.
            throw StateError(unreadablePlanToggleText());
        }
    }
    planInfos().update(tx, c, "uuid = ?", params({uuidValue(plan.uuid)}));
}

Task<void> PlanDao::updatePlan(Plan plan) {
    auto body = [this, plan = std::move(plan)](Tx& tx) { updatePlan(tx, plan); };
    co_await attachedDatabase().transaction(std::move(body));
}

void PlanDao::setOff(Tx& tx, const Uuid& uuid, bool off) const {
    attachedDatabase().batch(tx, [&](Tx& t) {
        const auto stored = planInfos().selectOne(t, "uuid = ?", params({uuidValue(uuid)}));
        if (!stored) return;
        // Checked before the row is converted and before the flag is compared, so an unreadable
        // plan is refused even if it seems to have the wanted state already.
        if (!storedPlanJsonReads(stored->json)) throw StateError(unreadablePlanToggleText());
        Plan plan = planFromRow(*stored);
        // No change means no write, so updatedAt and the sync status stay as they are.
        if (plan.model.off == off) return;
        plan.model.off = off;
        updatePlan(t, plan);
    });
}

Task<void> PlanDao::setOff(Uuid uuid, bool off) {
    auto body = [this, uuid, off](Tx& tx) { setOff(tx, uuid, off); };
    co_await attachedDatabase().transaction(std::move(body));
}

namespace {

void markPlanTree(Tx& tx, const PlanInfosTable& table, const SqlCondition& tree, bool deleted) {
    // Stamps every row the condition selects, including those already in the wanted state:
    // deleting a plan also renews updatedAt of sub-plans that were in the trash before.
    PlanInfosCompanion c;
    c.deleted = deleted;
    c.updatedAt = nowEpochMs();
    c.syncStatus = SyncStatus::pending;
    table.update(tx, c, tree.sql, tree.params);
}

}  // namespace

void PlanDao::softDeleteWithSubPlans(Tx& tx, const Uuid& uuid) const {
    const Uuid one[] = {uuid};
    attachedDatabase().batch(tx, [&](Tx& t) { markPlanTree(t, planInfos(), withSubPlans(one), true); });
}

Task<void> PlanDao::softDeleteWithSubPlans(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { softDeleteWithSubPlans(tx, uuid); };
    co_await attachedDatabase().transaction(std::move(body));
}

void PlanDao::softDeleteMany(Tx& tx, std::span<const Uuid> uuids) const {
    if (uuids.empty()) return;
    attachedDatabase().batch(tx, [&](Tx& t) { markPlanTree(t, planInfos(), withSubPlans(uuids), true); });
}

Task<void> PlanDao::softDeleteMany(std::vector<Uuid> uuids) {
    // Repeats the check of the Tx overload so that an empty list does not even open a transaction.
    if (uuids.empty()) co_return;
    auto body = [this, uuids = std::move(uuids)](Tx& tx) { softDeleteMany(tx, uuids); };
    co_await attachedDatabase().transaction(std::move(body));
}

void PlanDao::restoreWithSubPlans(Tx& tx, const Uuid& uuid) const {
    const Uuid one[] = {uuid};
    attachedDatabase().batch(tx, [&](Tx& t) {
        const SqlCondition tree = withSubPlans(one);
        // Counts only the rows that change from deleted to live, as the others are in
        // countLivePlans already. With 10 live plans, one of them in a tree of 4 whose other 3 are
        // in the trash, the total is 13 and not 14.
        const SqlCondition coming = tree && SqlCondition{"deleted = 1", {}};
        std::int64_t restoring = 0;
        t.query("SELECT count(*) FROM plan_infos WHERE " + coming.sql, coming.params,
                [&](const ResultRow& r) { restoring = r.cellAt(0).integer; });
        if (countLivePlans(t) + restoring > kPlanLimit) throw PlanLimitExceededException();
        // The whole tree is marked, not just the counted rows. Plans above the restored one are
        // outside the tree and stay as they are.
        markPlanTree(t, planInfos(), tree, false);
    });
}

Task<void> PlanDao::restoreWithSubPlans(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { restoreWithSubPlans(tx, uuid); };
    co_await attachedDatabase().transaction(std::move(body));
}

void PlanDao::deleteForever(Tx& tx, const Uuid& uuid) const {
    const Uuid one[] = {uuid};
    attachedDatabase().batch(tx, [&](Tx& t) {
        // Deleting for ever is what the trash offers for the plan it names: a sub-plan brought
        // back on its own, or never deleted, is no part of that and must not go with it.
        const std::vector<Uuid> gone = selectPlanUuids(t, uuidInWithDescendants(kPlans, one, "sub.deleted = 1"));
        // Foreign keys stay off, so the schema's ON DELETE actions are carried out here.
        forEachUuidChunk(gone, [&](std::span<const Uuid> chunk) {
            // The set of plans was collected in full before this first deletion, because the walk
            // to the descendants follows rows that are about to go. Within a chunk the dependent
            // rows go first and the plans last.
            const SqlCondition ofPlans = uuidIn("plan_pk", chunk);
            planStateInDays().deleteWhere(t, ofPlans.sql, ofPlans.params);
            std::vector<Uuid> pTasks;
            // Order rows are found by the uuid of their potential task, so these uuids must be
            // read while the tasks still exist. A uuid that does not convert ends the deletion
            // here, since passing over it would leave its order row behind.
            t.query("SELECT uuid FROM potential_tasks WHERE " + ofPlans.sql, ofPlans.params, [&](const ResultRow& r) {
                pTasks.push_back(UuidBlobConverter::fromSql(r.cellAt(0), {"potential_tasks", "uuid"}));
            });
            attachedDatabase().taskOrderDao().deleteOrders(t, TaskType::pTask, pTasks);
            potentialTasks().deleteWhere(t, ofPlans.sql, ofPlans.params);
            const SqlCondition rows = uuidIn("uuid", chunk);
            planInfos().deleteWhere(t, rows.sql, rows.params);
        });
        // Whatever still names a removed plan as its parent survives it: the lists leave out
        // every plan with a parent link at the top, so a dangling one would hide the plan.
        PlanInfosCompanion orphan;
        orphan.parentId = std::optional<Uuid>();
        orphan.updatedAt = nowEpochMs();
        orphan.syncStatus = SyncStatus::pending;
        // A separate pass after all removals: with a parent in the first chunk and its trashed
        // child in the second, the child is gone by now, and only plans that really survive are
        // updated and marked pending.
        forEachUuidChunk(gone, [&](std::span<const Uuid> chunk) {
            const SqlCondition children = uuidIn("parent_id", chunk);
            planInfos().update(t, orphan, children.sql, children.params);
        });
    });
}

Task<void> PlanDao::deleteForever(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { deleteForever(tx, uuid); };
    co_await attachedDatabase().transaction(std::move(body));
}

// ---- reads -----------------------------------------------------------------------------------

std::optional<Plan> PlanDao::getByUuid(Tx& tx, const Uuid& uuid) const {
    // Finds trashed plans too. The conversion below is not guarded, so a bad row raises its error
    // here where a list would skip it.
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
    // Matches the parent link directly, so deeper levels are not included.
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
    // The condition on the sub-plan's deleted flag belongs to the join: in WHERE it would drop
    // plans without live sub-plans. Counting "c"."uuid" skips the NULL that the LEFT JOIN supplies
    // for such a plan and gives 0, where count(*) would give 1.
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

std::vector<Plan> PlanDao::getConflictPlans(Tx& tx) const {
    return selectPlanList(tx, planInfos(), {"sync_status = 'conflict' AND deleted = 0", {}});
}

Task<std::vector<Plan>> PlanDao::getConflictPlans() {
    auto body = [this](Tx& tx) { return getConflictPlans(tx); };
    co_return co_await attachedDatabase().run(std::move(body));
}

std::vector<std::string> PlanDao::getAllPlanTags(Tx& tx) const {
    std::set<std::string> tags;
    // The set drops duplicates and sorts the tags, which matters because getAllPlans asks for no
    // order.
    for (const Plan& p : getAllPlans(tx)) tags.insert(p.model.tag.begin(), p.model.tag.end());
    return {tags.begin(), tags.end()};
}

Task<std::vector<std::string>> PlanDao::getAllPlanTags() {
    auto body = [this](Tx& tx) { return getAllPlanTags(tx); };
    co_return co_await attachedDatabase().run(std::move(body));
}

// ---- live lists ------------------------------------------------------------------------------

Stream<std::vector<Plan>> PlanDao::watchPlansWithCategories(bool includeDeleted) {
    // The query is built once and copied into the lambda. plan_categories is watched too, since
    // the order depends on the categories' seq: moving a category has to deliver the list again
    // though no plan changed.
    const SqlQuery q = plansInCategoryOrder(
        includeDeleted ? SqlCondition{} : SqlCondition{col(kPlans, "deleted") + " = 0", {}});
    return attachedDatabase().watch<std::vector<Plan>>({kPlans, "plan_categories"},
                                                       [q](Tx& tx) { return readPlanQuery(tx, q); });
}

Stream<std::vector<Plan>> PlanDao::watchPlansOfProgress(Uuid progress) {
    // The direct sub-plans of the linked plans come along whatever they book to: a plan's time
    // is its sub-plans' when it has none of its own.
    const SqlQuery q = plansInCategoryOrder(
        {col(kPlans, "deleted") + " = 0 AND (" + col(kPlans, "progress_id") + " = ? OR " + col(kPlans, "parent_id") +
             " IN (SELECT \"uuid\" FROM \"plan_infos\" AS \"linked\" WHERE \"linked\".\"deleted\" = 0 AND "
             "\"linked\".\"progress_id\" = ?))",
         params({uuidValue(progress), uuidValue(progress)})});
    return attachedDatabase().watch<std::vector<Plan>>(
        {kPlans, "plan_categories"}, [q](Tx& tx) { return attachSubPlans(readPlanQuery(tx, q)); });
}

Stream<std::vector<Plan>> PlanDao::watchSubPlans(Uuid parent) {
    // The lambda calls back into this object on each change, so the DAO must live as long as the
    // stream.
    return attachedDatabase().watch<std::vector<Plan>>({kPlans},
                                                       [this, parent](Tx& tx) { return getSubPlans(tx, parent); });
}

}  // namespace ksv
