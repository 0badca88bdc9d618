// The day screens' providers: the day shown, the lists of the logical today and of the shown day,
// a date's generation and potential-task flags, an entry's sub-entries and the multi-select set.
// Every list is a live query; the lists of "today" follow the day clock, so they move on to the
// new day by themselves when the day start passes.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/civil_date.hpp"
#include "model/task_wrapper.hpp"
#include "model/uuid.hpp"
#include "platform/provider.hpp"
#include "tasks/tasks_of_day_query.hpp"

namespace ksv {

// The day shown on the day screens: the logical today, again after every change of the settings
// and when the logical day changes.
class SelectedDateNotifier : public Notifier<CivilDate> {
public:
    CivilDate build(Ref ref) override;
    // Marks My Day as seen first (isFirstViewMyDayProvider), then shows the day.
    void setDate(CivilDate day);
};
extern const NotifierProvider<SelectedDateNotifier> selectedDateProvider;

class FlagNotifier : public Notifier<bool> {
public:
    explicit FlagNotifier(bool initial) : initial_(initial) {}
    bool build(Ref) override { return initial_; }
    void set(bool value) { setState(value); }

private:
    bool initial_;
};
// True while the day screens list the undated tasks.
extern const NotifierProvider<FlagNotifier> dateIsUnspecifiedProvider;
extern const NotifierProvider<FlagNotifier> isFirstViewMyDayProvider;

// The logical today's entries through the active filter; never generates. Let go with its last
// listener: while My Day shows today its list (tasksProvider) is the one that is held.
extern const StreamProvider<std::vector<TaskWrapper>> todayTasksProvider;

// The last failed generation of the shown day, which the day list shows above the day's stored
// entries with a way to run it again; a later pass of that date that runs through clears it.
struct DayGenerationFailure {
    CivilDate date;
    std::exception_ptr error;
    friend bool operator==(const DayGenerationFailure&, const DayGenerationFailure&) = default;
};
class DayGenerationNotice : public Notifier<std::optional<DayGenerationFailure>> {
public:
    std::optional<DayGenerationFailure> build(Ref) override { return std::nullopt; }
    void failed(CivilDate date, std::exception_ptr error, std::function<void()> retry);
    void succeeded(CivilDate date);
    // Runs the failed pass again (the shown day's list anew when that pass's list is gone).
    void retry();

private:
    std::function<void()> retry_;
};
extern const NotifierProvider<DayGenerationNotice> dayGenerationNoticeProvider;
// The shown day's entries (the undated ones while the date is unspecified), through the active
// filter unless the argument (ignoreFilter) is true. Today is generated first when an inference
// client is configured.
extern const Family<StreamProvider<std::vector<TaskWrapper>>, bool> tasksProvider;

// A date with the zone its screen counts in.
struct DayInZone {
    CivilDate date;
    std::optional<std::string> zone;
    friend bool operator==(const DayInZone&, const DayInZone&) = default;
    std::size_t hash() const;
    std::string toString() const;
};
// True unless the date's day record says its plans are generated.
extern const Family<StreamProvider<bool>, DayInZone> notGenTasksProvider;
// True when no potential task falls on the date.
extern const Family<StreamProvider<bool>, DayInZone> pTasksIsEmptyProvider;

struct SubEntriesOf {
    bool parentIsPTask = false;
    Uuid parent;
    friend bool operator==(const SubEntriesOf&, const SubEntriesOf&) = default;
    std::size_t hash() const;
    std::string toString() const;
};
// The live direct sub-entries of a task or a potential task, by key.
extern const Family<StreamProvider<std::vector<TaskWrapper>>, SubEntriesOf> subTasksProvider;

using UuidSet = std::unordered_set<Uuid>;

// A multi-select set of uuids. toggleAll selects every entry of the list, or none when exactly
// the list's entries are selected (a selection of as many other entries is completed, not
// cleared).
class UuidSelectionNotifier : public Notifier<UuidSet> {
public:
    UuidSet build(Ref) override { return {}; }
    void toggle(const Uuid& uuid);
    void toggleAll(const std::vector<Uuid>& all);
    void clear() { setState({}); }
};

class SelectedTasksNotifier : public UuidSelectionNotifier {
public:
    void toggle(const TaskWrapper& entry) { UuidSelectionNotifier::toggle(entry.uuid()); }
    void toggleAll(const std::vector<TaskWrapper>& entries);
};
extern const NotifierProvider<SelectedTasksNotifier> selectedTasksProvider;
// Whether exactly the entries of the shown day (without filter) are selected; false for an empty
// or unloaded list.
extern const Provider<bool> isAllSelectedProvider;

// Whether `selected` holds as many uuids as the list has entries, the list not being empty (the
// plans' select-all still compares counts).
bool allSelected(std::size_t selected, std::size_t listed);
// Whether the selection is exactly the set of the listed uuids.
bool sameUuids(const UuidSet& selected, const std::vector<Uuid>& listed);
// Whether the list is not empty and the selection is exactly its uuids.
bool allSelected(const UuidSet& selected, const std::vector<Uuid>& listed);

}  // namespace ksv
