#include "database/app_database.hpp"

#include <cstdlib>
#include <deque>
#include <mutex>

#include <glib.h>
#include <sqlite3.h>
#include <unistd.h>

#include "database/clipping_category_dao.hpp"
#include "database/clipping_dao.hpp"
#include "database/database_errors.hpp"
#include "database/device_dao.hpp"
#include "database/events_in_day_dao.hpp"
#include "database/migration.hpp"
#include "database/p_task_dao.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/plan_pack_dao.hpp"
#include "database/plan_state_dao.hpp"
#include "database/progress_dao.hpp"
#include "database/sync_dao.hpp"
#include "database/task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "platform/directories.hpp"
#include "platform/event_loop.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace {
// Read by the bulk worker's thread, written on the UI thread.
std::mutex pathMutex;
std::optional<std::filesystem::path> recordedPath;

void recordPath(const std::filesystem::path& p) {
    std::lock_guard lock(pathMutex);
    recordedPath = p;
}
}  // namespace

std::optional<std::filesystem::path> databaseFilePath() {
    std::lock_guard lock(pathMutex);
    return recordedPath;
}

std::filesystem::path documentsDatabasePath() {
    std::filesystem::path dir;
    try {
        dir = dirs::documents();
    } catch (const std::exception& e) {
        Logger::instance().error("No documents directory for the database file", e.what());
        throw MissingDirectoryError("Unable to get application documents directory");
    }
    if (dir.empty()) throw MissingDirectoryError("Unable to get application documents directory");
    return dir / "kestrova.db";
}

struct AppDatabase::Daos {
    explicit Daos(AppDatabase& db)
        : plan(db), planCategory(db), device(db), eventsInDay(db), taskOrder(db), planState(db), progress(db),
          pTask(db), sync(db), task(db), clippingCategory(db), clipping(db), planPack(db) {}
    PlanDao plan;
    PlanCategoryDao planCategory;
    DeviceDao device;
    EventsInDayDao eventsInDay;
    TaskOrderDao taskOrder;
    PlanStateDao planState;
    ProgressDao progress;
    PTaskDao pTask;
    SyncDao sync;
    TaskDao task;
    ClippingCategoryDao clippingCategory;
    ClippingDao clipping;
    PlanPackDao planPack;
};

AppDatabase::AppDatabase(Opener opener) : opener_(std::move(opener)), daos_(std::make_unique<Daos>(*this)) {}

std::unique_ptr<AppDatabase> AppDatabase::forPath(std::filesystem::path path) {
    recordPath(path);
    return std::make_unique<AppDatabase>([path] { return path; });
}

AppDatabase::~AppDatabase() {
    *alive_ = false;
    for (auto& w : liveQueries_)
        if (auto q = w.lock()) q->databaseClosing();
}

AppDatabase& appDatabase() {
    static AppDatabase* db = [] {
        auto* made = new AppDatabase([] {
            auto path = documentsDatabasePath();
            recordPath(path);
            return path;
        });
        // The process's database is never destroyed, so its connection never closes and SQLite
        // never folds the log back: without this, the data of a session would stay in
        // kestrova.db-wal after a clean close and a copy of kestrova.db alone would miss it.
        std::atexit([] { appDatabase().checkpointAtExit(); });
        return made;
    }();
    return *db;
}

PlanDao& AppDatabase::planDao() { return daos_->plan; }
PlanCategoryDao& AppDatabase::planCategoryDao() { return daos_->planCategory; }
DeviceDao& AppDatabase::deviceDao() { return daos_->device; }
EventsInDayDao& AppDatabase::eventsInDayDao() { return daos_->eventsInDay; }
TaskOrderDao& AppDatabase::taskOrderDao() { return daos_->taskOrder; }
PlanStateDao& AppDatabase::planStateDao() { return daos_->planState; }
ProgressDao& AppDatabase::progressDao() { return daos_->progress; }
PTaskDao& AppDatabase::pTaskDao() { return daos_->pTask; }
SyncDao& AppDatabase::syncDao() { return daos_->sync; }
TaskDao& AppDatabase::taskDao() { return daos_->task; }
ClippingCategoryDao& AppDatabase::clippingCategoryDao() { return daos_->clippingCategory; }
ClippingDao& AppDatabase::clippingDao() { return daos_->clipping; }
PlanPackDao& AppDatabase::planPackDao() { return daos_->planPack; }

Task<AsyncMutex::Guard> AppDatabase::acquire() {
    auto guard = co_await mutex_.lock();
    if (!conn_) openNow();
    co_return std::move(guard);
}

namespace {
std::optional<AppDatabase::Unwritable> unwritableReason(const Connection& c) {
    if (c.readOnly()) return AppDatabase::Unwritable::file;
    if (!c.folderWritable()) return AppDatabase::Unwritable::folder;
    return std::nullopt;
}

// Whether the folder of `file` takes writes. access() answers for the file system too: on a
// read-only mount it refuses even root.
bool folderOfFileWritable(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    return ::access(folder.c_str(), W_OK) == 0;
}

// The opening error with what the folder says. SQLite words an unwritable folder by the errno it
// met: a folder whose permissions refuse (EACCES) is a "read-only directory", but on a read-only
// file system (EROFS) the log index or journal that must be made beside the file, or a missing
// file itself, only "cannot be opened", which would leave the user with the bare
// "could not be opened".
DatabaseOpenError withFolderState(const DatabaseOpenError& e, const std::filesystem::path& file) {
    if ((e.sqliteCode() & 0xff) != SQLITE_CANTOPEN || folderOfFileWritable(file)) return e;
    return DatabaseOpenError(e.what(), e.sqliteCode(), e.newerSchema(), true);
}
}  // namespace

void AppDatabase::openNow() {
    // A failed opening stays failed for this object: every later statement gets the same error.
    if (openError_) std::rethrow_exception(openError_);
    try {
        const std::filesystem::path path = opener_();
        std::unique_ptr<Connection> c;
        try {
            c = Connection::open(path, readingOnly_ ? Connection::OpenMode::readOnly : Connection::OpenMode::readWrite);
        } catch (const SqliteError& e) {
            throw withFolderState(DatabaseOpenError("The database file " + path.filename().string() +
                                                        " cannot be opened: " + e.sqliteMessage(),
                                                    e.extendedCode()),
                                  path);
        }
        if (observer_) c->setStatementObserver(observer_);
        try {
            openSchema(*c);
        } catch (const DatabaseOpenError& e) {
            throw withFolderState(e, path);
        }
        unwritable_ = unwritableReason(*c);
        if (unwritable_) Logger::instance().warning("The database file " + path.string() + " takes no writes");
        conn_ = std::move(c);
    } catch (...) {
        openError_ = std::current_exception();
        Logger::instance().error("Opening the database failed", openError_);
        throw;
    }
}

namespace {
void checkpointConnection(Connection& c) {
    try {
        c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const std::exception& e) {
        Logger::instance().warning(std::string("The write-ahead log could not be moved into the database file: ") +
                                   e.what());
    }
}
}  // namespace

Task<void> AppDatabase::checkpoint() {
    if (!conn_) co_return;
    auto guard = co_await mutex_.lock();
    if (conn_) checkpointConnection(*conn_);
}

void AppDatabase::checkpointAtExit() {
    if (conn_) checkpointConnection(*conn_);
}

void AppDatabase::setStatementObserver(std::function<void(std::string_view)> observer) {
    observer_ = std::move(observer);
    if (conn_) conn_->setStatementObserver(observer_);
}

std::optional<std::filesystem::path> AppDatabase::path() const {
    if (!conn_) return std::nullopt;
    return conn_->path();
}

void AppDatabase::releaseLiveQueries() {
    liveQueriesHeld_ = false;
    std::weak_ptr<bool> alive = alive_;
    for (std::shared_ptr<detail::WaitNode>& node : std::exchange(heldSelects_, {}))
        detail::queueLiveQueryStep([alive, node] {
            const auto open = alive.lock();
            if (!open || !*open || !node->waiting) return;
            node->waiting = false;
            EventLoop::resume(node->h);
        });
}

void AppDatabase::committed(const TableUpdateSet& changes) { notifyUpdates(changes); }

void AppDatabase::notifyUpdates(const TableUpdateSet& changes) {
    if (changes.empty()) return;
    pending_.merge(extendByRules(changes));
    if (flushScheduled_) return;
    flushScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    EventLoop::instance().postEndOfTurn([this, alive] {
        if (alive.lock() && *alive.lock()) flush();
    });
}

void AppDatabase::flush() {
    flushScheduled_ = false;
    const TableUpdateSet changes = std::move(pending_);
    pending_.clear();
    if (changes.empty()) return;
    auto listeners = listeners_;
    for (auto& l : listeners)
        if (l->alive) l->fn(changes);
    std::erase_if(liveQueries_, [](const auto& w) { return w.expired(); });
    auto queries = liveQueries_;
    for (auto& w : queries)
        if (auto q = w.lock()) q->tablesChanged(changes);
}

Subscription AppDatabase::onTableUpdates(std::function<void(const TableUpdateSet&)> listener) {
    auto l = std::make_shared<Listener>();
    l->fn = std::move(listener);
    listeners_.push_back(l);
    std::weak_ptr<bool> alive = alive_;
    return Subscription([this, alive, l] {
        l->alive = false;
        if (alive.lock()) std::erase(listeners_, l);
    });
}

namespace detail {
void registerLiveQuery(AppDatabase& db, const std::shared_ptr<LiveQueryBase>& q) {
    std::erase_if(db.liveQueries_, [](const auto& w) { return w.expired(); });
    db.liveQueries_.push_back(q);
}
namespace {
// One queue for the live queries of every database: the process has one loop.
struct LiveQuerySteps {
    std::deque<std::function<void()>> steps;
    bool scheduled = false;
};

LiveQuerySteps& liveQuerySteps() {
    static LiveQuerySteps queue;
    return queue;
}

void scheduleLiveQueryStep();

// Above the default idle priority (and below the toolkit's redraws): GLib runs every source of
// the top ready priority in one turn, so at the same priority a step would share its turn with a
// step of each background job (the title pass, the start-up and daily jobs), and a turn would
// last as long as all of them together.
constexpr int kLiveQueryStepPriority = G_PRIORITY_HIGH_IDLE + 30;

gboolean runLiveQueryStep(gpointer) {
    LiveQuerySteps& q = liveQuerySteps();
    q.scheduled = false;
    if (q.steps.empty()) return G_SOURCE_REMOVE;
    std::function<void()> next = std::move(q.steps.front());
    q.steps.pop_front();
    // The following one is queued first: added while this turn's sources run, it waits for the
    // next turn, after whatever this step sets going has been drawn.
    scheduleLiveQueryStep();
    next();
    return G_SOURCE_REMOVE;
}

void scheduleLiveQueryStep() {
    LiveQuerySteps& q = liveQuerySteps();
    if (q.scheduled || q.steps.empty()) return;
    q.scheduled = true;
    g_idle_add_full(kLiveQueryStepPriority, runLiveQueryStep, nullptr, nullptr);
}
}  // namespace

void queueLiveQueryStep(std::function<void()> step) {
    liveQuerySteps().steps.push_back(std::move(step));
    scheduleLiveQueryStep();
}
}  // namespace detail

}  // namespace ksv
