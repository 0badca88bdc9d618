// The day timeline: for each entry of a day list, how its rail is drawn: overlaps and crossings
// with its neighbours (a degree from 0 to 1 above and below), the free time around it, and where
// the current time falls inside it. Pure: the list computes it on every change and the rail
// paints the result.
#pragma once

#include <cstdint>
#include <exception>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/civil_date.hpp"
#include "model/date_time.hpp"
#include "model/enums.hpp"
#include "model/task_wrapper.hpp"

namespace ksv {

struct TaskTimelineStyle {
    double topGradientRatio = 0;
    double bottomGradientRatio = 0;
    TimelineConflict conflict = TimelineConflict::none;
    std::optional<double> currentTimeRatio;
    friend bool operator==(const TaskTimelineStyle&, const TaskTimelineStyle&) = default;
    // "TaskTimelineStyle(topGradientRatio: 0.5, bottomGradientRatio: 0.0, conflict: TimelineConflict.overlap,
    // currentTimeRatio: null)"
    std::string toString() const;
    friend std::ostream& operator<<(std::ostream& os, const TaskTimelineStyle& s);
};

// One style per entry, in order. `now` is a wall reading of the current time in the zone the
// entries' times are read in (the settings' zone), like the entries' own times.
std::vector<TaskTimelineStyle> layoutDayTimeline(std::span<const TaskWrapper> entries, DateTime now, bool showFreeTime,
                                                 std::int64_t minFreeTimeMinutes);

// How far entry j conflicts with entry l, from 0 to 1, looking at an entry listed above j
// (`above`) or below it. Each start is the entry's own, else the fallback (its place in the
// chain); the durations are the real ones, none for an entry without. 1 without a real overlap
// is a crossing: an entry listed above begins after j ends, or one listed below ends before j.
// Mind the order of the fallbacks: l's comes first.
double timelineOverlapDegree(const TaskWrapper& j, const TaskWrapper& l, std::optional<DateTime> fallbackStartL,
                             std::optional<DateTime> fallbackStartJ, bool above);
// Whether l really overlaps j (a point j lies strictly inside l); l needs a real duration.
bool intervalsIntersect(const TaskWrapper& j, const TaskWrapper& l, std::optional<DateTime> fallbackStartJ,
                        std::optional<DateTime> fallbackStartL);

// The free-time ratio of a gap of `gapMinutes` with a minimum of `minFreeTimeMinutes`: 0 below
// the minimum, else 1/6 at the minimum rising to 1/2 at eight hours and more. A minimum of
// eight hours or more leaves no scale to rise on: a gap that reaches it gets 1/2.
double freeTimeRatio(std::int64_t gapMinutes, std::int64_t minFreeTimeMinutes);

// The message of a day list that could not be read.
std::string taskErrorText(std::exception_ptr error);
// The notice above the shown day's entries after its generation failed: what happened and the
// failure's text; none when the failure is of another day.
std::optional<std::string> generationNoticeText(CivilDate failedDate, std::exception_ptr error,
                                                std::optional<CivilDate> shownDay);

}  // namespace ksv
