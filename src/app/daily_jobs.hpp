// The daily maintenance jobs and their one entry point. Each job guards itself with a preference
// key so that it does its work at most once a day however often it is started:
// - YesterdayTasksCheck counts the unfinished tasks of the calendar day before the logical today,
//   once per calendar date of the settings' zone and only after the day start;
// - TrashCleanup purges tasks and potential tasks deleted longer ago than the retention, at most
//   once in 24 hours;
// - ProgressLogCleanup purges progress-log rows older than the retention, at most once in 24
//   hours.
// A job that does not run changes nothing; a job that fails leaves its key as it was, so it runs
// again next time. Failures are not caught here: the entry point logs them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "model/settings_model.hpp"
#include "platform/provider.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class PreferenceStore;

class YesterdayTasksCheck {
public:
    static constexpr std::string_view kLastCheckKey = "last_yesterday_tasks_check_date";

    YesterdayTasksCheck(AppDatabase& db, std::shared_ptr<PreferenceStore> store, SettingsModel settings)
        : db_(&db), store_(std::move(store)), settings_(std::move(settings)) {}

    // The number of unfinished tasks of yesterday, or none when the check did not run. The day
    // counts as checked at once when there is nothing to tell, else once noteShown ran.
    Task<std::optional<std::int64_t>> run();
    // Marks today checked: its count has been shown.
    static Task<void> noteShown(std::shared_ptr<PreferenceStore> store);

private:
    AppDatabase* db_;
    std::shared_ptr<PreferenceStore> store_;
    SettingsModel settings_;
};

// A purge that runs at most once in 24 hours (its last run's epoch milliseconds under a key) and
// only with a positive retention in days.
class DailyPurge {
public:
    virtual ~DailyPurge() = default;
    // The number of purged rows; 0 when it did not run.
    Task<std::int64_t> run();

protected:
    DailyPurge(AppDatabase& db, std::shared_ptr<PreferenceStore> store, std::int64_t retentionDays,
               std::string_view lastRunKey)
        : db_(&db), store_(std::move(store)), retentionDays_(retentionDays), lastRunKey_(lastRunKey) {}
    // Removes what is older than the cut-off (epoch milliseconds).
    virtual Task<std::int64_t> purge(std::int64_t cutoffMs) = 0;

    AppDatabase* db_;
    std::shared_ptr<PreferenceStore> store_;

private:
    std::int64_t retentionDays_;
    std::string_view lastRunKey_;
};

// Tasks and potential tasks deleted before the retention; orphaned orders go too when any did.
class TrashCleanup : public DailyPurge {
public:
    static constexpr std::string_view kLastRunKey = "last_trash_cleanup";
    // Read by the sync layer: the earliest deletion must be reported again.
    static constexpr std::string_view kReportDeletedKey = "ksvSyncReportEarliestDeletedPending";

    TrashCleanup(AppDatabase& db, std::shared_ptr<PreferenceStore> store, std::int64_t retentionDays)
        : DailyPurge(db, std::move(store), retentionDays, kLastRunKey) {}

protected:
    Task<std::int64_t> purge(std::int64_t cutoffMs) override;
};

class ProgressLogCleanup : public DailyPurge {
public:
    static constexpr std::string_view kLastRunKey = "last_progress_log_cleanup";

    ProgressLogCleanup(AppDatabase& db, std::shared_ptr<PreferenceStore> store, std::int64_t retentionDays)
        : DailyPurge(db, std::move(store), retentionDays, kLastRunKey) {}

protected:
    Task<std::int64_t> purge(std::int64_t cutoffMs) override;
};

// The jobs over the database, the watched preference store and the watched settings; rebuilt
// for every run.
extern const Provider<std::shared_ptr<YesterdayTasksCheck>> checkYesterdayTasksProvider;
extern const Provider<std::shared_ptr<TrashCleanup>> cleanupTrashProvider;
extern const Provider<std::shared_ptr<ProgressLogCleanup>> cleanupProgressLogsProvider;

// The count the yesterday check found, until My Day has shown it and taken it.
class YesterdayUncompletedCountNotifier : public Notifier<std::optional<std::int64_t>> {
public:
    std::optional<std::int64_t> build(Ref) override { return std::nullopt; }
    void set(std::optional<std::int64_t> count) { setState(count); }
    // Shown: set back to none, and today noted as checked.
    void taken();
};
extern const NotifierProvider<YesterdayUncompletedCountNotifier> yesterdayUncompletedCountProvider;

// Started by the root once, after its first frame: the progress-log cleanup, the trash cleanup,
// a first read of the package list and the yesterday check, in this order and without waiting
// for one another (a count found becomes yesterdayUncompletedCountProvider's value). The jobs are
// started again a second after the logical day changes while the program runs. Failures are logged.
// The returned handle keeps the day-change listener; the root holds it for its life. Dropping it
// stops the repeats and the hand-over of a count still being found, not the jobs themselves.
[[nodiscard]] ProviderSubscription startDailyJobs(ProviderContainer& container);

}  // namespace ksv
