/*
 * Keeps the order keys of tasks and potential tasks in global_orders and reads the lists of a day
 * by them. A new position is worked out from the keys of its neighbours; when no room is left
 * between them, the whole day is renumbered and the position worked out again from the fresh keys.
 * Day lists are built in two steps, a query made of text and bound values and then a conversion of
 * its rows into wrappers, so one-off reads and live streams share both. Overloads that take a Tx
 * do the work inside the caller's transaction, and those returning a Task wrap them for callers
 * without one. The calendar part finds the dates that have tasks, by stored text date or by
 * instant.
 */
#include "database/task_order_dao.hpp"

#include <algorithm>
#include <iterator>

#include "database/app_database.hpp"
#include "database/table_names.hpp"
#include "database/order_keys.hpp"
#include "database/plan_rows.hpp"
#include "database/task_rows.hpp"
#include "model/task_date_time.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace {

using namespace table_names;

// An empty zone name counts as no zone: both give the local zone of the device.
ZoneTime queryZone(const std::optional<std::string>& zone) {
    return zone && !zone->empty() ? ZoneTime::named(*zone) : ZoneTime::local();
}

}  // namespace

// ---- order rows ------------------------------------------------------------------------------

void TaskOrderDao::insertOrder(Tx& tx, TaskType type, const Uuid& entity, std::int64_t seq) const {
    // A plain insert under a fresh row uuid, for an entity that has no order row yet; upsertOrder
    // is the one to use when a row may exist.
    auto c = GlobalOrdersCompanion::insert({.uuid = Uuid::generate(), .entityType = type, .entityUuid = entity, .seq = seq});
    c.enableSync = true;
    c.syncStatus = SyncStatus::pending;
    c.lastModifiedBy = std::string();
    globalOrders().insert(tx, c);
}

// Sets the key of an entity whether or not it has an order row. The conflict target is the pair of
// entity type and entity uuid, so a task and a potential task are kept apart even under an equal
// uuid.
void TaskOrderDao::upsertOrder(Tx& tx, TaskType type, const Uuid& entity, std::int64_t seq) const {
    auto c = GlobalOrdersCompanion::insert({.uuid = Uuid::generate(), .entityType = type, .entityUuid = entity, .seq = seq});
    c.enableSync = true;
    c.syncStatus = SyncStatus::pending;
    c.lastModifiedBy = std::string();
    // Written when the row exists already. It leaves out the uuid, so an existing order row keeps
    // its own and the one generated above is dropped.
    GlobalOrdersCompanion set;
    set.seq = seq;
    set.syncStatus = SyncStatus::pending;
    set.updatedAt = nowEpochMs();
    static constexpr std::string_view target[] = {"entity_type", "entity_uuid"};
    globalOrders().upsert(tx, c, target, set);
    // A new position also counts as a change of the potential task itself, so its row is flagged
    // along with the order row. Tasks have no such step.
    if (type == TaskType::pTask) {
        PotentialTasksCompanion changed;
        changed.changed = true;
        potentialTasks().update(tx, changed, "uuid = ?", params({uuidValue(entity)}));
    }
}

// Deletes chunk by chunk, so a long list does not end up as one statement with a bound value for
// every uuid; the result is the sum over the chunks.
std::int64_t TaskOrderDao::deleteOrders(Tx& tx, TaskType type, std::span<const Uuid> entities) const {
    std::int64_t removed = 0;
    forEachUuidChunk(entities, [&](std::span<const Uuid> chunk) {
        // The type belongs in the condition: the uuid alone could also match the order row of an
        // entity of the other kind.
        SqlCondition where = SqlCondition{"entity_type = ?", {std::string(enumName(type))}} && uuidIn("entity_uuid", chunk);
        removed += globalOrders().deleteWhere(tx, where.sql, where.params);
    });
    return removed;
}

void TaskOrderDao::deleteTaskOrder(Tx& tx, const Uuid& task) const {
    globalOrders().deleteWhere(tx, "entity_type = 'task' AND entity_uuid = ?", params({uuidValue(task)}));
}

// Each join matches order rows of its own type only, so a row is an orphan when both joined uuids
// are null. A row of type 'task' whose task exists has a non-null task uuid and stays.
// Soft-deleted tasks still have their row, so their order rows are no orphans.
std::int64_t TaskOrderDao::deleteOrphanOrders(Tx& tx) const {
    const std::string sql = "SELECT " + col(kOrders, "uuid") + " AS \"uuid\" FROM \"global_orders\" LEFT JOIN " +
                            "\"independent_tasks\" ON " + col(kOrders, "entity_type") + " = 'task' AND " +
                            col(kTasks, "uuid") + " = " + col(kOrders, "entity_uuid") +
                            " LEFT JOIN \"potential_tasks\" ON " + col(kOrders, "entity_type") + " = 'pTask' AND " +
                            col(kPTasks, "uuid") + " = " + col(kOrders, "entity_uuid") + " WHERE " +
                            col(kTasks, "uuid") + " IS NULL AND " + col(kPTasks, "uuid") + " IS NULL";
    // The uuids are collected first and deleted afterwards, so no row is removed while the query
    // is still walking over the table.
    std::vector<Uuid> orphans;
    tx.query(sql, {}, [&](const ResultRow& r) {
        try {
            // An order row whose uuid does not convert is logged, stays in the table and is not
            // counted in the result.
            orphans.push_back(UuidBlobConverter::fromSql(r.cellAt(0), {kOrders, "uuid"}));
        } catch (const std::exception& e) {
            logSkippedRow(kOrders, e);
        }
    });
    if (orphans.empty()) return 0;
    attachedDatabase().batch(tx, [&](Tx& t) {
        forEachUuidChunk(orphans, [&](std::span<const Uuid> chunk) {
            const SqlCondition where = uuidIn("uuid", chunk);
            globalOrders().deleteWhere(t, where.sql, where.params);
        });
    });
    return static_cast<std::int64_t>(orphans.size());
}

Task<std::int64_t> TaskOrderDao::deleteOrphanOrders() {
    // The body holds a plain pointer to this DAO, which therefore has to outlive the task; the
    // same goes for the other Task overloads below.
    auto body = [this](Tx& tx) { return deleteOrphanOrders(tx); };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

// ---- keys of a day ---------------------------------------------------------------------------

std::vector<TaskOrderDao::DayEntry> TaskOrderDao::dayEntries(Tx& tx, const std::optional<CivilDate>& day,
                                                             const std::optional<std::string>& zone) const {
    // The joins are outer joins, so the uuid test is what drops order rows without a task. No
    // filter on deleted rows is added here, in contrast to tasksOfDateCondition: the keys of
    // deleted entries still take part in the order.
    SqlCondition which = SqlCondition{col(kTasks, "uuid") + " IS NOT NULL", {}} && dayCondition(kTasks, day, zone);
    // Potential tasks join in only when a day is given; the list without a date consists of tasks
    // alone. On a day both kinds share one sequence of keys, so positions have to be worked out
    // over both together.
    if (day)
        which = which || (SqlCondition{col(kPTasks, "uuid") + " IS NOT NULL", {}} && dayCondition(kPTasks, day, zone));
    const std::string sql = "SELECT " + col(kOrders, "uuid") + ", " + col(kOrders, "entity_type") + ", " +
                            col(kOrders, "entity_uuid") + ", " + col(kOrders, "seq") +
                            " FROM \"global_orders\" LEFT JOIN \"independent_tasks\" ON " + col(kOrders, "entity_type") +
                            " = 'task' AND " + col(kTasks, "uuid") + " = " + col(kOrders, "entity_uuid") +
                            " LEFT JOIN \"potential_tasks\" ON " + col(kOrders, "entity_type") + " = 'pTask' AND " +
                            col(kPTasks, "uuid") + " = " + col(kOrders, "entity_uuid") + " WHERE " + which.sql +
                            " ORDER BY " + col(kOrders, "seq") + ", " + col(kOrders, "uuid");
    std::vector<DayEntry> out;
    tx.query(sql, which.params, [&](const ResultRow& r) {
        try {
            // A row that does not convert is logged and left out, so renumbering gives it no new
            // key.
            out.push_back({UuidBlobConverter::fromSql(r.cellAt(0), {kOrders, "uuid"}),
                           {TaskTypeNameConverter::fromSql(r.cellAt(1), {kOrders, "entity_type"}),
                            UuidBlobConverter::fromSql(r.cellAt(2), {kOrders, "entity_uuid"})},
                           IntCol::fromSql(r.cellAt(3), {kOrders, "seq"})});
        } catch (const std::exception& e) {
            logSkippedRow(kOrders, e);
        }
    });
    return out;
}

// Spreads the keys of the day anew while keeping its order: entries are read by ascending key and
// take the new keys in that same sequence. Any key read before this call is stale afterwards and
// has to be read again.
void TaskOrderDao::renumberDay(Tx& tx, const std::optional<CivilDate>& day,
                               const std::optional<std::string>& zone) const {
    attachedDatabase().batch(tx, [&](Tx& t) {
        // Read inside the batch, so the order that is renumbered is the one the updates are
        // applied to.
        const std::vector<DayEntry> entries = dayEntries(t, day, zone);
        const std::int64_t now = nowEpochMs();
        // Made for exactly as many keys as there are entries, which lets the iterator below
        // advance in step with the loop without a check for its end.
        const SeqSpread keys = spreadSeqs(static_cast<std::int64_t>(entries.size()), kRenumberJitter);
        auto key = keys.begin();
        for (const DayEntry& e : entries) {
            GlobalOrdersCompanion c;
            c.seq = *key;
            // Every row of the day is marked pending, even one whose new key happens to equal the
            // old one.
            c.syncStatus = SyncStatus::pending;
            c.updatedAt = now;
            globalOrders().update(t, c, "uuid = ?", params({uuidValue(e.orderUuid)}));
            ++key;
        }
    });
}

Task<void> TaskOrderDao::renumberDay(std::optional<CivilDate> day, std::optional<std::string> zone) {
    // Day and zone are copied into the body.
    auto body = [this, day, zone](Tx& tx) { renumberDay(tx, day, zone); };
    co_await attachedDatabase().transaction(std::move(body));
}

// The key for a new last entry of the day: one beyond the current last key, with an open upper
// end. An empty day has no key to start from and gets the fixed first key.
std::int64_t TaskOrderDao::appendKey(Tx& tx, const std::optional<CivilDate>& day,
                                     const std::optional<std::string>& zone) const {
    std::vector<DayEntry> entries = dayEntries(tx, day, zone);
    if (entries.empty()) return kFirstKeyOfEmptyDay;
    const OrderKey k = orderKeyBetween(entries.back().seq, std::nullopt);
    if (!k.renumber) return k.key;
    renumberDay(tx, day, zone);
    // The entries have to be read again, because renumbering replaced the key of the last one. The
    // list cannot have become empty, as renumbering only updates rows.
    entries = dayEntries(tx, day, zone);
    return orderKeyBetween(entries.back().seq, std::nullopt).key;
}

// The key for a place between two neighbours; a missing one means the open start or end of the
// day. Throws ArgumentError when the position cannot be right.
std::int64_t TaskOrderDao::keyBetween(Tx& tx, const std::optional<CivilDate>& day,
                                      const std::optional<std::string>& zone, const std::optional<OrderRef>& prev,
                                      const std::optional<OrderRef>& next) const {
    // Without neighbours the place is only defined on an empty day; on any other day the caller
    // has to name at least one.
    if (!prev && !next) {
        if (!dayEntries(tx, day, zone).empty()) throw ArgumentError("invalid position");
        return kFirstKeyOfEmptyDay;
    }
    // Looks the key up in the table on each call instead of remembering it, so the second use
    // below sees the keys written by renumberDay. A neighbour without an order row is an error,
    // not an open end.
    const auto keyOf = [&](const std::optional<OrderRef>& ref) -> std::optional<std::int64_t> {
        if (!ref) return std::nullopt;
        const auto row = globalOrders().selectOne(
            tx, "entity_type = ? AND entity_uuid = ?", params({std::string(enumName(ref->type)), uuidValue(ref->uuid)}));
        if (!row) throw ArgumentError("invalid neighbours");
        return row->seq;
    };
    // Keys are whole numbers, so neighbours at 10 and 11 leave no key between them. That is the
    // case reported by the renumber flag, and the reason for the second try after spreading the
    // day.
    OrderKey k = orderKeyBetween(keyOf(prev), keyOf(next));
    if (!k.renumber) return k.key;
    renumberDay(tx, day, zone);
    k = orderKeyBetween(keyOf(prev), keyOf(next));
    // Renumbered neighbours lie far apart; a gap still used up means they are not neighbours of
    // this day in this order.
    if (k.renumber) throw ArgumentError("invalid neighbours");
    return k.key;
}

// In a day of A, B and C, the key after B lies between B and C, and the key after C has an open
// upper end. An entry that is not in the day leads to a key at the end of the day.
std::int64_t TaskOrderDao::keyAfter(Tx& tx, const std::optional<CivilDate>& day,
                                    const std::optional<std::string>& zone, const OrderRef& entry) const {
    const std::vector<DayEntry> entries = dayEntries(tx, day, zone);
    const auto at = std::find_if(entries.begin(), entries.end(), [&](const DayEntry& e) { return e.ref == entry; });
    if (at == entries.end()) return appendKey(tx, day, zone);
    std::optional<OrderRef> next;
    if (std::next(at) != entries.end()) next = std::next(at)->ref;
    return keyBetween(tx, day, zone, entry, next);
}

// Computes the key and writes it in one batch, and returns the key written.
std::int64_t TaskOrderDao::moveBetween(Tx& tx, const std::optional<CivilDate>& day,
                                       const std::optional<std::string>& zone, const OrderRef& entry,
                                       const std::optional<OrderRef>& prev, const std::optional<OrderRef>& next) const {
    return attachedDatabase().batch(tx, [&](Tx& t) {
        // Without neighbours the first key is taken directly rather than through keyBetween: the
        // entry being moved may itself be listed in the day already, and keyBetween would then
        // throw because the day is not empty.
        const std::int64_t key = prev || next ? keyBetween(t, day, zone, prev, next) : kFirstKeyOfEmptyDay;
        // Has to come after the key is found: a renumbering on the way may give this very entry a
        // new key too, which the upsert then replaces.
        upsertOrder(t, entry.type, entry.uuid, key);
        return key;
    });
}

Task<std::int64_t> TaskOrderDao::moveBetween(std::optional<CivilDate> day, std::optional<std::string> zone,
                                             OrderRef entry, std::optional<OrderRef> prev,
                                             std::optional<OrderRef> next) {
    auto body = [this, day, zone, entry, prev, next](Tx& tx) { return moveBetween(tx, day, zone, entry, prev, next); };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

// ---- day lists -------------------------------------------------------------------------------

namespace {

// The filter on deleted rows is literal text without a bound value. tasksOfDateQuery relies on
// this when it takes its values from dayCondition alone, so a filter with a "?" added here would
// leave its text and values out of step.
SqlCondition tasksOfDateCondition(const std::optional<CivilDate>& day, const std::optional<std::string>& zone,
                                  bool includeDeleted) {
    SqlCondition where = dayCondition(kTasks, day, zone);
    if (!includeDeleted) where = where && SqlCondition{col(kTasks, "deleted") + " = 0", {}};
    return where;
}

// A left join, so a task without an order row is still listed.
std::string tasksOfDateText(bool withDay, bool includeDeleted) {
    const IndependentTasksTable tasks;
    const GlobalOrdersTable orders;
    // Only the text of the condition is kept and its values are dropped, so any date will do; what
    // counts is whether there is one.
    const std::optional<CivilDate> anyDay = withDay ? std::optional<CivilDate>(CivilDate{2000, 1, 1}) : std::nullopt;
    // The order key first; the task's own key and uuid only make ties come back the same way
    // on every run.
    return "SELECT " + tasks.selectColumns(kTasks) + ", " + orders.selectColumns(kOrders) +
           " FROM \"independent_tasks\" LEFT JOIN \"global_orders\" ON " + col(kOrders, "entity_uuid") + " = " +
           col(kTasks, "uuid") + " AND " + col(kOrders, "entity_type") + " = 'task' WHERE " +
           tasksOfDateCondition(anyDay, std::nullopt, includeDeleted).sql + " ORDER BY " + col(kOrders, "seq") + ", " +
           col(kTasks, "seq") + ", " + col(kTasks, "uuid");
}

}  // namespace

SqlQuery TaskOrderDao::tasksOfDateQuery(const std::optional<CivilDate>& day, const std::optional<std::string>& zone,
                                        bool includeDeleted) {
    // The text differs only by whether a day and deleted rows are asked for (the day and its
    // bounds are bound values), and every day list asks for it: each of the four is made once.
    static const std::string texts[2][2] = {{tasksOfDateText(false, false), tasksOfDateText(false, true)},
                                            {tasksOfDateText(true, false), tasksOfDateText(true, true)}};
    // For example, a day without deleted rows picks texts[1][0]. The values are made anew for each
    // call and have to match the placeholders of the stored text in number and order.
    return {texts[day ? 1 : 0][includeDeleted ? 1 : 0], std::move(dayCondition(kTasks, day, zone).params)};
}

// Inner joins, in contrast to the task list: a potential task without an order row or without its
// plan does not appear. Asking for deleted rows brings in the abandoned ones as well.
SqlQuery TaskOrderDao::pTasksOfDateQuery(const CivilDate& day, const std::optional<std::string>& zone,
                                         bool includeDeleted) {
    const PotentialTasksTable pTasks;
    const GlobalOrdersTable orders;
    const PlanInfosTable plans;
    SqlCondition where = dayCondition(kPTasks, day, zone);
    if (!includeDeleted)
        where = where && SqlCondition{col(kPTasks, "deleted") + " = 0 AND " + col(kPTasks, "abandoned") + " = 0", {}};
    // Braced initialisers are evaluated from left to right, so where.sql has been read before the
    // parameters are moved out.
    return {"SELECT " + orders.selectColumns(kOrders) + ", " + pTasks.selectColumns(kPTasks) + ", " +
                plans.selectColumns(kPlans) + " FROM \"global_orders\" JOIN \"potential_tasks\" ON " +
                col(kPTasks, "uuid") + " = " + col(kOrders, "entity_uuid") + " AND " + col(kOrders, "entity_type") +
                " = 'pTask' JOIN \"plan_infos\" ON " + col(kPlans, "uuid") + " = " + col(kPTasks, "plan_pk") +
                " WHERE " + where.sql + " ORDER BY " + col(kOrders, "seq") + ", " + col(kPTasks, "seq") + ", " +
                col(kPTasks, "uuid"),
            std::move(where.params)};
}

// Turns the rows of a task query into wrappers. The key of the order row wins over the task's own:
// with 7 in the task and 42 in its order row, both the wrapper and its task carry 42; without an
// order row both carry 7.
std::vector<TaskWrapper> TaskOrderDao::toTaskWrappers(Tx& tx, const SqlQuery& query) const {
    auto readTask = independentTasks().reader(kTasks);
    // Of the order row only its key and seq are used: the other columns are not read.
    int orderAt = -2, seqAt = -1;  // looked up on the first row
    std::vector<TaskWrapper> out;
    tx.query(query.sql, query.params, [&](const ResultRow& r) {
        try {
            const IndependentTask row = readTask(r);
            std::int64_t seq = row.seq;
            // -2 stands for "not looked up yet". It differs from a negative index for a column
            // that is not there, so the lookup is not repeated for every row.
            if (orderAt == -2) {
                orderAt = r.indexOf(std::string(kOrders) + ".uuid");
                seqAt = r.indexOf(std::string(kOrders) + ".seq");
            }
            // A null order uuid means the left join found no order row, and a query without order
            // columns leaves orderAt negative; in both cases the task's own key stays.
            if (orderAt >= 0 && r.cellAt(orderAt).type != SqlType::null)
                seq = readColumn<IntCol>(seqAt >= 0 ? r.cellAt(seqAt) : SqlCell{}, {kOrders, "seq"});
            out.push_back(TaskWrapper::task(seq, taskFromRow(row, seq)));
        } catch (const std::exception& e) {
            logSkippedRow(kTasks, e);
        }
    });
    return out;
}

// Needs queries that select all three tables under their prefixes. If any of the three parts does
// not convert, the whole entry is logged and skipped, so no wrapper comes out without its plan.
std::vector<TaskWrapper> TaskOrderDao::toPTaskWrappers(Tx& tx, const SqlQuery& query) const {
    auto readOrder = globalOrders().reader(kOrders);
    auto readPTask = potentialTasks().reader(kPTasks);
    auto readPlan = planInfos().reader(kPlans);
    std::vector<TaskWrapper> out;
    tx.query(query.sql, query.params, [&](const ResultRow& r) {
        try {
            const std::int64_t seq = readOrder(r).seq;
            out.push_back(TaskWrapper::pTask(seq, pTaskFromRow(readPTask(r), seq), planFromRow(readPlan(r))));
        } catch (const std::exception& e) {
            logSkippedRow(kPTasks, e);
        }
    });
    return out;
}

std::vector<TaskWrapper> TaskOrderDao::taskWrappersOfDate(Tx& tx, const std::optional<CivilDate>& day,
                                                          const std::optional<std::string>& zone,
                                                          bool includeDeleted) const {
    return toTaskWrappers(tx, tasksOfDateQuery(day, zone, includeDeleted));
}

// True when the day has at least one task that is not deleted, comes from no plan and has no
// parent. EXISTS lets the database stop at the first match and returns one row in either case.
bool TaskOrderDao::dayHasOwnTopLevelTask(Tx& tx, const CivilDate& day, const std::optional<std::string>& zone) const {
    const SqlCondition where = tasksOfDateCondition(day, zone, false) &&
                               SqlCondition{col(kTasks, "plan_pk") + " IS NULL AND " + col(kTasks, "parent_id") +
                                                " IS NULL",
                                            {}};
    bool found = false;
    tx.query("SELECT EXISTS (SELECT 1 FROM \"independent_tasks\" WHERE " + where.sql + ")", where.params,
             [&](const ResultRow& r) { found = r.cellAt(0).integer != 0; });
    return found;
}

std::vector<TaskWrapper> TaskOrderDao::pTaskWrappersOfDate(Tx& tx, const CivilDate& day,
                                                           const std::optional<std::string>& zone,
                                                           bool includeDeleted) const {
    return toPTaskWrappers(tx, pTasksOfDateQuery(day, zone, includeDeleted));
}

Task<std::vector<TaskWrapper>> TaskOrderDao::taskWrappersOfDate(std::optional<CivilDate> day,
                                                                std::optional<std::string> zone, bool includeDeleted) {
    auto body = [this, day, zone, includeDeleted](Tx& tx) { return taskWrappersOfDate(tx, day, zone, includeDeleted); };
    // Pure reads go through run; the overloads that write use transaction.
    co_return co_await attachedDatabase().run(std::move(body));
}

Task<std::vector<TaskWrapper>> TaskOrderDao::pTaskWrappersOfDate(CivilDate day, std::optional<std::string> zone,
                                                                 bool includeDeleted) {
    auto body = [this, day, zone, includeDeleted](Tx& tx) { return pTaskWrappersOfDate(tx, day, zone, includeDeleted); };
    co_return co_await attachedDatabase().run(std::move(body));
}

Stream<std::vector<TaskWrapper>> TaskOrderDao::watchTasksOfDate(std::optional<CivilDate> day,
                                                                std::optional<std::string> zone, bool includeDeleted) {
    // Built once, when the stream is asked for: the day and the bounds worked out from the zone
    // stay fixed for the life of the stream, and each new result runs the same query.
    const SqlQuery query = tasksOfDateQuery(day, zone, includeDeleted);
    // The tables named here are those the query reads. A table joined to the query later has to be
    // added, or changes to it would not refresh the list.
    return attachedDatabase().watch<std::vector<TaskWrapper>>(
        {kTasks, kOrders}, [this, query](Tx& tx) { return toTaskWrappers(tx, query); });
}

Stream<std::vector<TaskWrapper>> TaskOrderDao::watchPTasksOfDate(CivilDate day, std::optional<std::string> zone,
                                                                 bool includeDeleted) {
    const SqlQuery query = pTasksOfDateQuery(day, zone, includeDeleted);
    // Plans belong to the list too, since each wrapper carries its plan and has to follow edits to
    // it.
    return attachedDatabase().watch<std::vector<TaskWrapper>>(
        {kOrders, kPTasks, kPlans}, [this, query](Tx& tx) { return toPTaskWrappers(tx, query); });
}

// ---- calendar --------------------------------------------------------------------------------

namespace {

// The dates of the rows that belong to a day by their local_date.
constexpr std::string_view kDatedByText =
    "SELECT DISTINCT local_date FROM independent_tasks WHERE (time_type <> 'absolute' OR start_at_utc = 0) "
    "AND deleted = 0 AND local_date <> ''";

// Hands each distinct date to onDate, in no set order. It covers the tasks without a usable
// instant; those of type 'absolute' with a start_at_utc other than 0 are left to the callers,
// which query them separately. The two conditions complement each other and have to be changed
// together.
template <typename F>
void forEachTextDate(Tx& tx, F&& onDate) {
    tx.query(kDatedByText, {}, [&](const ResultRow& r) {
        const SqlCell c = r.cellAt(0);
        if (c.type != SqlType::text) return;
        // A date that does not parse is logged and passed over, so one bad row does not fail the
        // whole calendar.
        if (auto d = parseLocalDate(c.bytes))
            onDate(*d);
        else
            Logger::instance().warning("Skipped a task date that does not read: " + std::string(c.bytes));
    });
}

// The date of a stored instant in the zone; none (logged) for one beyond DateTime's range.
std::optional<CivilDate> dateOfInstant(const ZoneTime& zone, std::int64_t ms) {
    try {
        return zone.dateOf(DateTime::fromEpochMillis(ms, true));
    } catch (const ArgumentError& e) {
        Logger::instance().warning("Skipped a task instant out of range", e.what());
        return std::nullopt;
    }
}

}  // namespace

// The smaller of two minima: the text dates are compared one by one, and of the instants only the
// smallest is fetched and turned into a date in the zone. None when neither group yields a date.
std::optional<CivilDate> TaskOrderDao::earliestTaskDate(Tx& tx, const std::optional<std::string>& zone) const {
    const ZoneTime z = queryZone(zone);
    std::optional<CivilDate> earliest;
    const auto consider = [&](const CivilDate& d) {
        if (!earliest || d < *earliest) earliest = d;
    };
    forEachTextDate(tx, consider);
    tx.query("SELECT min(start_at_utc) FROM independent_tasks WHERE time_type = 'absolute' AND start_at_utc <> 0 "
             "AND deleted = 0",
             {}, [&](const ResultRow& r) {
                 const SqlCell c = r.cellAt(0);
                 // min() over no rows still returns one row, holding null; the type check keeps
                 // that from being read as the instant 0.
                 if (c.type != SqlType::integer) return;
                 if (auto d = dateOfInstant(z, c.integer)) consider(*d);
             });
    return earliest;
}

Task<std::optional<CivilDate>> TaskOrderDao::earliestTaskDate(std::optional<std::string> zone) {
    auto body = [this, zone](Tx& tx) { return earliestTaskDate(tx, zone); };
    co_return co_await attachedDatabase().run(std::move(body));
}

// The range includes `from` and excludes `to`: from 1 March to 4 March gives at most the 1st, 2nd
// and 3rd. Without `to` it has no end. The set merges a day found through both groups into one
// entry and keeps the dates ascending.
std::set<CivilDate> TaskOrderDao::taskDatesFrom(Tx& tx, const CivilDate& from, const std::optional<CivilDate>& to,
                                                const std::optional<std::string>& zone) const {
    std::set<CivilDate> out;
    forEachTextDate(tx, [&](const CivilDate& d) {
        if (d >= from && (!to || d < *to)) out.insert(d);
    });
    const ZoneTime z = queryZone(zone);
    // Instants are compared with the start of the day in the zone, not in UTC. In a zone two hours
    // ahead of UTC, 5 March starts at 22:00 UTC on 4 March, so a task stored at 23:00 UTC on the
    // 4th counts for the 5th.
    std::vector<SqlValue> p{z.startOfDay(from).millisecondsSinceEpoch()};
    std::string sql =
        "SELECT start_at_utc FROM independent_tasks WHERE time_type = 'absolute' AND start_at_utc <> 0 AND deleted = 0 "
        "AND start_at_utc >= ?";
    if (to) {
        // The placeholder and its value are added together, so that the values stay in the order
        // of the question marks.
        sql += " AND start_at_utc < ?";
        p.push_back(z.startOfDay(*to).millisecondsSinceEpoch());
    }
    tx.query(sql, p, [&](const ResultRow& r) {
        // No null check is needed on the cell, because a null start_at_utc fails the comparisons
        // in the condition.
        if (auto d = dateOfInstant(z, r.cellAt(0).integer)) out.insert(*d);
    });
    return out;
}

Task<std::set<CivilDate>> TaskOrderDao::taskDatesFrom(CivilDate from, std::optional<CivilDate> to,
                                                      std::optional<std::string> zone) {
    auto body = [this, from, to, zone](Tx& tx) { return taskDatesFrom(tx, from, to, zone); };
    co_return co_await attachedDatabase().run(std::move(body));
}

}  // namespace ksv
