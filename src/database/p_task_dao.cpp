/*
 * Stores potential tasks and keeps their order rows in global_orders in step with them on insert
 * and removal. A method that takes a Tx works inside the caller's transaction; its Task
 * counterpart captures the arguments and runs it through AppDatabase. Trashing and abandoning only
 * set flags on an entry and its sub-entries and leave the order rows alone, until a purge removes
 * old trashed rows for good. The watch methods hand AppDatabase a query together with the tables
 * it reads.
 */
#include "database/p_task_dao.hpp"

#include "database/app_database.hpp"
#include "database/table_names.hpp"
#include "database/task_order_dao.hpp"
#include "database/task_rows.hpp"

namespace ksv {

namespace {

using namespace table_names;

std::vector<Uuid> selectPTaskUuids(Tx& tx, const SqlCondition& where) {
    std::vector<Uuid> out;
    tx.query("SELECT uuid FROM potential_tasks WHERE " + where.sql, where.params, [&](const ResultRow& r) {
        // A uuid that reads as NULL or with the wrong length names no row that can be removed.
        try {
            out.push_back(UuidBlobConverter::fromSql(r.cellAt(0), {kPTasks, "uuid"}));
        } catch (const std::exception& e) {
            logSkippedRow(kPTasks, e);
        }
    });
    return out;
}

// potential_tasks left-joined with their order rows, each as a PTask with the order key when
// there is one.
std::vector<PTask> selectWithOrder(Tx& tx, const PotentialTasksTable& pTasks, const GlobalOrdersTable& orders,
                                   const SqlCondition& where) {
    // The entity_type test belongs to the join condition: in the WHERE clause it would drop tasks
    // that have no order row. SQLite sorts NULL first, so those tasks lead the list, ranked by
    // their own seq and then by uuid, which settles ties.
    const std::string sql = "SELECT " + pTasks.selectColumns(kPTasks) + ", " + orders.selectColumns(kOrders) +
                            " FROM \"potential_tasks\" LEFT JOIN \"global_orders\" ON " + col(kOrders, "entity_uuid") +
                            " = " + col(kPTasks, "uuid") + " AND " + col(kOrders, "entity_type") + " = 'pTask' WHERE " +
                            where.sql + " ORDER BY " + col(kOrders, "seq") + ", " + col(kPTasks, "seq") + ", " +
                            col(kPTasks, "uuid");
    auto readPTask = pTasks.reader(kPTasks);
    auto readOrder = orders.reader(kOrders);
    const std::string orderKey = std::string(kOrders) + ".uuid";
    std::vector<PTask> out;
    tx.query(sql, where.params, [&](const ResultRow& r) {
        try {
            const PotentialTask row = readPTask(r);
            std::optional<std::int64_t> seq;
            // Without a match the left join gives NULL for the order row's uuid; the order row is
            // then not read and seq stays empty.
            if (const auto c = r.cell(orderKey); c && c->type != SqlType::null) seq = readOrder(r).seq;
            out.push_back(pTaskFromRow(row, seq));
        } catch (const std::exception& e) {
            logSkippedRow(kPTasks, e);
        }
    });
    return out;
}

}  // namespace

SqlCondition PTaskDao::whereOfDate(const CivilDate& day, const std::optional<std::string>& zone) {
    return dayCondition(kPTasks, day, zone);
}

SqlCondition PTaskDao::withSubEntries(std::span<const Uuid> uuids) {
    return uuidInWithDescendants("potential_tasks", uuids);
}

std::vector<Uuid> PTaskDao::insertPTasks(Tx& tx, std::span<const PTask> pTasks) const {
    return attachedDatabase().batch(tx, [&](Tx& t) {
        std::vector<Uuid> out;
        out.reserve(pTasks.size());
        for (const PTask& p : pTasks) {
            // The companion is built once and its uuid serves the row, the order row and the
            // result, so the three agree. Results stand in input order: out[i] belongs to
            // pTasks[i].
            const PotentialTasksCompanion c = pTaskInsertCompanion(p);
            potentialTasks().insert(t, c);
            attachedDatabase().taskOrderDao().insertOrder(t, TaskType::pTask, c.uuid.value(), p.seq);
            out.push_back(c.uuid.value());
        }
        return out;
    });
}

Task<std::vector<Uuid>> PTaskDao::insertPTasks(std::vector<PTask> pTasks) {
    // The list moves into the body, which then owns it. The DAO is captured as a bare pointer and
    // has to outlive the task, as in the other Task methods below.
    auto body = [this, pTasks = std::move(pTasks)](Tx& tx) { return insertPTasks(tx, pTasks); };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

std::vector<PTask> PTaskDao::pTasksOfDate(Tx& tx, const CivilDate& day, const std::optional<std::string>& zone) const {
    return selectWithOrder(tx, potentialTasks(), globalOrders(), whereOfDate(day, zone));
}

Task<std::vector<PTask>> PTaskDao::pTasksOfDate(CivilDate day, std::optional<std::string> zone) {
    auto body = [this, day, zone](Tx& tx) { return pTasksOfDate(tx, day, zone); };
    co_return co_await attachedDatabase().run(std::move(body));
}

void PTaskDao::deletePTasksOfDate(Tx& tx, const CivilDate& day, const std::optional<std::string>& zone) const {
    // The uuids are read first because order rows are removed by uuid, and the day's condition
    // would find nothing once the tasks are gone. An empty day ends here without opening a batch.
    const std::vector<Uuid> ofDay = selectPTaskUuids(tx, whereOfDate(day, zone));
    if (ofDay.empty()) return;
    attachedDatabase().batch(tx, [&](Tx& t) {
        attachedDatabase().taskOrderDao().deleteOrders(t, TaskType::pTask, ofDay);
        forEachUuidChunk(ofDay, [&](std::span<const Uuid> chunk) {
            const SqlCondition where = uuidIn("uuid", chunk);
            potentialTasks().deleteWhere(t, where.sql, where.params);
        });
    });
}

Task<void> PTaskDao::deletePTasksOfDate(CivilDate day, std::optional<std::string> zone) {
    auto body = [this, day, zone](Tx& tx) { deletePTasksOfDate(tx, day, zone); };
    co_await attachedDatabase().transaction(std::move(body));
}

std::vector<Uuid> PTaskDao::replacePTasksOfDate(Tx& tx, const CivilDate& day, const std::optional<std::string>& zone,
                                                std::span<const PTask> pTasks) const {
    return attachedDatabase().batch(tx, [&](Tx& t) {
        // Deleting has to come first: the other way round it would also take the new rows that
        // fall on this day. An empty list simply clears the day. The dates of the new tasks are
        // not compared with day and zone.
        deletePTasksOfDate(t, day, zone);
        return insertPTasks(t, pTasks);
    });
}

Task<std::vector<Uuid>> PTaskDao::replacePTasksOfDate(CivilDate day, std::optional<std::string> zone,
                                                      std::vector<PTask> pTasks) {
    auto body = [this, day, zone, pTasks = std::move(pTasks)](Tx& tx) {
        return replacePTasksOfDate(tx, day, zone, pTasks);
    };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

std::optional<PTask> PTaskDao::getPTask(Tx& tx, const Uuid& uuid) const {
    auto rows = selectWithOrder(tx, potentialTasks(), globalOrders(),
                                {col(kPTasks, "uuid") + " = ?", params({uuidValue(uuid)})});
    // Also empty when the row exists but could not be converted, since selectWithOrder logs such a
    // row and leaves it out.
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

Task<std::optional<PTask>> PTaskDao::getPTask(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { return getPTask(tx, uuid); };
    co_return co_await attachedDatabase().run(std::move(body));
}

std::vector<PTask> PTaskDao::childPTasksOf(Tx& tx, const Uuid& parent) const {
    std::vector<PTask> out;
    // Filters by parent alone, so trashed and abandoned children are returned too, and without a
    // key from global_orders; watchSubPTasks leaves those children out.
    for (const PotentialTask& row : potentialTasks().select(tx, "parent_id = ?", params({uuidValue(parent)}))) {
        try {
            out.push_back(pTaskFromRow(row));
        } catch (const std::exception& e) {
            logSkippedRow(kPTasks, e);
        }
    }
    return out;
}

Task<std::vector<PTask>> PTaskDao::childPTasksOf(Uuid parent) {
    auto body = [this, parent](Tx& tx) { return childPTasksOf(tx, parent); };
    co_return co_await attachedDatabase().run(std::move(body));
}

void PTaskDao::updatePTask(Tx& tx, const PTask& pTask) const {
    const PotentialTasksCompanion c = pTaskUpdateCompanion(pTask);
    potentialTasks().update(tx, c, "uuid = ?", params({uuidValue(*pTask.uuid)}));
}

Task<void> PTaskDao::updatePTask(PTask pTask) {
    auto body = [this, pTask](Tx& tx) { updatePTask(tx, pTask); };
    co_await attachedDatabase().run(std::move(body));
}

namespace {

void markTree(Tx& tx, AppDatabase& db, std::span<const Uuid> uuids, const PotentialTasksCompanion& c) {
    if (uuids.empty()) return;
    db.batch(tx, [&](Tx& t) {
        forEachUuidChunk(uuids, [&](std::span<const Uuid> chunk) {
            // Each chunk is widened to its own subtrees. An entry may be reached from two chunks,
            // say when its parent is listed in another one; the second update writes the same
            // values, since c is built once beforehand.
            const SqlCondition where = PTaskDao::withSubEntries(chunk);
            db.potentialTasks().update(t, c, where.sql, where.params);
        });
    });
}

// An empty argument leaves that flag out of the companion, so trashing keeps the abandoned state
// as it was. updatedAt is read once, which gives a whole tree the same stamp, and
// purgeDeletedPTasks measures the age of trashed rows by it.
PotentialTasksCompanion flags(std::optional<bool> deleted, std::optional<bool> abandoned) {
    PotentialTasksCompanion c;
    if (deleted) c.deleted = *deleted;
    if (abandoned) c.abandoned = *abandoned;
    c.changed = true;
    c.updatedAt = nowEpochMs();
    return c;
}

}  // namespace

void PTaskDao::softDeletePTasks(Tx& tx, std::span<const Uuid> uuids) const {
    markTree(tx, attachedDatabase(), uuids, flags(true, std::nullopt));
}

Task<void> PTaskDao::softDeletePTask(Uuid uuid) { co_await softDeletePTasks(std::vector<Uuid>(1, uuid)); }

Task<void> PTaskDao::softDeletePTasks(std::vector<Uuid> uuids) {
    auto body = [this, uuids = std::move(uuids)](Tx& tx) { softDeletePTasks(tx, uuids); };
    co_await attachedDatabase().transaction(std::move(body));
}

void PTaskDao::markAbandoned(Tx& tx, const Uuid& uuid) const {
    const Uuid one[] = {uuid};
    markTree(tx, attachedDatabase(), one, flags(std::nullopt, true));
}

Task<void> PTaskDao::markAbandoned(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { markAbandoned(tx, uuid); };
    co_await attachedDatabase().transaction(std::move(body));
}

void PTaskDao::restorePTask(Tx& tx, const Uuid& uuid) const {
    const Uuid one[] = {uuid};
    // Clears both flags over the whole subtree, including sub-entries that were trashed or
    // abandoned on their own earlier. Trashing never removed the order rows, so none are inserted
    // here.
    markTree(tx, attachedDatabase(), one, flags(false, false));
}

Task<void> PTaskDao::restorePTask(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { restorePTask(tx, uuid); };
    co_await attachedDatabase().transaction(std::move(body));
}

void PTaskDao::setParent(Tx& tx, const Uuid& uuid, const std::optional<Uuid>& parent) const {
    if (parent) {
        const Uuid self[] = {uuid};
        // Looks for the new parent inside the subtree of the entry to be moved. With A above B
        // above C, moving A under C counts 1 and throws; moving C under A counts 0 and goes ahead.
        // Detaching to the top level cannot form a cycle and skips the test.
        SqlCondition below = withSubEntries(self) && SqlCondition{"uuid = ?", params({uuidValue(*parent)})};
        std::int64_t cycles = 0;
        tx.query("SELECT count(*) FROM potential_tasks WHERE " + below.sql, below.params,
                 [&](const ResultRow& r) { cycles = r.cellAt(0).integer; });
        if (cycles > 0) throw ArgumentError("A task cannot be its own ancestor");
    }
    PotentialTasksCompanion c;
    c.parentId = parent;
    c.updatedAt = nowEpochMs();
    potentialTasks().update(tx, c, "uuid = ?", params({uuidValue(uuid)}));
}

Task<void> PTaskDao::setParent(Uuid uuid, std::optional<Uuid> parent) {
    auto body = [this, uuid, parent](Tx& tx) { setParent(tx, uuid, parent); };
    co_await attachedDatabase().transaction(std::move(body));
}

void PTaskDao::deleteAllPTasks(Tx& tx) const {
    attachedDatabase().batch(tx, [&](Tx& t) {
        const std::vector<Uuid> all = selectPTaskUuids(t, {"1", {}});
        if (!all.empty()) attachedDatabase().taskOrderDao().deleteOrders(t, TaskType::pTask, all);
        // Unconditional rather than by the collected uuids, so rows whose uuid could not be read
        // go as well.
        potentialTasks().deleteWhere(t);
    });
}

Task<void> PTaskDao::deleteAllPTasks() {
    auto body = [this](Tx& tx) { deleteAllPTasks(tx); };
    co_await attachedDatabase().transaction(std::move(body));
}

std::int64_t PTaskDao::purgeDeletedPTasks(Tx& tx, std::int64_t cutoffMs) const {
    const std::vector<Uuid> old = selectPTaskUuids(tx, {"deleted = 1 AND updated_at < ?", params({cutoffMs})});
    if (old.empty()) return 0;
    attachedDatabase().batch(tx, [&](Tx& t) {
        attachedDatabase().taskOrderDao().deleteOrders(t, TaskType::pTask, old);
        forEachUuidChunk(old, [&](std::span<const Uuid> chunk) {
            const SqlCondition rows = uuidIn("uuid", chunk);
            potentialTasks().deleteWhere(t, rows.sql, rows.params);
        });
        // Surviving sub-entries of removed ones become top-level entries instead of vanishing.
        PotentialTasksCompanion orphan;
        orphan.parentId = std::optional<Uuid>();
        // The new stamp also restarts the waiting time of a surviving sub-entry that is itself in
        // the trash.
        orphan.updatedAt = nowEpochMs();
        // Runs after all chunks are deleted, so that only survivors still match; within the first
        // loop it would also update rows that a later chunk removes.
        forEachUuidChunk(old, [&](std::span<const Uuid> chunk) {
            const SqlCondition children = uuidIn("parent_id", chunk);
            potentialTasks().update(t, orphan, children.sql, children.params);
        });
    });
    return static_cast<std::int64_t>(old.size());
}

Task<std::int64_t> PTaskDao::purgeDeletedPTasks(std::int64_t cutoffMs) {
    auto body = [this, cutoffMs](Tx& tx) { return purgeDeletedPTasks(tx, cutoffMs); };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

Stream<std::vector<TaskWrapper>> PTaskDao::watchSubPTasks(Uuid parent) {
    const GlobalOrdersTable orders;
    const PotentialTasksTable pTasks;
    const PlanInfosTable plans;
    // Inner joins here, unlike selectWithOrder: a child shows only if it has both an order row and
    // a plan.
    const SqlQuery query{
        "SELECT " + orders.selectColumns(kOrders) + ", " + pTasks.selectColumns(kPTasks) + ", " +
            plans.selectColumns("plan_infos") + " FROM \"global_orders\" JOIN \"potential_tasks\" ON " +
            col(kPTasks, "uuid") + " = " + col(kOrders, "entity_uuid") + " AND " + col(kOrders, "entity_type") +
            " = 'pTask' JOIN \"plan_infos\" ON " + col("plan_infos", "uuid") + " = " + col(kPTasks, "plan_pk") +
            " WHERE " + col(kPTasks, "parent_id") + " = ? AND " + col(kPTasks, "deleted") + " = 0 AND " +
            col(kPTasks, "abandoned") + " = 0 ORDER BY " + col(kOrders, "seq") + ", " + col(kPTasks, "seq") + ", " +
            col(kPTasks, "uuid"),
        params({uuidValue(parent)})};
    TaskOrderDao& orderDao = attachedDatabase().taskOrderDao();
    // All three joined tables are named because a change in any of them can alter the result. The
    // query is copied into the callback, but orderDao is held by reference and must outlive the
    // stream.
    return attachedDatabase().watch<std::vector<TaskWrapper>>(
        {kOrders, kPTasks, "plan_infos"}, [&orderDao, query](Tx& tx) { return orderDao.toPTaskWrappers(tx, query); });
}

Stream<bool> PTaskDao::watchPTasksIsEmpty(CivilDate day, std::optional<std::string> zone) {
    const SqlCondition where = whereOfDate(day, zone);
    return attachedDatabase().watch<bool>({kPTasks}, [where](Tx& tx) {
        bool any = false;
        // EXISTS yields one row holding 0 or 1. No row is converted, so a day with nothing but
        // unreadable rows is not empty here, while pTasksOfDate returns none.
        tx.query("SELECT EXISTS (SELECT 1 FROM potential_tasks WHERE " + where.sql + ")", where.params,
                 [&](const ResultRow& r) { any = r.cellAt(0).integer != 0; });
        return !any;
    });
}

}  // namespace ksv
