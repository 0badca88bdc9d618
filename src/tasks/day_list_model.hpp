// What the day list shows for one state of its inputs, without a display: the kind of the shown
// day, the banner entries above the list, the day entries and their rows (with the timeline
// rail's style when the timeline is on), the title of the header row, whether rows can be
// reordered and where the list scrolls the first time a day is shown. The widget
// (day_task_list.hpp) renders it and keeps its rows keyed by uuid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/civil_date.hpp"
#include "model/enums.hpp"
#include "model/search_model.hpp"
#include "model/task_wrapper.hpp"
#include "tasks/day_timeline.hpp"

namespace ksv {

struct DayListInput {
    std::vector<TaskWrapper> entries;  // the day's list as tasksProvider gives it
    SearchModel filter;
    TimelinePosition timelinePosition = TimelinePosition::none;
    bool showFreeTime = true;
    std::int64_t minFreeTimeMinutes = 30;
    std::optional<CivilDate> shownDay;  // none: the undated tasks
    CivilDateTime now;                  // the wall reading of now in the settings' zone
    // The logical today (none: the date of `now`): before the day start it is the day before, the
    // day My Day opens on, and that day is today rather than a past one.
    std::optional<CivilDate> today;
    bool selectionMode = false;
};

struct DayListRow {
    TaskWrapper entry;
    std::size_t dayIndex = 0;                 // its place among the day entries (hidden ones counted)
    std::optional<TaskTimelineStyle> timeline;  // none: a plain row
    bool isFirst = false;                     // the rail's rounded ends
    bool isLast = false;
};

struct DayListScroll {
    enum class Kind { none, toEnd, toRow };
    Kind kind = Kind::none;
    std::size_t row = 0;  // toRow: the index into rows to bring near the top
    friend bool operator==(const DayListScroll&, const DayListScroll&) = default;
};

struct DayListModel {
    DateType dayKind = DateType::unspecified;
    bool selectionMode = false;
    std::vector<TaskWrapper> bannerEntries;
    std::vector<std::string> bannerTexts;  // display texts, one line each
    bool bannerHasPotential = false;       // the box's lighter fill
    std::vector<TaskWrapper> dayEntries;   // hidden ones included
    bool timeline = false;
    bool railOnRight = false;
    std::vector<DayListRow> rows;  // what is shown, in order
    bool showsFilterBanner = false;
    bool reorderable = false;
    bool showsHeader = false;
    std::string title;  // the header row's title in the current language
    DayListScroll scroll;

    // The entries of the rows, the list a reorder works on.
    std::vector<TaskWrapper> shownEntries() const;
    // The entry the moved rows must stay after: the last banner entry.
    std::optional<TaskWrapper> lastBannerEntry() const;
};

// today / past / future by calendar date against now's date; unspecified without a date.
DateType dayKindOf(const std::optional<CivilDate>& shownDay, const CivilDate& today);

// "<n> Task" by the language's plural rule, or "No tasks for today".
std::string dayListTitle(std::size_t dayEntryCount);

DayListModel buildDayListModel(const DayListInput& input);
// The same, taking the entries out of the input.
DayListModel buildDayListModel(DayListInput&& input);

// Whether a task is done (a potential task never is).
bool isDoneEntry(const TaskWrapper& entry);

}  // namespace ksv
