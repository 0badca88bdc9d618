// The day timeline: for each entry of a day list, how its rail is drawn: overlaps and crossings
// with its neighbours (a degree from 0 to 1 above and below), the free time around it, and where
// the current time falls inside it. Pure: the list computes it on every change and the rail
// paints the result.
#pragma once

#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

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
    // "TaskTimelineStyle(topGradientRatio: 0.5, bottomGradientRatio: 0, conflict: overlap, currentTimeRatio: null)"
    std::string toString() const;
};

// One style per entry, in order. `now` is a wall reading of the current time in the zone the
// entries' times are read in (the settings' zone), like the entries' own times.
std::vector<TaskTimelineStyle> layoutDayTimeline(std::span<const TaskWrapper> entries, DateTime now, bool showFreeTime,
                                                 std::int64_t minFreeTimeMinutes);

// The message of a day list that could not be read.
std::string taskErrorText(std::exception_ptr error);

}  // namespace ksv
