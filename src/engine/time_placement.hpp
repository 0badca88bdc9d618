// Inferred times and time placement of day-list entries. An entry without a start time of its
// own is given the end of the entry before it (fillInferTimes), and entries that carry a fixed
// clock time are placed in front of the entry whose inferred time is nearest to theirs
// (orderTaskWrappers). placeFixedTimeTasks uses that to move the user's own timed tasks of a
// stored day among the generated ones. All placement compares minutes of the day (hour * 60 +
// minute of the wall reading); seconds and dates are ignored. Everything here is pure.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "model/task_wrapper.hpp"

namespace ksv {

// What ordering reads of an entry, for either kind.
std::optional<Uuid> wrapperPlanKey(const TaskWrapper& w);
const std::optional<DateTime>& wrapperStartTime(const TaskWrapper& w);
// The task's style, or the style of the plan behind a potential task.
const std::optional<StyleModel>& wrapperStyle(const TaskWrapper& w);
// The entry's style shows it in the day's banner instead of the list and the timeline.
bool isBannerEntry(const TaskWrapper& w);
// Deleted, or (potential task) cancelled or abandoned.
bool wrapperRemoved(const TaskWrapper& w);
// The start time when there is one, else the inferred time.
std::optional<DateTime> wrapperTime(const TaskWrapper& w);
// The entry's own time taken when longer than zero; else the sum over its direct sub-entries
// that have one (none when that sum is zero or there are no sub-entries).
std::optional<Duration> wrapperTotalTimeTaken(const TaskWrapper& w);
// The same entry with another inferred time (none clears it).
TaskWrapper withInferTime(const TaskWrapper& w, std::optional<DateTime> inferTime);

// hour * 60 + minute of the reading.
int minutesOfDay(const DateTime& t);

// Same length and order; entries get the end of the chain before them as their inferred time.
// Removed entries, sub-entries and banner entries keep theirs and leave the chain unchanged.
std::vector<TaskWrapper> fillInferTimes(std::vector<TaskWrapper> items);

// An entry with a fixed time: its index in the items and its minutes of the day.
struct FixedTimeEntry {
    std::size_t index = 0;
    int minutes = 0;
    friend bool operator==(const FixedTimeEntry&, const FixedTimeEntry&) = default;
};
using WrapperSkipTest = std::function<bool(std::size_t freeIndex, const TaskWrapper& entry)>;

// The new order as indices into items, a permutation of 0..n-1: each fixed entry goes in front
// of the free entry whose inferred time is nearest to it (earlier minutes win a tie), or to the
// end when it is later than every anchor. Free entries for which isSkipped holds give no anchor.
std::vector<std::size_t> orderTaskWrappers(const WrapperSkipTest& isSkipped, const std::vector<TaskWrapper>& items,
                                           std::vector<FixedTimeEntry> fixed);

// The user's own top-level timed tasks (no plan, no parent, a start time) placed among the
// others; potential tasks never move.
std::vector<TaskWrapper> placeFixedTimeTasks(std::vector<TaskWrapper> items);
// The same placement as indices into items (0..n-1 in order when nothing moves), for a caller
// that needs only the new order and not a copy of every entry.
std::vector<std::size_t> fixedTimeOrder(const std::vector<TaskWrapper>& items);

}  // namespace ksv
