/*
 * Builds the tasks of one day from the active plans. fetchTaskOfDate collects the plans, has the
 * client infer their states and returns both in matching order; the two generate functions turn
 * that pair into rows inside one transaction. generateDayTasks is guarded by a lock and a chain of
 * checks, stores a day that is not yet generated, then reorders it and asks for reminders.
 * generateDayPTasks has no such guards and replaces the day's earlier rows. An empty zone name
 * stands for the device's local time throughout.
 */
#include "engine/day_generation.hpp"
#include "engine/sync_activity.hpp"

#include <chrono>

#include "database/app_database.hpp"
#include "database/device_dao.hpp"
#include "database/events_in_day_dao.hpp"
#include "database/p_task_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/sql_condition.hpp"
#include "database/task_dao.hpp"
#include "engine/active_plans.hpp"
#include "engine/day_store.hpp"
#include "engine/infer_core.hpp"
#include "engine/task_ordering.hpp"
#include "engine/task_reminders.hpp"
#include "engine/tasks_from_states.hpp"
#include "model/task_date_time.hpp"
#include "model/time_expression.hpp"
#include "model/zone_time.hpp"
#include "platform/async.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace {

// Shared by all calls in the process, whatever database or date they are given.
AsyncMutex& dayGenerationLock() {
    static AsyncMutex lock;
    return lock;
}

std::string dayGenerationWallText(const DateTime& instant, const std::string& zone) {
    if (zone.empty()) return instant.toLocal().toString();
    return wallDateTime(ZoneTime::named(zone).toCivil(instant)).toString();
}

Task<std::vector<Plan>> dayGenerationCollect(AppDatabase& db) {
    auto body = [&db](Tx& tx) { return collectActivePlans(tx, db); };
    co_return co_await db.run(body);
}

// A task without a plan gets the zero uuid. The done state and the reminder settings are not
// carried over.
PTask dayGenerationPTaskOf(const TaskModel& task, const CivilDate& date) {
    PTask p;
    p.planPk = task.planPk.value_or(Uuid::zero());
    p.link = task.link;
    p.whichDay = wallDate(date);
    p.timezone = task.timezone;
    p.seq = task.seq;
    p.startTime = task.startTime;
    p.content = task.content;
    p.deleted = task.deleted;
    return p;
}

// The pass's reminders, after the commit. A reminder that cannot be requested is logged and the
// task keeps no notification id; reminders are armed again from the database later.
Task<void> dayGenerationRemind(AppDatabase& db, const DayPassContext& ctx, Logger* logger) {
    if (ctx.insertedUuids.empty()) co_return;
    if (!NotificationService::isConfigured()) {
        Logger::instance().warning("reminders of " + formatDate(ctx.date) +
                                   " not requested: NotificationService not configured. Call configure() first.");
        co_return;
    }
    // Tasks and inserted uuids are matched by position, so neither list may be filtered or sorted
    // on its own before this point.
    for (std::size_t j = 0; j < ctx.tasks.size() && j < ctx.insertedUuids.size(); ++j) {
        const TaskModel& task = ctx.tasks[j];
        if (task.planPk && ctx.abandonedPlans.count(*task.planPk)) continue;
        if (task.deleted || task.done || !task.shouldRemind()) continue;
        const Uuid uuid = ctx.insertedUuids[j];
        // Caught per task, so one refused reminder does not cost the tasks after it theirs.
        try {
            auto id = co_await scheduleTaskReminder(task, uuid);
            if (id) co_await db.taskDao().setNotificationId(uuid, id);
        } catch (const std::exception& e) {
            (logger ? *logger : Logger::instance()).warning("reminder of task " + uuid.toString() + " not requested",
                                                            e.what());
        }
    }
}

}  // namespace

CivilDateTime wallNowIn(const std::string& zone) {
    if (zone.empty()) return DateTime::now().civil();
    return ZoneTime::named(zone).toCivil(DateTime::now());
}

// Gives nothing when there is no active plan. Otherwise the order of the plans must stay fixed
// from the inference on, because states, flags, nodes and the indexes of the cascade all refer to
// a plan by its position.
Task<std::optional<PlanEngine::ActiveDay>> PlanEngine::fetchTaskOfDate(CivilDate date, AppDatabase& db,
                                                                        Logger* logger) const {
    std::vector<Plan> plans = co_await dayGenerationCollect(db);
    if (plans.empty()) co_return std::nullopt;

    const auto repairs = fixSubPlanSeqs(plans);
    if (!repairs.empty()) {
        auto write = [&db, &repairs](Tx& tx) {
            for (const auto& [plan, seq] : repairs) db.planDao().setSeq(tx, plan.uuid, seq);
        };
        co_await db.transaction(write);
        // Read again so that the plans in memory carry the sequence numbers just stored.
        plans = co_await dayGenerationCollect(db);
    }

    const std::string zone = this->zone();
    const std::optional<std::string> zoneOpt = zone.empty() ? std::nullopt : std::optional<std::string>(zone);
    const DateTime startFrom = co_await db.eventsInDayDao().startFrom(zoneOpt);
    if (logger) {
        const DateTime dayStart =
            zone.empty() ? DateTime::local(date.year, date.month, date.day) : ZoneTime::named(zone).startOfDay(date);
        // Used for the log line only: a start on 1 March and a date of 4 March are 72 hours apart,
        // which gives 3 days and is logged as 4, both ends counted.
        const auto days = std::chrono::duration_cast<std::chrono::hours>(dayStart.difference(startFrom)).count() / 24;
        logger->info("fetchTaskOfDate: startFrom=" + dayGenerationWallText(startFrom, zone) +
                     ", lastForDays=" + std::to_string(days + 1) + ", planCount=" + std::to_string(plans.size()));
    }

    // Merged before the inference, so the client and the caller work with the same tags.
    plans = mergeParentTags(std::move(plans));
    NewState newState = co_await client_->inferPlanStates(plans, startFrom, date);

    std::vector<PlanNode> nodes;
    nodes.reserve(plans.size());
    for (const Plan& p : plans) {
        std::optional<std::string> parent;
        if (p.link.parentId) parent = p.link.parentId->toString();
        nodes.push_back({p.uuid.toString(), parent, p.model.off, p.model.trigger.empty()});
    }
    std::vector<PlanOutputFlag> flags;
    flags.reserve(newState.planStates.size());
    for (const PlanState& s : newState.planStates) flags.push_back({s.outputs()});
    // The cascade may name further plans that have to put out a task. No result leaves the
    // inferred states as they are.
    if (auto cascaded = co_await inferCascadeOutputs(std::move(flags), std::move(nodes))) {
        for (std::uint32_t index : *cascaded) {
            // An index outside the states would write past the end of the vector, so the whole
            // call fails instead.
            if (index >= newState.planStates.size())
                throw ArgumentError("the inference core named plan " + std::to_string(index) + " of " +
                                    std::to_string(newState.planStates.size()));
            // A fresh state replaces the inferred one completely; only the status is set.
            PlanState out;
            out.status = PlanStatus::shouldOutput;
            newState.planStates[index] = out;
        }
    }
    co_return ActiveDay{std::move(plans), std::move(newState)};
}

// Returns the number of tasks built, or 0 when a check ends the run early. Force skips the
// day-start, auto-generation and download checks but not the one for a day already generated.
Task<std::int64_t> generateDayTasks(AppDatabase& db, CivilDate date, std::shared_ptr<const InferClient> client,
                                    DayGenerationOptions options) {
    AsyncMutex& lock = dayGenerationLock();
    AsyncMutex::Guard guard;
    // A forced call waits its turn; any other gives up at once if a run is under way. The guard
    // lives until the coroutine ends, so reordering and reminders are covered too.
    if (options.force)
        guard = co_await lock.lock();
    else if (lock.tryLockNow())
        guard = AsyncMutex::Guard(&lock);
    else
        co_return 0;

    const SettingsModel& settings = options.settings;
    const std::string zone = settings.timezone.value_or("");
    const std::optional<std::string> zoneOpt = zone.empty() ? std::nullopt : std::optional<std::string>(zone);
    Logger* logger = options.logger;

    const CivilDateTime now = wallNowIn(zone);
    if (!options.force && !settings.isAfterDayStart(now)) co_return 0;
    auto generatedBody = [&db, date](Tx& tx) { return isDayGenerated(tx, db, date); };
    // Asked under the lock, so a forced call that waited for another run sees the day that run
    // stored and does not build it twice.
    if (co_await db.run(generatedBody)) co_return 0;
    if (!options.force && !settings.autoGenerateTasks) co_return 0;

    const bool syncActive = options.syncActive ? options.syncActive() : syncCountsActive();
    if (!options.force) {
        const auto me = co_await db.deviceDao().me();
        // With sync active, a device that has downloaded before goes on only if the last download
        // falls on the current date and after the day start. At 08:00 on Tuesday, a download from
        // Monday 22:00 ends the run with 0. A device that has never downloaded passes.
        if (me && me->lastDownloadAt && syncActive) {
            const TaskDateTime download = TaskDateTime::fromEpochMs(*me->lastDownloadAt, zoneOpt);
            const CivilDateTime downloaded{download.date(), download.hour, download.minute, download.second, 0};
            if (logger) logger->info("last download at " + wallDateTime(downloaded).toString());
            if (downloaded.date != now.date || !settings.isAfterDayStart(downloaded)) {
                if (logger) logger->info("is not NewDay");
                co_return 0;
            }
        }
    }

    const PlanEngine engine(settings, client);
    auto active = co_await engine.fetchTaskOfDate(date, db, logger);
    if (!active) co_return 0;

    DayPassContext ctx;
    ctx.date = date;
    ctx.logger = logger;
    ctx.zone = zoneOpt;
    ctx.plans = std::move(active->plans);
    // The tasks are built inside the transaction that stores them, so the clipping texts read for
    // them belong to the same state of the database. Tasks and plan states are assigned and the
    // abandoned plans cleared on entry, so none of them carries anything over from before.
    auto store = [&db, &ctx, &active, &zone](Tx& tx) {
        BuiltDay built = buildTasksFromStates(ctx.plans, active->newState, ctx.date, zone, clippingTextsOf(tx, db));
        ctx.tasks = std::move(built.tasks);
        ctx.planStates = std::move(built.planStates);
        ctx.abandonedPlans.clear();
        storeGeneratedDay(tx, db, ctx);
    };
    co_await db.transaction(store);
    const auto built = static_cast<std::int64_t>(ctx.tasks.size());

    // The day is committed by now, so a failure here costs only the order; the reminders and the
    // count still follow.
    try {
        co_await reorderDayTasks(db, date, zoneOpt);
    } catch (const std::exception& e) {
        (logger ? *logger : Logger::instance()).warning("reordering " + formatDate(date) + " failed", e.what());
    }
    co_await dayGenerationRemind(db, ctx, logger);
    co_return built;
}

Task<std::int64_t> generateDayPTasks(AppDatabase& db, std::shared_ptr<const InferClient> client,
                                     SettingsModel settings, Logger* logger, CivilDate date) {
    const PlanEngine engine(std::move(settings), std::move(client));
    auto active = co_await engine.fetchTaskOfDate(date, db, logger);
    if (!active) co_return 0;
    // Taken from the engine, because the settings were moved into it above.
    const std::string zone = engine.zone();
    const std::optional<std::string> zoneOpt = zone.empty() ? std::nullopt : std::optional<std::string>(zone);
    std::int64_t built = 0;
    auto replace = [&](Tx& tx) {
        const BuiltDay day = buildTasksFromStates(active->plans, active->newState, date, zone, clippingTextsOf(tx, db));
        built = static_cast<std::int64_t>(day.tasks.size());
        // Without new tasks the earlier rows of the date stay untouched and the result is 0.
        if (day.tasks.empty()) return;
        std::vector<PTask> pTasks;
        pTasks.reserve(day.tasks.size());
        for (const TaskModel& t : day.tasks) pTasks.push_back(dayGenerationPTaskOf(t, date));
        const auto uuids = db.pTaskDao().replacePTasksOfDate(tx, date, zoneOpt, pTasks);
        // Parents are linked in a second step, since the uuids of the rows are known only after
        // they are inserted.
        linkGeneratedParents(std::span<const PTask>(pTasks), uuids,
                             [&](const Uuid& u, const std::optional<Uuid>& parent) {
                                 db.pTaskDao().setParent(tx, u, parent);
                             });
    };
    co_await db.transaction(replace);
    co_return built;
}

}  // namespace ksv
