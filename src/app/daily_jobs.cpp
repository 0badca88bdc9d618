#include "app/daily_jobs.hpp"

#include "app/app_providers.hpp"
#include "app/logical_day.hpp"
#include "app/plan_packs_provider.hpp"
#include "database/app_database.hpp"
#include "database/p_task_dao.hpp"
#include "database/progress_dao.hpp"
#include "database/task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "model/zone_time.hpp"
#include "platform/async.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"

namespace ksv {

namespace {

constexpr std::int64_t kDailyJobDayMs = 86'400'000;
constexpr Duration kDailyJobsAfterDayStart = std::chrono::seconds(1);

std::optional<std::string> namedZoneOf(const SettingsModel& settings) {
    if (!settings.timezone || settings.timezone->empty()) return std::nullopt;
    return settings.timezone;
}

ZoneTime dailyJobZone(const std::optional<std::string>& zone) {
    return zone ? ZoneTime::named(*zone) : ZoneTime::local();
}

}  // namespace

Task<std::optional<std::int64_t>> YesterdayTasksCheck::run() {
    const std::optional<std::string> zone = namedZoneOf(settings_);
    const ZoneTime zt = dailyJobZone(zone);
    const DateTime now = DateTime::now();
    const CivilDateTime wall = zt.toCivil(now);
    if (!settings_.isAfterDayStart(wall)) co_return std::nullopt;
    if (const auto stored = store_->getString(kLastCheckKey)) {
        // A damaged stamp counts as no check: the check then runs and writes a good one.
        if (const auto last = DateTime::tryParse(*stored); last && zt.dateOf(*last) == wall.date)
            co_return std::nullopt;
    }
    // The calendar day before, not 24 hours before: after a 23-hour day that would be two days.
    const CivilDate yesterday = wall.date.plusDays(-1);
    const std::int64_t count = co_await db_->taskDao().countUndoneTasksOfDate(yesterday, zone);
    // A count to show marks the day checked only once My Day has shown it (noteShown): stored
    // here, a count that never reached a screen (no My Day, the program closed first) would be
    // lost for the day.
    if (count <= 0) co_await store_->setString(kLastCheckKey, now.toUtc().toIso8601());
    co_return count;
}

Task<void> YesterdayTasksCheck::noteShown(std::shared_ptr<PreferenceStore> store) {
    co_await store->setString(kLastCheckKey, DateTime::now().toUtc().toIso8601());
}

Task<std::int64_t> DailyPurge::run() {
    if (retentionDays_ <= 0) co_return 0;
    const std::int64_t nowMs = DateTime::now().millisecondsSinceEpoch();
    if (const auto last = store_->getInt(lastRunKey_); last && nowMs - *last < kDailyJobDayMs) co_return 0;
    const std::int64_t n = co_await purge(nowMs - retentionDays_ * kDailyJobDayMs);
    co_await store_->setInt(lastRunKey_, nowMs);
    co_return n;
}

Task<std::int64_t> TrashCleanup::purge(std::int64_t cutoffMs) {
    // Each statement reads a whole table: the loop gets a turn between them.
    std::int64_t n = co_await db_->taskDao().purgeDeletedTasks(cutoffMs);
    co_await loopIdle();
    n += co_await db_->pTaskDao().purgeDeletedPTasks(cutoffMs);
    if (n > 0) {
        co_await loopIdle();
        co_await db_->taskOrderDao().deleteOrphanOrders();
        co_await store_->setBool(kReportDeletedKey, true);
    }
    co_return n;
}

Task<std::int64_t> ProgressLogCleanup::purge(std::int64_t cutoffMs) {
    co_return co_await db_->progressDao().pruneLogsBefore(cutoffMs);
}

const Provider<std::shared_ptr<YesterdayTasksCheck>> checkYesterdayTasksProvider(
    "checkYesterdayTasksProvider",
    [](Ref ref) {
        return std::make_shared<YesterdayTasksCheck>(*ref.watch(databaseProvider), ref.watch(sharedPreferencesProvider),
                                                     ref.watch(settingsProvider));
    },
    Disposal::autoDispose);

const Provider<std::shared_ptr<TrashCleanup>> cleanupTrashProvider(
    "cleanupTrashProvider",
    [](Ref ref) {
        return std::make_shared<TrashCleanup>(*ref.watch(databaseProvider), ref.watch(sharedPreferencesProvider),
                                              ref.watch(settingsProvider).trashCleanupDays);
    },
    Disposal::autoDispose);

const Provider<std::shared_ptr<ProgressLogCleanup>> cleanupProgressLogsProvider(
    "cleanupProgressLogsProvider",
    [](Ref ref) {
        return std::make_shared<ProgressLogCleanup>(*ref.watch(databaseProvider), ref.watch(sharedPreferencesProvider),
                                                    ref.watch(settingsProvider).logCleanupDays);
    },
    Disposal::autoDispose);

void YesterdayUncompletedCountNotifier::taken() {
    setState(std::nullopt);
    try {
        spawn(YesterdayTasksCheck::noteShown(ref().read(sharedPreferencesProvider)), "noting the yesterday notice shown");
    } catch (const std::exception& e) {
        Logger::instance().warning("The yesterday notice could not be noted as shown", e.what());
    }
}

const NotifierProvider<YesterdayUncompletedCountNotifier> yesterdayUncompletedCountProvider(
    "yesterdayUncompletedCountProvider");

namespace {

// The job object is kept alive by the coroutine until the job ends.
template <typename J>
auto runDailyJob(std::shared_ptr<J> job) -> decltype(job->run()) {
    co_return co_await job->run();
}

Task<void> runYesterdayCheck(ProviderContainer* container, std::shared_ptr<YesterdayTasksCheck> job,
                             std::shared_ptr<bool> alive) {
    const std::optional<std::int64_t> count = co_await job->run();
    if (count && *alive) container->notifier(yesterdayUncompletedCountProvider).set(count);
}

Task<void> progressLogCleanupStep(ProviderContainer* c, std::shared_ptr<bool>) {
    co_await runDailyJob(c->read(cleanupProgressLogsProvider));
}

Task<void> trashCleanupStep(ProviderContainer* c, std::shared_ptr<bool>) {
    co_await runDailyJob(c->read(cleanupTrashProvider));
}

Task<void> packListStep(ProviderContainer* c, std::shared_ptr<bool>) {
    c->read(planPacksProvider);  // starts the package list loading; its watchers come later
    co_return;
}

Task<void> yesterdayCheckStep(ProviderContainer* c, std::shared_ptr<bool> alive) {
    co_await runYesterdayCheck(c, c->read(checkYesterdayTasksProvider), alive);
}

struct DailyJobStep {
    const char* name;
    Task<void> (*run)(ProviderContainer*, std::shared_ptr<bool>);
};

constexpr DailyJobStep kDailyJobSteps[] = {
    {"Progress log cleanup", progressLogCleanupStep},
    {"Trash cleanup", trashCleanupStep},
    {"Package list", packListStep},
    {"Yesterday tasks check", yesterdayCheckStep},
};

// One job after the other, with a turn of the loop between two: started together, their reads
// of the whole task table ran back to back in one turn. A failed job is logged and stops none.
Task<void> runDailyJobsInTurn(ProviderContainer* c, std::shared_ptr<bool> alive) {
    for (const DailyJobStep& step : kDailyJobSteps) {
        if (!*alive) co_return;
        try {
            co_await step.run(c, alive);
        } catch (...) {
            detail::logUnhandledTaskError(step.name, std::current_exception());
        }
        co_await loopIdle();
    }
}

void runDailyJobsOnce(ProviderContainer& c, const std::shared_ptr<bool>& alive) {
    spawn(runDailyJobsInTurn(&c, alive), "Daily jobs");
}

}  // namespace

ProviderSubscription startDailyJobs(ProviderContainer& container) {
    struct Repeats {
        std::shared_ptr<bool> alive = std::make_shared<bool>(true);
        Timer pending;
        ProviderSubscription onNewDay;
    };
    auto repeats = std::make_shared<Repeats>();
    runDailyJobsOnce(container, repeats->alive);
    std::weak_ptr<Repeats> weak = repeats;
    repeats->onNewDay = container.listen(
        dayClockProvider, [&container, weak](const std::optional<DayClock>& previous, const DayClock& next) {
            auto r = weak.lock();
            if (!r || !previous || previous->logicalToday == next.logicalToday) return;
            // The new day begins at the day start itself, and the yesterday check wants a moment
            // after it.
            r->pending = Timer::once(kDailyJobsAfterDayStart, [&container, weak] {
                if (auto r2 = weak.lock()) runDailyJobsOnce(container, r2->alive);
            });
        });
    return ProviderSubscription([repeats]() mutable {
        *repeats->alive = false;
        repeats.reset();
    });
}

}  // namespace ksv
