// The day lists of the screens: the entries of one day (stored tasks, and for a future date the
// potential tasks too) as a live list or read once, each list nested, given inferred times,
// filtered and given its display content. Today's list runs an unforced generation pass first
// when the query holds an inference client; past dates are never generated; the undated list
// has no inferred times. Entries styled hidden stay in the lists (the day list needs them for
// its timeline); whoever shows a list without them drops them by the filter's showHidden. A
// query is built afresh whenever a provider body runs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <optional>
#include <vector>

#include "engine/infer_client.hpp"
#include "model/civil_date.hpp"
#include "model/search_model.hpp"
#include "model/settings_model.hpp"
#include "model/task_wrapper.hpp"
#include "platform/async.hpp"
#include "platform/stream.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class Logger;

enum class DayKind { undated, today, past, future };

// Where a list's generation pass tells how it ended: the date, the failure (none after a pass
// that ran through) and, with a failure, what runs the pass again (may be empty).
using GenerationReport = std::function<void(CivilDate, std::exception_ptr, std::function<void()> retry)>;

// Retry delays of a day list's generation and of the shown day's list: 600 ms, 1200 ms, 2400 ms
// for failures of the HTTP client or of the inference service, then none; other failures are
// not retried.
std::optional<Duration> tasksRetryDelay(int retryCount, std::exception_ptr error);

class TasksOfDayQuery {
public:
    TasksOfDayQuery(AppDatabase& db, SettingsModel settings, Logger* logger = nullptr,
                    std::shared_ptr<const InferClient> client = nullptr, std::function<bool()> syncActive = {},
                    GenerationReport report = {})
        : db_(&db),
          settings_(std::move(settings)),
          logger_(logger),
          client_(std::move(client)),
          syncActive_(std::move(syncActive)),
          report_(std::move(report)) {}

    // The kind of the date against now in the settings' zone.
    DayKind kindOf(const std::optional<CivilDate>& date) const;

    // The live list of the date (none: the undated tasks) through the list steps.
    Stream<std::vector<TaskWrapper>> watch(std::optional<CivilDate> date, std::optional<SearchModel> filter) const;
    // Generation first (when there is a client), then the live list of the date's tasks, raw.
    // A failed generation never replaces the list: the stored tasks follow all the same, the
    // failure goes to the report and is tried again on tasksRetryDelay while the list is held.
    // The generation runs to its end even when the list is left.
    Stream<std::vector<TaskWrapper>> generateThenWatch(CivilDate date, bool includeDeleted) const;
    // The list of the date read once, through the list steps with the default filter.
    Task<std::vector<TaskWrapper>> fetch(CivilDate date) const;
    // The summary texts of the days from `from` up to `to` (exclusive), stored entries only (no
    // generation, no potential tasks), through the list steps with `filter`: one key per day that
    // has stored entries, "" when the filter leaves none of them. Days are calendar dates in the
    // settings' zone. Each day is read on its own, so a long range gives the loop turns between.
    Task<std::map<CivilDate, std::string>> textsOfRange(CivilDate from, CivilDate to, SearchModel filter) const;

private:
    std::optional<std::string> zone() const;

    AppDatabase* db_;
    SettingsModel settings_;
    Logger* logger_;
    std::shared_ptr<const InferClient> client_;
    std::function<bool()> syncActive_;
    GenerationReport report_;
};

// The steps every dated list goes through: sub-entries, inferred times, the filter, contents.
std::vector<TaskWrapper> prepareDayList(const std::vector<TaskWrapper>& entries, const SearchModel& filter,
                                        bool inferTimes = true);
// A future date's list: its potential tasks followed by its tasks, by key.
std::vector<TaskWrapper> mergeFutureDayList(std::vector<TaskWrapper> pTasks, const std::vector<TaskWrapper>& tasks);

}  // namespace ksv
