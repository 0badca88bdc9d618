/*
 * Stores, reads, moves and deletes tasks in independent_tasks, and adds or removes their rows in
 * global_orders when tasks are inserted or removed for good. An overload taking a Tx does the work
 * and can be combined with others in one transaction; its counterpart returning a Task hands it to
 * run or transaction. Soft deletion only flags a task and its descendants, while deleteForever and
 * purging remove rows. Moving, reparenting, soft deletion and restoring mark the rows they write
 * as pending for sync.
 */
#include "database/task_dao.hpp"

#include "database/app_database.hpp"
#include "database/table_names.hpp"
#include "database/p_task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "database/task_rows.hpp"
#include "model/task_date_time.hpp"
#include "model/time_of_day.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

namespace {

using namespace table_names;

// LIKE matches the text literally: the escape character and the two wildcards are escaped.
std::string likeLiteral(std::string_view text) {
    std::string out;
    for (char c : text) {
        // The backslash is escaped too, or one in the text would act as the escape itself. For
        // example 50%_a becomes 50\%\_a, and the statement must say ESCAPE '\' for this to work.
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

// The rows of a list read, reading each row on its own so that one that does not read is left
// out instead of failing the list.
std::vector<TaskModel> selectTasks(Tx& tx, const IndependentTasksTable& table, const SqlCondition& where,
                                   std::string_view orderBy = {}) {
    auto read = table.reader();
    const std::string sql = "SELECT " + table.selectColumns() + " FROM " + table.fromClause() + " WHERE " + where.sql +
                            (orderBy.empty() ? "" : " ORDER BY " + std::string(orderBy));
    std::vector<TaskModel> out;
    tx.query(sql, where.params, [&](const ResultRow& r) {
        try {
            out.push_back(taskFromRow(read(r)));
        } catch (const std::exception& e) {
            logSkippedRow(kTasks, e);
        }
    });
    return out;
}

// A row whose uuid does not decode is logged and missing from the result, so callers that delete
// or update by these ids do not reach it.
std::vector<Uuid> selectUuids(Tx& tx, const SqlCondition& where) {
    std::vector<Uuid> out;
    tx.query("SELECT uuid FROM independent_tasks WHERE " + where.sql, where.params, [&](const ResultRow& r) {
        try {
            out.push_back(UuidBlobConverter::fromSql(r.cellAt(0), {kTasks, "uuid"}));
        } catch (const std::exception& e) {
            logSkippedRow(kTasks, e);
        }
    });
    return out;
}

}  // namespace

SqlCondition TaskDao::withSubTasks(std::span<const Uuid> uuids) {
    return uuidInWithDescendants("independent_tasks", uuids);
}

// ---- inserts ---------------------------------------------------------------------------------

namespace {

// The task's row and its order row, in a savepoint the caller holds.
Uuid insertTaskRows(AppDatabase& db, Tx& tx, const TaskModel& task) {
    // The companion's uuid, the one written to the task row, also goes into the order row and back
    // to the caller, so the three agree.
    const IndependentTasksCompanion c = taskInsertCompanion(task);
    db.independentTasks().insert(tx, c);
    db.taskOrderDao().insertOrder(tx, TaskType::task, c.uuid.value(), task.seq);
    return c.uuid.value();
}

}  // namespace

// The savepoint keeps the two rows together: if the order row fails, the task row is taken back
// too.
Uuid TaskDao::insertTask(Tx& tx, const TaskModel& task) const {
    return attachedDatabase().batch(tx, [&](Tx& t) { return insertTaskRows(attachedDatabase(), t, task); });
}

// The task is taken by value and copied into the lambda, because the coroutine can suspend and a
// reference to the caller's temporary would dangle. This object is held only by pointer and must
// outlive the operation.
Task<Uuid> TaskDao::insertTask(TaskModel task) {
    auto body = [this, task](Tx& tx) { return insertTask(tx, task); };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

std::vector<Uuid> TaskDao::insertTasks(Tx& tx, std::span<const TaskModel> tasks) const {
    return attachedDatabase().batch(tx, [&](Tx& t) {
        std::vector<Uuid> out;
        out.reserve(tasks.size());
        // One savepoint for the list: a failure takes back every task of it, so each task needs
        // none of its own.
        for (const TaskModel& task : tasks) out.push_back(insertTaskRows(attachedDatabase(), t, task));
        return out;
    });
}

Task<std::vector<Uuid>> TaskDao::insertTasks(std::vector<TaskModel> tasks) {
    auto body = [this, tasks = std::move(tasks)](Tx& tx) { return insertTasks(tx, tasks); };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

// ---- reads -----------------------------------------------------------------------------------

std::optional<TaskModel> TaskDao::getTask(Tx& tx, const Uuid& uuid) const {
    // Nothing is caught here, so unlike in the list reads a failing conversion reaches the caller;
    // nullopt stands for no matching row.
    const auto row = independentTasks().selectOne(tx, "uuid = ?", params({uuidValue(uuid)}));
    if (!row) return std::nullopt;
    return taskFromRow(*row);
}

Task<std::optional<TaskModel>> TaskDao::getTask(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { return getTask(tx, uuid); };
    co_return co_await attachedDatabase().run(std::move(body));
}

std::optional<TaskModel> TaskDao::getTaskWithOrder(Tx& tx, const Uuid& uuid) const {
    const auto row = independentTasks().selectOne(tx, "uuid = ?", params({uuidValue(uuid)}));
    if (!row) return std::nullopt;
    // The position in global_orders wins over the task's own seq, which serves only when there is
    // no order row: order seq 7 and task seq 3 give 7, no order row gives 3.
    const auto order =
        globalOrders().selectOne(tx, "entity_type = 'task' AND entity_uuid = ?", params({uuidValue(uuid)}));
    return taskFromRow(*row, order ? order->seq : row->seq);
}

Task<std::optional<TaskModel>> TaskDao::getTaskWithOrder(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { return getTaskWithOrder(tx, uuid); };
    co_return co_await attachedDatabase().run(std::move(body));
}

// Direct children only, in no promised order; tasksWithSubTasks is the one that goes down the
// whole tree.
std::vector<TaskModel> TaskDao::childrenOf(Tx& tx, const Uuid& parent, bool includeDeleted) const {
    SqlCondition where{"parent_id = ?", params({uuidValue(parent)})};
    if (!includeDeleted) where = where && SqlCondition{"deleted = 0", {}};
    return selectTasks(tx, independentTasks(), where);
}

std::vector<TaskModel> TaskDao::tasksWithSubTasks(Tx& tx, std::span<const Uuid> uuids) const {
    if (uuids.empty()) return {};
    return selectTasks(tx, independentTasks(), withSubTasks(uuids));
}

Task<std::vector<TaskModel>> TaskDao::childrenOf(Uuid parent, bool includeDeleted) {
    auto body = [this, parent, includeDeleted](Tx& tx) { return childrenOf(tx, parent, includeDeleted); };
    co_return co_await attachedDatabase().run(std::move(body));
}

std::vector<TaskModel> TaskDao::conflictedTasks(Tx& tx) const {
    return selectTasks(tx, independentTasks(), {"sync_status = 'conflict' AND deleted = 0", {}});
}

std::vector<TaskModel> TaskDao::reminderCandidates(Tx& tx, std::string_view earliestDate) const {
    // The text form of local_date sorts as its dates do, so the bound is a plain comparison; a
    // row that still holds a notification id comes along whatever its date, so that its id is
    // cleared once.
    return selectTasks(tx, independentTasks(),
                       {"deleted = 0 AND done = 0 AND parent_id IS NULL AND local_date <> '' AND local_time <> '' AND "
                        "(local_date >= ? OR notification_id IS NOT NULL)",
                        params({std::string(earliestDate)})});
}

Task<std::vector<TaskModel>> TaskDao::conflictedTasks() {
    auto body = [this](Tx& tx) { return conflictedTasks(tx); };
    co_return co_await attachedDatabase().run(std::move(body));
}

// ---- updates ---------------------------------------------------------------------------------

void TaskDao::updateTask(Tx& tx, const TaskModel& task) const {
    // Only the task row is written, so its position in global_orders stays. task.uuid must hold a
    // value, as it is dereferenced below without a check.
    const IndependentTasksCompanion c = taskUpdateCompanion(task);
    independentTasks().update(tx, c, "uuid = ?", params({uuidValue(*task.uuid)}));
}

Task<void> TaskDao::updateTask(TaskModel task) {
    auto body = [this, task](Tx& tx) { updateTask(tx, task); };
    co_await attachedDatabase().run(std::move(body));
}

void TaskDao::setNotificationId(Tx& tx, const Uuid& uuid, std::optional<std::int64_t> notificationId) const {
    // syncStatus is left alone, so storing a notification id does not mark the task for sync,
    // though updated_at still moves.
    IndependentTasksCompanion c;
    c.notificationId = notificationId;
    c.updatedAt = nowEpochMs();
    independentTasks().update(tx, c, "uuid = ?", params({uuidValue(uuid)}));
}

Task<void> TaskDao::setNotificationId(Uuid uuid, std::optional<std::int64_t> notificationId) {
    auto body = [this, uuid, notificationId](Tx& tx) { setNotificationId(tx, uuid, notificationId); };
    co_await attachedDatabase().run(std::move(body));
}

void TaskDao::setParent(Tx& tx, const Uuid& uuid, const std::optional<Uuid>& parent) const {
    if (parent) {
        // The new parent must not lie below the task, or the tree would loop: with A over B over
        // C, moving A under C finds C among the descendants of A and is refused.
        const Uuid self[] = {uuid};
        const SqlCondition below = withSubTasks(self);
        std::vector<SqlValue> p = below.params;
        p.push_back(uuidValue(*parent));
        const std::int64_t cycles = [&] {
            std::int64_t n = 0;
            tx.query("SELECT count(*) FROM independent_tasks WHERE " + below.sql + " AND uuid = ?", p,
                     [&](const ResultRow& r) { n = r.cellAt(0).integer; });
            return n;
        }();
        // The equality test also refuses self-parenting when the task has no stored row, where the
        // count is 0.
        if (*parent == uuid || cycles > 0) throw ArgumentError("A task cannot be its own ancestor");
    }
    // An empty parent skips the check above and detaches the task to the top level.
    IndependentTasksCompanion c;
    c.parentId = parent;
    c.updatedAt = nowEpochMs();
    c.syncStatus = SyncStatus::pending;
    independentTasks().update(tx, c, "uuid = ?", params({uuidValue(uuid)}));
}

// Uses a transaction, so no other change can slip between the ancestor check and the update.
Task<void> TaskDao::setParent(Uuid uuid, std::optional<Uuid> parent) {
    auto body = [this, uuid, parent](Tx& tx) { setParent(tx, uuid, parent); };
    co_await attachedDatabase().transaction(std::move(body));
}

// ---- deletion and restoring ------------------------------------------------------------------

namespace {

// Shared by soft deletion and restoring, which differ only in the flag. Descendants are included
// both ways, so restoring a task also brings back sub-tasks that had been deleted on their own.
void markTree(Tx& tx, AppDatabase& db, std::span<const Uuid> uuids, bool deleted) {
    if (uuids.empty()) return;
    db.batch(tx, [&](Tx& t) {
        // Built once, so each chunk gets the same timestamp; a task reached from two chunks is
        // just written twice with the same values.
        IndependentTasksCompanion c;
        c.deleted = deleted;
        c.updatedAt = nowEpochMs();
        c.syncStatus = SyncStatus::pending;
        forEachUuidChunk(uuids, [&](std::span<const Uuid> chunk) {
            const SqlCondition where = TaskDao::withSubTasks(chunk);
            db.independentTasks().update(t, c, where.sql, where.params);
        });
    });
}

}  // namespace

void TaskDao::softDeleteTasks(Tx& tx, std::span<const Uuid> uuids) const {
    markTree(tx, attachedDatabase(), uuids, true);
}

Task<void> TaskDao::softDeleteTask(Uuid uuid) { co_await softDeleteTasks(std::vector<Uuid>(1, uuid)); }

Task<void> TaskDao::softDeleteTasks(std::vector<Uuid> uuids) {
    auto body = [this, uuids = std::move(uuids)](Tx& tx) { softDeleteTasks(tx, uuids); };
    co_await attachedDatabase().transaction(std::move(body));
}

void TaskDao::restoreTask(Tx& tx, const Uuid& uuid) const {
    const Uuid one[] = {uuid};
    markTree(tx, attachedDatabase(), one, false);
}

Task<void> TaskDao::restoreTask(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { restoreTask(tx, uuid); };
    co_await attachedDatabase().transaction(std::move(body));
}

void TaskDao::softDeletePlanTasksOfDate(Tx& tx, const CivilDate& day, const std::optional<std::string>& zone) const {
    // Only tasks of the day with a plan_pk are selected, but softDeleteTasks then takes in their
    // sub-tasks, whatever day or plan those have.
    const std::vector<Uuid> planTasks =
        selectUuids(tx, dayCondition(kTasks, day, zone) && SqlCondition{"plan_pk IS NOT NULL", {}});
    softDeleteTasks(tx, planTasks);
}

Task<void> TaskDao::softDeletePlanTasksOfDate(CivilDate day, std::optional<std::string> zone) {
    auto body = [this, day, zone](Tx& tx) { softDeletePlanTasksOfDate(tx, day, zone); };
    co_await attachedDatabase().transaction(std::move(body));
}

void TaskDao::deleteForever(Tx& tx, const Uuid& uuid) const {
    attachedDatabase().batch(tx, [&](Tx& t) {
        const Uuid one[] = {uuid};
        // The whole tree is read before anything is deleted, since descendants are found through
        // parent links that vanish with the rows. The deletes then go by uuid, so the order of the
        // chunks does not matter.
        const std::vector<Uuid> tree = selectUuids(t, withSubTasks(one));
        attachedDatabase().taskOrderDao().deleteOrders(t, TaskType::task, tree);
        forEachUuidChunk(tree, [&](std::span<const Uuid> chunk) {
            const SqlCondition where = uuidIn("uuid", chunk);
            independentTasks().deleteWhere(t, where.sql, where.params);
        });
    });
}

Task<void> TaskDao::deleteForever(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { deleteForever(tx, uuid); };
    co_await attachedDatabase().transaction(std::move(body));
}

std::int64_t TaskDao::purgeDeletedTasks(Tx& tx, std::int64_t cutoffMs) const {
    // Strictly older than cutoffMs: a task updated exactly at the cutoff stays. Soft deletion sets
    // updated_at, so the age counts from then unless the task was changed later.
    const std::vector<Uuid> old = selectUuids(tx, {"deleted = 1 AND updated_at < ?", params({cutoffMs})});
    if (old.empty()) return 0;
    attachedDatabase().batch(tx, [&](Tx& t) {
        attachedDatabase().taskOrderDao().deleteOrders(t, TaskType::task, old);
        IndependentTasksCompanion orphan;
        // A present but empty parentId writes NULL; an untouched slot would leave the old parent
        // in place.
        orphan.parentId = std::optional<Uuid>();
        orphan.updatedAt = nowEpochMs();
        orphan.syncStatus = SyncStatus::pending;
        // The purged rows go first, so the second pass touches only children that survive.
        forEachUuidChunk(old, [&](std::span<const Uuid> chunk) {
            const SqlCondition rows = uuidIn("uuid", chunk);
            independentTasks().deleteWhere(t, rows.sql, rows.params);
        });
        // A sub-task that outlived its parent in the trash would be listed under nothing.
        forEachUuidChunk(old, [&](std::span<const Uuid> chunk) {
            const SqlCondition children = uuidIn("parent_id", chunk);
            independentTasks().update(t, orphan, children.sql, children.params);
        });
    });
    return static_cast<std::int64_t>(old.size());
}

Task<std::int64_t> TaskDao::purgeDeletedTasks(std::int64_t cutoffMs) {
    auto body = [this, cutoffMs](Tx& tx) { return purgeDeletedTasks(tx, cutoffMs); };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

// ---- moving ----------------------------------------------------------------------------------

void TaskDao::moveTasksToDate(Tx& tx, std::span<const Uuid> uuids, const TaskModel& carrier,
                              const std::optional<std::string>& fallbackZone) const {
    if (uuids.empty()) return;
    // Only the carrier's date is used. Without one newDate stays empty and local_date is written
    // as NULL.
    std::optional<CivilDate> newDate;
    if (carrier.date) newDate = carrier.date->civil().date;
    attachedDatabase().batch(tx, [&](Tx& t) {
        const std::int64_t now = nowEpochMs();
        forEachUuidChunk(uuids, [&](std::span<const Uuid> chunk) {
            // Matches the listed tasks alone; sub-tasks keep their dates unless they are listed
            // too.
            const SqlCondition where = uuidIn("uuid", chunk);
            for (const IndependentTask& row : independentTasks().select(t, where.sql, where.params)) {
                const bool absolute = row.timeType == kTimeTypeAbsolute;
                std::optional<std::string> zone;
                // The row's own zone comes first and the fallback only fills a gap; tasks that are
                // not absolute get no zone.
                if (absolute) zone = row.timezone ? row.timezone : fallbackZone;
                // An absolute task's clock time is the one its instant shows in its own zone.
                std::optional<DateTime> time;
                if (absolute && row.startAtUtc != 0)
                    time = TaskDateTime::fromEpochMs(row.startAtUtc, zone).localDateTime();
                else if (row.localTime)
                    time = parseTimeOfDay(*row.localTime);
                // The new date is joined with the old clock time in the same zone: an absolute
                // task at 09:00 moved from the 4th to the 10th stays at 09:00 there, and its
                // instant is worked out anew rather than shifted by whole days.
                const TaskDateTime moved = TaskDateTime::of(newDate, time, zone);
                // 0 is the stored form of having no instant, as the test on startAtUtc above also
                // assumes.
                const std::int64_t start = moved.startAtUtc().value_or(0);
                const std::optional<std::string> localDate =
                    newDate ? std::optional<std::string>(formatDate(*newDate)) : std::nullopt;
                // When no clock time was found, the stored text is kept.
                const std::optional<std::string> localTime =
                    time ? std::optional<std::string>(formatTimeOfDay(*time)) : row.localTime;
                // A row that would not change is skipped, so it is not marked pending and its
                // updated_at stays.
                if (start == row.startAtUtc && localDate == row.localDate && localTime == row.localTime) continue;
                IndependentTasksCompanion c;
                c.startAtUtc = start;
                c.localDate = localDate;
                c.localTime = localTime;
                c.updatedAt = now;
                c.syncStatus = SyncStatus::pending;
                independentTasks().update(t, c, "uuid = ?", params({uuidValue(row.uuid)}));
            }
        });
    });
}

Task<void> TaskDao::moveTasksToDate(std::vector<Uuid> uuids, TaskModel carrier,
                                    std::optional<std::string> fallbackZone) {
    auto body = [this, uuids = std::move(uuids), carrier, fallbackZone](Tx& tx) {
        moveTasksToDate(tx, uuids, carrier, fallbackZone);
    };
    co_await attachedDatabase().transaction(std::move(body));
}

std::int64_t TaskDao::countUndoneTasksOfDate(Tx& tx, const CivilDate& day, const std::optional<std::string>& zone) const {
    const SqlCondition where = dayCondition(kTasks, day, zone) && SqlCondition{"deleted = 0 AND done = 0", {}};
    std::int64_t n = 0;
    tx.query("SELECT count(*) FROM independent_tasks WHERE " + where.sql, where.params,
             [&](const ResultRow& r) { n = r.cellAt(0).integer; });
    return n;
}

Task<std::int64_t> TaskDao::countUndoneTasksOfDate(CivilDate day, std::optional<std::string> zone) {
    auto body = [this, day, zone](Tx& tx) { return countUndoneTasksOfDate(tx, day, zone); };
    co_return co_await attachedDatabase().run(std::move(body));
}

// ---- search ----------------------------------------------------------------------------------

SearchCursor TaskDao::cursorAfter(const TaskModel& last) {
    // Fills the three keys by which searchTasks sorts from the last task of a page, so that the
    // next call resumes right after it.
    return {last.scheduledTs, last.seq, last.uuid.value_or(Uuid())};
}

std::vector<TaskWrapper> TaskDao::searchTasks(Tx& tx, const std::optional<SearchCursor>& cursor,
                                              const SearchModel& filter) const {
    // The neutral 1 keeps WHERE valid when no filter is set and gives the optional filters
    // something to be joined to.
    SqlCondition where{"1", {}};
    if (filter.planPk) where = where && SqlCondition{"plan_pk = ?", params({uuidValue(*filter.planPk)})};
    if (filter.pgrId) where = where && SqlCondition{"progress_id = ?", params({uuidValue(*filter.pgrId)})};
    if (!filter.includeChildren) where = where && SqlCondition{"parent_id IS NULL", {}};
    if (!filter.includeDeleted) where = where && SqlCondition{"deleted = 0", {}};
    if (filter.keyword && !filter.keyword->empty())
        where = where && SqlCondition{"content LIKE ? ESCAPE '\\'",
                                      params({"%" + likeLiteral(trimmed(*filter.keyword)) + "%"})};
    // A task must carry every listed tag. Commas around both sides make it a whole-tag match:
    // party,home becomes ,party,home, which holds ,home, but not ,art, though party contains art.
    if (filter.tags)
        for (const std::string& tag : *filter.tags)
            where = where && SqlCondition{"(',' || tags_joined || ',') LIKE ? ESCAPE '\\'",
                                          params({"%," + likeLiteral(tag) + ",%"})};

    const IndependentTasksTable& table = independentTasks();
    auto read = table.reader();
    std::vector<TaskWrapper> page;
    std::optional<SearchCursor> after = cursor;
    // Rows that do not read are left out; the page is filled up from the rows after them.
    while (true) {
        // Starts again from where in each round, so cursor conditions replace one another instead
        // of piling up.
        SqlCondition q = where;
        // After a row with start 100 and seq 2 come those with the same start and seq but a
        // greater uuid, then start 100 with a higher seq, then any start below 100. The
        // comparisons mirror the ORDER BY and must change along with it.
        if (after)
            q = q && SqlCondition{"start_at_utc < ? OR (start_at_utc = ? AND (seq > ? OR (seq = ? AND uuid > ?)))",
                                  params({after->startAtUtc, after->startAtUtc, after->seq, after->seq,
                                          uuidValue(after->uuid)})};
        // Asks just for the rows still lacking: if 3 rows of a full read fail to decode, the next
        // round reads 3.
        const std::int64_t wanted = kSearchPageSize - static_cast<std::int64_t>(page.size());
        std::int64_t rowsRead = 0;
        tx.query("SELECT " + table.selectColumns() + " FROM " + table.fromClause() + " WHERE " + q.sql +
                     " ORDER BY start_at_utc DESC, seq ASC, uuid ASC LIMIT " + std::to_string(wanted),
                 q.params, [&](const ResultRow& r) {
                     ++rowsRead;
                     // The cursor cells are taken outside the try, so they are at hand even when
                     // the row fails to decode.
                     const SqlCell start = r.cell("start_at_utc").value_or(SqlCell{});
                     const SqlCell seq = r.cell("seq").value_or(SqlCell{});
                     const SqlCell uuid = r.cell("uuid").value_or(SqlCell{});
                     try {
                         const TaskModel t = taskFromRow(read(r));
                         page.push_back(TaskWrapper::task(t.seq, t));
                     } catch (const std::exception& e) {
                         logSkippedRow(kTasks, e);
                     }
                     Uuid u;
                     if (uuid.type == SqlType::blob && uuid.bytes.size() == 16)
                         u = Uuid::fromBytes(reinterpret_cast<const std::uint8_t*>(uuid.bytes.data()), 16);
                     // Moves past skipped rows too; otherwise the next round would fetch the same
                     // unreadable rows again.
                     after = SearchCursor{start.integer, seq.integer, u};
                 });
        // Fewer rows than asked for means no more match; otherwise the loop ends once the page is
        // full.
        if (rowsRead < wanted || static_cast<std::int64_t>(page.size()) >= kSearchPageSize) break;
    }
    return page;
}

Task<std::vector<TaskWrapper>> TaskDao::searchTasks(std::optional<SearchCursor> cursor, SearchModel filter) {
    auto body = [this, cursor, filter](Tx& tx) { return searchTasks(tx, cursor, filter); };
    co_return co_await attachedDatabase().run(std::move(body));
}

// ---- live lists ------------------------------------------------------------------------------

Stream<std::vector<TaskWrapper>> TaskDao::watchSubTasks(Uuid parent) {
    const IndependentTasksTable tasks;
    const GlobalOrdersTable orders;
    // Names are qualified because both tables have a seq column. The inner join drops sub-tasks
    // without an order row; equal positions fall back to the task's seq and then its uuid, so the
    // list has a fixed order.
    const SqlQuery query{"SELECT " + orders.selectColumns("global_orders") + ", " + tasks.selectColumns(kTasks) +
                             " FROM \"global_orders\" JOIN \"independent_tasks\" ON " + col(kTasks, "uuid") + " = " +
                             col("global_orders", "entity_uuid") + " AND " + col("global_orders", "entity_type") +
                             " = 'task' WHERE " + col(kTasks, "parent_id") + " = ? AND " + col(kTasks, "deleted") +
                             " = 0 ORDER BY " + col("global_orders", "seq") + ", " + col(kTasks, "seq") + ", " +
                             col(kTasks, "uuid"),
                         params({uuidValue(parent)})};
    TaskOrderDao& orderDao = attachedDatabase().taskOrderDao();
    // Both tables are named, so a change of either a task or a position refreshes the list. The
    // callback runs after this method returns: query is therefore copied into it, while orderDao
    // is held by reference and must live as long as the stream.
    return attachedDatabase().watch<std::vector<TaskWrapper>>(
        {kTasks, "global_orders"}, [&orderDao, query](Tx& tx) { return orderDao.toTaskWrappers(tx, query); });
}

Stream<std::vector<TaskWrapper>> TaskDao::watchSubEntries(bool isPTask, Uuid parent) {
    if (isPTask) return attachedDatabase().pTaskDao().watchSubPTasks(parent);
    return watchSubTasks(parent);
}

// Only reports an insert to the live queries and writes nothing, so the rows must already be
// stored for a list to show them.
void TaskDao::notifyTasksInserted() { attachedDatabase().notifyUpdates({{kTasks, UpdateKind::inserted}}); }

}  // namespace ksv
