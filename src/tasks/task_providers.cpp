/*
 * Wires the day screens' state to live database queries. The shown day, the undated flag, the
 * filter and the inference client feed the day list, which is built again when one of them
 * changes. A generation pass started by that list reports its result to DayGenerationNotice, which
 * keeps the failure together with the function that repeats it. The selection holds plain uuids,
 * and whether all are ticked is worked out by comparing it with the unfiltered list.
 */
#include "tasks/task_providers.hpp"

#include "app/app_providers.hpp"
#include "app/filter_providers.hpp"
#include "app/logical_day.hpp"
#include "database/app_database.hpp"
#include "database/events_in_day_dao.hpp"
#include "database/p_task_dao.hpp"
#include "database/task_dao.hpp"
#include "model/task_date_time.hpp"
#include "platform/hash.hpp"
#include "tasks/tasks_of_day_query.hpp"

namespace ksv {

CivilDate SelectedDateNotifier::build(Ref ref) {
    // Watched for its effect alone: a settings change runs build again, which replaces a day
    // chosen through setDate with the logical today.
    ref.watch(settingsProvider);
    return ref.watch(dayClockProvider).logicalToday;
}

void SelectedDateNotifier::setDate(CivilDate day) {
    ref().notifier(isFirstViewMyDayProvider).set(true);
    setState(day);
}

const NotifierProvider<SelectedDateNotifier> selectedDateProvider("selectedDateProvider");
const NotifierProvider<FlagNotifier> dateIsUnspecifiedProvider("dateIsUnspecifiedProvider",
                                                               [] { return std::make_shared<FlagNotifier>(false); });
const NotifierProvider<FlagNotifier> isFirstViewMyDayProvider("isFirstViewMyDayProvider",
                                                              [] { return std::make_shared<FlagNotifier>(true); });

const StreamProvider<std::vector<TaskWrapper>> todayTasksProvider("todayTasksProvider", [](Ref ref) {
    const SearchModel filter = ref.watch(filterProvider);
    const CivilDate today = ref.watch(dayClockProvider).logicalToday;
    // The settings as stored now, not as the settings screen last loaded them.
    SettingsModel settings = ref.read(settingsRepositoryProvider).load();
    TasksOfDayQuery query(*ref.watch(databaseProvider), std::move(settings));
    return query.watch(today, filter);
}, Disposal::autoDispose);

void DayGenerationNotice::failed(CivilDate date, std::exception_ptr error, std::function<void()> retry) {
    // Set before the state because a listener told of the failure may call retry() at once.
    retry_ = std::move(retry);
    setState(DayGenerationFailure{date, std::move(error)});
}

void DayGenerationNotice::succeeded(CivilDate date) {
    const std::optional<DayGenerationFailure> now = state();
    // A pass of another date says nothing about this failure: with 5 May failed, a success for 6
    // May leaves the notice and its retry in place.
    if (!now || now->date != date) return;
    retry_ = {};
    setState(std::nullopt);
}

void DayGenerationNotice::retry() {
    if (retry_) {
        // The pass that failed is run again where it ran, beside the list that shows the day.
        const auto again = retry_;
        // Called through a copy because the pass may report back while it runs, and failed() or
        // succeeded() would then replace retry_ during its own call.
        again();
        return;
    }
    // The list that failed is gone: a fresh list of the shown day runs its own pass.
    ref().invalidate(tasksProvider(false));
}

const NotifierProvider<DayGenerationNotice> dayGenerationNoticeProvider("dayGenerationNoticeProvider");

const Family<StreamProvider<std::vector<TaskWrapper>>, bool> tasksProvider(
    "tasksProvider",
    [](Ref ref, const bool& ignoreFilter) {
        const bool unspecified = ref.watch(dateIsUnspecifiedProvider);
        const CivilDate selected = ref.watch(selectedDateProvider);
        const SearchModel filter = ref.watch(filterProvider);
        std::shared_ptr<InferClient> client = ref.watch(planInferProvider);
        SettingsModel settings = ref.read(settingsRepositoryProvider).load();
        // The report can run after this function has returned, so it captures the container
        // pointer by value and not the local Ref; the container must still exist then.
        ProviderContainer* container = &ref.container();
        GenerationReport report = [container](CivilDate date, std::exception_ptr error, std::function<void()> retry) {
            DayGenerationNotice& notice = container->notifier(dayGenerationNoticeProvider);
            // A null error means the pass ran through.
            if (error)
                notice.failed(date, std::move(error), std::move(retry));
            else
                notice.succeeded(date);
        };
        TasksOfDayQuery query(*ref.watch(databaseProvider), std::move(settings), ref.read(loggerProvider),
                              std::move(client), {}, std::move(report));
        // No day asks for the undated tasks, and no filter for unfiltered entries:
        // tasksProvider(true) in the undated view passes neither.
        return query.watch(unspecified ? std::nullopt : std::optional<CivilDate>(selected),
                           ignoreFilter ? std::nullopt : std::optional<SearchModel>(filter));
    },
    Disposal::permanent, tasksRetryDelay);

// Covers both fields that operator== compares, so equal family keys hash alike and the same date
// in two zones is two keys.
std::size_t DayInZone::hash() const { return combineHashes({std::hash<std::int64_t>{}(date.toDays()), hashOf(zone)}); }
std::string DayInZone::toString() const { return "(" + formatDate(date) + ", " + zone.value_or("null") + ")"; }

std::size_t SubEntriesOf::hash() const { return combineHashes({parentIsPTask ? 1u : 0u, hashOf(parent)}); }
std::string SubEntriesOf::toString() const {
    return std::string("(") + (parentIsPTask ? "true" : "false") + ", " + parent.toString() + ")";
}

const Family<StreamProvider<bool>, DayInZone> notGenTasksProvider(
    "notGenTasksProvider",
    [](Ref ref, const DayInZone& day) {
        // A date without a row counts as not generated, like a row whose planIsUpdated is false.
        return mapStream(ref.watch(databaseProvider)->eventsInDayDao().watchDayRow(day.date),
                         [](const std::optional<EventsInDayData>& row) { return !(row && row->planIsUpdated); });
    },
    Disposal::autoDispose);

const Family<StreamProvider<bool>, DayInZone> pTasksIsEmptyProvider(
    "pTasksIsEmptyProvider",
    [](Ref ref, const DayInZone& day) {
        return ref.watch(databaseProvider)->pTaskDao().watchPTasksIsEmpty(day.date, day.zone);
    },
    Disposal::autoDispose);

const Family<StreamProvider<std::vector<TaskWrapper>>, SubEntriesOf> subTasksProvider(
    "subTasksProvider",
    [](Ref ref, const SubEntriesOf& of) {
        return ref.watch(databaseProvider)->taskDao().watchSubEntries(of.parentIsPTask, of.parent);
    },
    Disposal::autoDispose);

void UuidSelectionNotifier::toggle(const Uuid& uuid) {
    UuidSet next = state();
    // erase returns 0 when the uuid was not ticked, which is the case for adding it.
    if (!next.erase(uuid)) next.insert(uuid);
    setState(std::move(next));
}

void UuidSelectionNotifier::toggleAll(const std::vector<Uuid>& all) {
    // Compared as sets, not by size: with A and D ticked and A, B listed, the ticks become A and
    // B, and a second call clears them.
    if (sameUuids(state(), all)) {
        setState({});
        return;
    }
    setState(UuidSet(all.begin(), all.end()));
}

void SelectedTasksNotifier::toggleAll(const std::vector<TaskWrapper>& entries) {
    std::vector<Uuid> all;
    all.reserve(entries.size());
    for (const TaskWrapper& e : entries) all.push_back(e.uuid());
    // Qualified because this class's own toggleAll hides the base one.
    UuidSelectionNotifier::toggleAll(all);
}

bool allSelected(std::size_t selected, std::size_t listed) { return listed > 0 && selected == listed; }

bool sameUuids(const UuidSet& selected, const std::vector<Uuid>& listed) {
    // Building a set drops order and repeats, so a listed A, A, B matches a selection of A and B.
    const UuidSet shown(listed.begin(), listed.end());
    return selected == shown;
}

bool allSelected(const UuidSet& selected, const std::vector<Uuid>& listed) {
    // Two empty sets are equal, so the empty list has to be ruled out separately.
    return !listed.empty() && sameUuids(selected, listed);
}

const NotifierProvider<SelectedTasksNotifier> selectedTasksProvider("selectedTasksProvider", Disposal::autoDispose);

const Provider<bool> isAllSelectedProvider(
    "isAllSelectedProvider",
    [](Ref ref) {
        const AsyncValue<std::vector<TaskWrapper>> list = ref.watch(tasksProvider(true));
        const auto* entries = list.valueOrNull();
        std::vector<Uuid> shown;
        if (entries)
            for (const TaskWrapper& e : *entries) shown.push_back(e.uuid());
        return allSelected(ref.watch(selectedTasksProvider), shown);
    },
    Disposal::autoDispose);

}  // namespace ksv
