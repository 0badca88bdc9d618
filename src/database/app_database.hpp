// The one database object over one SQLite file. It owns the 13 table objects, the index and the
// 13 data-access objects, opens its file lazily (at the first statement), and is the only way
// to the connection:
//
//   - run(fn): fn(Tx&) runs its statements one by one, each committing on its own;
//   - transaction(body): body(Tx&) runs inside BEGIN ... COMMIT; it may suspend (return a Task),
//     and while it does, database work from any other task waits for the connection, so nothing
//     else (no write, no live-query re-run) lands inside it. Calls that take the Tx join the
//     transaction; transaction(tx, body) inside it is a savepoint that rolls back alone on
//     failure and rethrows;
//   - batch(fn): a transaction whose body does not suspend.
//
// SQLite is called synchronously on the UI thread; the only waiting is for the connection, which
// an AsyncMutex hands out in request order. Calling run/transaction without the Tx from inside a
// transaction's body would wait for itself: work inside a body always goes through its Tx.
//
// Every committed write reports its tables with the kind of change; the database extends them by
// the table update rules and, at the end of the loop turn, tells the live queries (watch) whose
// tables are among them. Rolled-back work reports nothing.
#pragma once

#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "database/clipping_categories_table.hpp"
#include "database/clipping_items_table.hpp"
#include "database/connection.hpp"
#include "database/devices_table.hpp"
#include "database/events_in_day_table.hpp"
#include "database/global_orders_table.hpp"
#include "database/independent_tasks_table.hpp"
#include "database/live_query.hpp"
#include "database/plan_categories_table.hpp"
#include "database/plan_infos_table.hpp"
#include "database/plan_packages_table.hpp"
#include "database/plan_state_in_days_table.hpp"
#include "database/potential_tasks_table.hpp"
#include "database/schema.hpp"
#include "database/table_update.hpp"
#include "database/task_progress_logs_table.hpp"
#include "database/task_progress_situations_table.hpp"
#include "database/tx.hpp"
#include "platform/async.hpp"
#include "platform/stream.hpp"
#include "platform/task.hpp"

namespace ksv {

class ClippingCategoryDao;
class ClippingDao;
class DeviceDao;
class EventsInDayDao;
class PTaskDao;
class PlanCategoryDao;
class PlanDao;
class PlanPackDao;
class PlanStateDao;
class ProgressDao;
class SyncDao;
class TaskDao;
class TaskOrderDao;

// The schema's one index.
struct SchemaIndex {
    std::string_view name;
    std::string_view createStatement;
};

namespace detail {
template <typename T>
struct IsTask : std::false_type {};
template <typename T>
struct IsTask<Task<T>> : std::true_type {};
template <typename F>
using BodyResult = std::invoke_result_t<F&, Tx&>;
template <typename F, typename R = BodyResult<F>>
struct BodyValue {
    using type = R;
};
template <typename F, typename T>
struct BodyValue<F, Task<T>> {
    using type = T;
};
template <typename F>
using BodyValueT = typename BodyValue<F>::type;
}  // namespace detail

class AppDatabase final : private ChangeReceiver {
public:
    // The file's path, computed when the first statement opens it.
    using Opener = std::function<std::filesystem::path()>;

    explicit AppDatabase(Opener opener);
    // A database over the given file; records the path as databaseFilePath().
    static std::unique_ptr<AppDatabase> forPath(std::filesystem::path path);
    ~AppDatabase() override;
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    // ---- the schema entities, in creation order ----
    const PlanPackagesTable& planPackages() const { return planPackages_; }
    const PlanCategoriesTable& planCategories() const { return planCategories_; }
    const TaskProgressSituationsTable& taskProgressSituations() const { return taskProgressSituations_; }
    const PlanInfosTable& planInfos() const { return planInfos_; }
    const PlanStateInDaysTable& planStateInDays() const { return planStateInDays_; }
    const IndependentTasksTable& independentTasks() const { return independentTasks_; }
    const PotentialTasksTable& potentialTasks() const { return potentialTasks_; }
    const EventsInDayTable& eventsInDay() const { return eventsInDay_; }
    const GlobalOrdersTable& globalOrders() const { return globalOrders_; }
    const TaskProgressLogsTable& taskProgressLogs() const { return taskProgressLogs_; }
    const DevicesTable& devices() const { return devices_; }
    const ClippingCategoriesTable& clippingCategories() const { return clippingCategories_; }
    const ClippingItemsTable& clippingItems() const { return clippingItems_; }
    static constexpr SchemaIndex idxDateTimezone() { return {kIndexDateTimezoneName, kIndexDateTimezoneSql}; }

    // ---- the data-access objects, each made on first use and kept ----
    PlanDao& planDao();
    PlanCategoryDao& planCategoryDao();
    DeviceDao& deviceDao();
    EventsInDayDao& eventsInDayDao();
    TaskOrderDao& taskOrderDao();
    PlanStateDao& planStateDao();
    ProgressDao& progressDao();
    PTaskDao& pTaskDao();
    SyncDao& syncDao();
    TaskDao& taskDao();
    ClippingCategoryDao& clippingCategoryDao();
    ClippingDao& clippingDao();
    PlanPackDao& planPackDao();

    // ---- work on the connection ----

    // fn(Tx&) -> R or Task<R>; statements commit one by one (the body may open its own read).
    template <typename F>
    Task<detail::BodyValueT<F>> run(F fn);
    // body(Tx&) -> R or Task<R>, inside one transaction; a failure rolls it all back and rethrows.
    template <typename F>
    Task<detail::BodyValueT<F>> transaction(F body);
    // A savepoint inside the transaction (or scope) of `tx`.
    template <typename F>
    Task<detail::BodyValueT<F>> transaction(Tx& tx, F body);
    // A transaction (or, given a Tx, a savepoint) whose body does not suspend.
    template <typename F>
    Task<detail::BodyResult<F>> batch(F fn) {
        return transaction(std::move(fn));
    }
    template <typename F>
    detail::BodyResult<F> batch(Tx& tx, F fn) {
        return tx.savepoint(fn);
    }

    // A live query: `select` runs on the connection whenever one of `tables` is reported changed.
    template <typename T>
    Stream<T> watch(std::vector<std::string_view> tables, std::function<T(Tx&)> select) {
        return LiveQuery<T>::create(*this, std::move(tables), std::move(select));
    }

    // Start-up holds the live queries' selects until its first frame is on screen, so that frame
    // waits on no query of the user's data. Once released, the held selects join the live
    // queries' queue of steps in the order they came, one an idle turn of the loop, so the lists
    // fill in without one long step; the first select of a query that comes later runs at once.
    void holdLiveQueries() { liveQueriesHeld_ = true; }
    void releaseLiveQueries();
    bool liveQueriesHeld() const { return liveQueriesHeld_; }
    struct LiveSelectTurn {
        AppDatabase* db;
        std::shared_ptr<detail::WaitNode> node;
        bool await_ready() const noexcept { return !db->liveQueriesHeld_; }
        void await_suspend(std::coroutine_handle<> h) {
            node = std::make_shared<detail::WaitNode>();
            node->h = h;
            db->heldSelects_.push_back(node);
        }
        void await_resume() noexcept {}
        ~LiveSelectTurn() {
            if (node) node->waiting = false;
        }
    };
    LiveSelectTurn liveSelectTurn() { return {this, nullptr}; }

    // Reports changes made outside the table layer's statements (a DAO's hand-written notice);
    // extended by the rules and delivered at the end of this turn like a commit's.
    void notifyUpdates(const TableUpdateSet& changes);
    // Every delivered set of changes (already extended by the rules).
    Subscription onTableUpdates(std::function<void(const TableUpdateSet&)> listener);

    // Sees the text of every statement the connection runs, from the opening on. Set before the
    // first statement to see the opening too.
    void setStatementObserver(std::function<void(std::string_view)> observer);
    // The file, once opened.
    std::optional<std::filesystem::path> path() const;
    bool isOpen() const { return conn_ != nullptr; }

    // Why the opened file takes no writes: it is read-only (or SQLite could open it only for
    // reading), or its folder is, so the log beside it cannot be made. None while it is not open.
    enum class Unwritable { file, folder };
    std::optional<Unwritable> unwritable() const { return unwritable_; }
    // Set before the first statement: the file is opened for reading only, as one that cannot be
    // written is.
    void openForReadingOnly() { readingOnly_ = true; }

    // Moves everything the write-ahead log holds into the database file and empties the log, so
    // the one file is a complete copy. A reader elsewhere may hold part of the log back; that is
    // logged, never thrown. Nothing happens before the database was opened.
    Task<void> checkpoint();
    // The same at the end of the process, when no statement can run any more: not under the lock.
    void checkpointAtExit();

    // The connection under the lock, opened on first use. Internal to run/transaction.
    Task<AsyncMutex::Guard> acquire();
    Connection& connection() { return *conn_; }

private:
    friend void detail::registerLiveQuery(AppDatabase&, const std::shared_ptr<LiveQueryBase>&);
    void committed(const TableUpdateSet& changes) override;
    void openNow();
    void flush();

    Opener opener_;
    std::unique_ptr<Connection> conn_;
    std::exception_ptr openError_;
    std::optional<Unwritable> unwritable_;
    bool readingOnly_ = false;
    AsyncMutex mutex_;
    std::function<void(std::string_view)> observer_;

    PlanPackagesTable planPackages_{this};
    PlanCategoriesTable planCategories_{this};
    TaskProgressSituationsTable taskProgressSituations_{this};
    PlanInfosTable planInfos_{this};
    PlanStateInDaysTable planStateInDays_{this};
    IndependentTasksTable independentTasks_{this};
    PotentialTasksTable potentialTasks_{this};
    EventsInDayTable eventsInDay_{this};
    GlobalOrdersTable globalOrders_{this};
    TaskProgressLogsTable taskProgressLogs_{this};
    DevicesTable devices_{this};
    ClippingCategoriesTable clippingCategories_{this};
    ClippingItemsTable clippingItems_{this};

    struct Daos;
    std::unique_ptr<Daos> daos_;

    TableUpdateSet pending_;
    bool flushScheduled_ = false;
    bool liveQueriesHeld_ = false;
    std::deque<std::shared_ptr<detail::WaitNode>> heldSelects_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<std::weak_ptr<LiveQueryBase>> liveQueries_;
    struct Listener {
        std::function<void(const TableUpdateSet&)> fn;
        bool alive = true;
    };
    std::vector<std::shared_ptr<Listener>> listeners_;
};

// The process-wide database over "kestrova.db" in the documents directory; made on first use,
// opened at its first statement, never replaced while the process runs.
AppDatabase& appDatabase();

// The full path of the database file, once appDatabase has opened it or forPath was called; the
// bulk worker opens its own connection to it.
std::optional<std::filesystem::path> databaseFilePath();

// "kestrova.db" in the documents directory (made when missing); MissingDirectoryError
// "Unable to get application documents directory" when there is none.
std::filesystem::path documentsDatabasePath();

// ---- templates -------------------------------------------------------------------------------

template <typename F>
Task<detail::BodyValueT<F>> AppDatabase::run(F fn) {
    auto guard = co_await acquire();
    Tx tx(*conn_, this, Tx::Mode::singleStatements);
    using R = detail::BodyResult<F>;
    if constexpr (detail::IsTask<R>::value) {
        if constexpr (std::is_void_v<detail::BodyValueT<F>>)
            co_await fn(tx);
        else
            co_return co_await fn(tx);
    } else if constexpr (std::is_void_v<R>) {
        fn(tx);
    } else {
        co_return fn(tx);
    }
}

template <typename F>
Task<detail::BodyValueT<F>> AppDatabase::transaction(F body) {
    auto guard = co_await acquire();
    Tx tx(*conn_, this, Tx::Mode::transaction);
    tx.begin();
    using R = detail::BodyResult<F>;
    if constexpr (detail::IsTask<R>::value) {
        if constexpr (std::is_void_v<detail::BodyValueT<F>>) {
            co_await body(tx);
            tx.commit();
        } else {
            auto result = co_await body(tx);
            tx.commit();
            co_return result;
        }
    } else if constexpr (std::is_void_v<R>) {
        body(tx);
        tx.commit();
    } else {
        auto result = body(tx);
        tx.commit();
        co_return result;
    }
}

template <typename F>
Task<detail::BodyValueT<F>> AppDatabase::transaction(Tx& tx, F body) {
    Tx::SavepointScope scope(tx);
    using R = detail::BodyResult<F>;
    if constexpr (detail::IsTask<R>::value) {
        if constexpr (std::is_void_v<detail::BodyValueT<F>>) {
            co_await body(tx);
            scope.release();
        } else {
            auto result = co_await body(tx);
            scope.release();
            co_return result;
        }
    } else if constexpr (std::is_void_v<R>) {
        body(tx);
        scope.release();
    } else {
        auto result = body(tx);
        scope.release();
        co_return result;
    }
}

namespace detail {
template <typename T>
Task<T> runLiveSelect(AppDatabase& db, std::function<T(Tx&)> select) {
    co_await db.liveSelectTurn();
    co_return co_await db.run(std::move(select));
}
}  // namespace detail

}  // namespace ksv
