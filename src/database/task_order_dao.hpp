// The data-access object of global_orders: the order keys of tasks and potential tasks, the
// ordered and live lists of a day, the renumbering of a day and the placing of an entry between
// its neighbours. Every task and potential task has one order row (kind and uuid are unique).
//
// Writes take the caller's Tx and join its transaction; renumbering runs in a savepoint of its
// own, so it commits whole or not at all. Reorders and renumbering stamp updated_at and mark the
// rows pending, so a change made during a sync upload is never taken as already sent.
//
// List reads skip (and log) a row that cannot be converted instead of failing the list.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "database/app_dao_base.hpp"
#include "database/sql_condition.hpp"
#include "model/task_wrapper.hpp"
#include "platform/stream.hpp"
#include "platform/task.hpp"

namespace ksv {

// An entry of a day list by kind and uuid.
struct OrderRef {
    TaskType type = TaskType::task;
    Uuid uuid;
    friend bool operator==(const OrderRef&, const OrderRef&) = default;
};

class TaskOrderDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;

    // ---- order rows ----

    // A new order row; the database's unique-constraint error when the entity has one.
    void insertOrder(Tx& tx, TaskType type, const Uuid& entity, std::int64_t seq) const;
    // Sets the entity's key (inserting its row when it has none); a potential task is marked
    // changed.
    void upsertOrder(Tx& tx, TaskType type, const Uuid& entity, std::int64_t seq) const;
    // The number of rows removed; no statement for an empty list.
    std::int64_t deleteOrders(Tx& tx, TaskType type, std::span<const Uuid> entities) const;
    void deleteTaskOrder(Tx& tx, const Uuid& task) const;
    // Removes the order rows whose task or potential task no longer exists; their number.
    std::int64_t deleteOrphanOrders(Tx& tx) const;
    Task<std::int64_t> deleteOrphanOrders();

    // ---- keys of a day ----

    // Gives the entries of the day (or, for none, the undated tasks) fresh spread keys in their
    // current order, deleted, done and abandoned ones included.
    void renumberDay(Tx& tx, const std::optional<CivilDate>& day, const std::optional<std::string>& zone) const;
    Task<void> renumberDay(std::optional<CivilDate> day, std::optional<std::string> zone);
    void renumberUndated(Tx& tx) const { renumberDay(tx, std::nullopt, std::nullopt); }

    // The key for a new entry after the last one of the day (128 on an empty day). When the
    // append gap is used up, the day is renumbered first and the key taken after the new last key.
    std::int64_t appendKey(Tx& tx, const std::optional<CivilDate>& day, const std::optional<std::string>& zone) const;
    // The key for an entry between two neighbours of the day (either may be none: the start or
    // the end of the list; both none: an empty day, 128). When the gap is used up the day is
    // renumbered first and the key placed between the neighbours' new keys. ArgumentError
    // "invalid neighbours" when a neighbour has no order row or they are out of order.
    std::int64_t keyBetween(Tx& tx, const std::optional<CivilDate>& day, const std::optional<std::string>& zone,
                            const std::optional<OrderRef>& prev, const std::optional<OrderRef>& next) const;
    // The key for a new entry directly after `entry` in its day, before the entry that follows
    // it there; the day is renumbered first when that gap is used up. A key after the day's last
    // entry when `entry` is not among the day's.
    std::int64_t keyAfter(Tx& tx, const std::optional<CivilDate>& day, const std::optional<std::string>& zone,
                          const OrderRef& entry) const;
    // Moves an entry between two neighbours of its day and returns its new key.
    std::int64_t moveBetween(Tx& tx, const std::optional<CivilDate>& day, const std::optional<std::string>& zone,
                             const OrderRef& entry, const std::optional<OrderRef>& prev,
                             const std::optional<OrderRef>& next) const;
    Task<std::int64_t> moveBetween(std::optional<CivilDate> day, std::optional<std::string> zone, OrderRef entry,
                                   std::optional<OrderRef> prev, std::optional<OrderRef> next);

    // ---- day lists ----

    // The tasks of the day (or the undated ones), each with its order row when it has one, by
    // key; tasks without an order row come first with their own seq.
    static SqlQuery tasksOfDateQuery(const std::optional<CivilDate>& day, const std::optional<std::string>& zone,
                                     bool includeDeleted = false);
    // The potential tasks of the day that have an order row and whose plan row exists (deleted
    // or not), by key; deleted and abandoned ones only with includeDeleted.
    static SqlQuery pTasksOfDateQuery(const CivilDate& day, const std::optional<std::string>& zone,
                                      bool includeDeleted = false);

    std::vector<TaskWrapper> taskWrappersOfDate(Tx& tx, const std::optional<CivilDate>& day,
                                                const std::optional<std::string>& zone,
                                                bool includeDeleted = false) const;
    // Whether the day's list (not deleted) holds a task of the user's own: one without a plan
    // that is not a sub-task. Only such a task is ever moved by its time when a day is reordered,
    // so a day without one need not be read whole for that.
    bool dayHasOwnTopLevelTask(Tx& tx, const CivilDate& day, const std::optional<std::string>& zone) const;
    std::vector<TaskWrapper> pTaskWrappersOfDate(Tx& tx, const CivilDate& day, const std::optional<std::string>& zone,
                                                 bool includeDeleted = false) const;
    Task<std::vector<TaskWrapper>> taskWrappersOfDate(std::optional<CivilDate> day, std::optional<std::string> zone,
                                                      bool includeDeleted = false);
    Task<std::vector<TaskWrapper>> pTaskWrappersOfDate(CivilDate day, std::optional<std::string> zone,
                                                       bool includeDeleted = false);
    // Live: again after every change of independent_tasks or global_orders.
    Stream<std::vector<TaskWrapper>> watchTasksOfDate(std::optional<CivilDate> day, std::optional<std::string> zone,
                                                      bool includeDeleted = false);
    // Live: again after every change of global_orders, potential_tasks or plan_infos.
    Stream<std::vector<TaskWrapper>> watchPTasksOfDate(CivilDate day, std::optional<std::string> zone,
                                                       bool includeDeleted = false);

    // ---- calendar ----

    // The earliest date that holds a task that is not deleted, in the zone for absolute tasks.
    std::optional<CivilDate> earliestTaskDate(Tx& tx, const std::optional<std::string>& zone) const;
    Task<std::optional<CivilDate>> earliestTaskDate(std::optional<std::string> zone);
    // The dates from `from` up to `to` (exclusive) that hold a task that is not deleted.
    std::set<CivilDate> taskDatesFrom(Tx& tx, const CivilDate& from, const std::optional<CivilDate>& to,
                                      const std::optional<std::string>& zone) const;
    Task<std::set<CivilDate>> taskDatesFrom(CivilDate from, std::optional<CivilDate> to,
                                            std::optional<std::string> zone);

    // The joined rows of a day list as entries, in row order (the select must name the columns
    // behind the table names as prefixes).
    std::vector<TaskWrapper> toTaskWrappers(Tx& tx, const SqlQuery& query) const;
    std::vector<TaskWrapper> toPTaskWrappers(Tx& tx, const SqlQuery& query) const;

private:
    struct DayEntry {
        Uuid orderUuid;
        OrderRef ref;
        std::int64_t seq;
    };
    std::vector<DayEntry> dayEntries(Tx& tx, const std::optional<CivilDate>& day,
                                     const std::optional<std::string>& zone) const;
};

}  // namespace ksv
