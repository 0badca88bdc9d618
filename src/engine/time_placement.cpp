/*
 * Infers when the untimed entries of a day come and places fixed-time entries among them.
 * fillInferTimes chains the entries' ends forward, and orderTaskWrappers turns the resulting times
 * into anchors and puts each fixed entry in front of the nearest one. Results are index lists into
 * the input, so nothing is moved until placeFixedTimeTasks applies one. The small wrapper
 * functions let all this treat stored tasks and plan tasks alike.
 */
#include "engine/time_placement.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <numeric>

#include "platform/errors.hpp"

namespace ksv {

namespace {

// wrapperStyle returns a reference, so its empty result needs an object that outlives the call.
const std::optional<StyleModel> kNoStyle;
// A time taken read from a stored definition may be anything; a year of minutes is far beyond any
// day and keeps the arithmetic in range.
constexpr std::int64_t kMinuteCap = 366LL * 24 * 60;

// The end of an entry; none when a stored duration would carry it beyond the range of times.
std::optional<DateTime> endAfter(const DateTime& t, Duration d) {
    try {
        return t.add(d);
    } catch (const ArgumentError&) {
        return std::nullopt;
    }
}

std::optional<Duration> ownTimeTaken(const std::optional<StyleModel>& style) {
    // Zero and negative times pass through here; wrapperTotalTimeTaken filters them.
    if (!style || !style->timeTaken) return std::nullopt;
    return style->timeTaken;
}

}  // namespace

std::optional<Uuid> wrapperPlanKey(const TaskWrapper& w) {
    if (const auto* t = w.asTask()) return t->task.planPk;
    return w.asPTask()->pTask.planPk;
}

const std::optional<DateTime>& wrapperStartTime(const TaskWrapper& w) {
    if (const auto* t = w.asTask()) return t->task.startTime;
    return w.asPTask()->pTask.startTime;
}

const std::optional<StyleModel>& wrapperStyle(const TaskWrapper& w) {
    if (const auto* t = w.asTask()) return t->task.style;
    // A plan task has its style from its plan, not from the stored row.
    const auto& style = w.asPTask()->plan.model.style;
    return style ? style : kNoStyle;
}

bool isBannerEntry(const TaskWrapper& w) {
    const auto& style = wrapperStyle(w);
    return style && style->showInBanner.value_or(false);
}

bool wrapperRemoved(const TaskWrapper& w) {
    if (const auto* t = w.asTask()) return t->task.deleted;
    const PTask& p = w.asPTask()->pTask;
    // An abandoned plan task counts as removed, like a deleted one.
    return p.deleted || p.abandoned;
}

std::optional<DateTime> wrapperTime(const TaskWrapper& w) {
    if (const auto& start = wrapperStartTime(w)) return start;
    return w.inferTime();
}

std::optional<Duration> wrapperTotalTimeTaken(const TaskWrapper& w) {
    // A positive time of the entry's own wins over its sub-entries. With none of its own and subs
    // of 10, 0 and 20 minutes the total is 30; with 15 of its own it is 15. Only the direct subs
    // are summed.
    if (auto own = ownTimeTaken(wrapperStyle(w)); own && *own > Duration::zero()) return own;
    const auto& subs = w.subs();
    if (!subs || subs->empty()) return std::nullopt;
    Duration sum = Duration::zero();
    for (const TaskWrapper& sub : *subs) {
        if (auto t = ownTimeTaken(wrapperStyle(sub)); t && *t >= Duration(1)) sum += *t;
    }
    if (sum == Duration::zero()) return std::nullopt;
    return sum;
}

TaskWrapper withInferTime(const TaskWrapper& w, std::optional<DateTime> inferTime) {
    // Works on a copy, so the wrapper passed in keeps its inferred time.
    TaskWrapper::Variant v = w.value();
    std::visit([&](auto& e) { e.inferTime = inferTime; }, v);
    return std::visit([](auto& e) { return TaskWrapper(std::move(e)); }, v);
}

int minutesOfDay(const DateTime& t) {
    // 09:30 gives 570. The date is lost, so a time after midnight counts as early.
    const CivilDateTime c = t.civil();
    return c.hour * 60 + c.minute;
}

std::vector<TaskWrapper> fillInferTimes(std::vector<TaskWrapper> items) {
    // The end of the entry before, while it is known. A at 09:00 for 30 minutes, then untimed B
    // for 20 minutes, C without a duration and D: B is inferred at 09:30, C at 09:50, and D gets
    // nothing because C's end is unknown.
    std::optional<DateTime> next;
    for (TaskWrapper& entry : items) {
        // Removed, child and banner entries take no time of their own here: they are passed over
        // and the chain runs on across them.
        if (wrapperRemoved(entry) || entry.parentId() || isBannerEntry(entry)) continue;
        const std::optional<DateTime> previousNext = next;
        if (previousNext) entry = withInferTime(entry, previousNext);
        // Bound after the assignment above, which replaces the entry this reference points into.
        const auto& start = wrapperStartTime(entry);
        const auto total = wrapperTotalTimeTaken(entry);
        if (start)
            next = total ? endAfter(*start, *total) : start;
        else if (previousNext && total)
            next = endAfter(*previousNext, *total);
        else
            next.reset();
    }
    return items;
}

// Gives the indices of `items` in their new order, free entries keeping their order among
// themselves. `isSkipped` is called with a position among the free entries, not in `items`.
std::vector<std::size_t> orderTaskWrappers(const WrapperSkipTest& isSkipped, const std::vector<TaskWrapper>& items,
                                           std::vector<FixedTimeEntry> fixed) {
    const std::size_t n = items.size();
    std::vector<std::size_t> identity(n);
    for (std::size_t i = 0; i < n; ++i) identity[i] = i;
    if (fixed.empty() || n <= 1) return identity;

    std::vector<bool> isFixed(n, false);
    for (const auto& f : fixed)
        if (f.index < n) isFixed[f.index] = true;
    // Indices outside the list are dropped, so they cannot reach the result.
    std::erase_if(fixed, [&](const FixedTimeEntry& f) { return f.index >= n; });
    std::vector<std::size_t> freeIndex;
    std::vector<TaskWrapper> freeEntries;
    for (std::size_t i = 0; i < n; ++i) {
        if (isFixed[i]) continue;
        freeIndex.push_back(i);
        freeEntries.push_back(items[i]);
    }
    if (freeEntries.empty()) return identity;
    // Times are inferred from the free entries alone, so a fixed entry does not disturb the chain
    // it is being placed into.
    const std::vector<TaskWrapper> filled = fillInferTimes(freeEntries);
    const std::size_t freeCount = filled.size();

    struct Anchor {
        // The free entry to stand in front of; freeCount means after the last one.
        std::size_t position;
        int minutes;
    };
    std::vector<Anchor> anchors;
    for (std::size_t j = 0; j < freeCount; ++j) {
        if (isSkipped && isSkipped(j, freeEntries[j])) continue;
        if (const auto& infer = filled[j].inferTime()) anchors.push_back({j, minutesOfDay(*infer)});
    }
    if (const auto lastTime = wrapperTime(filled.back())) {
        // A last entry at 23:50 lasting 30 minutes gives 1430 + 30 = 1460, where the clock would
        // give 20.
        int minutes = minutesOfDay(*lastTime);
        // Added as minutes rather than through the clock, so a chain ending after midnight stays
        // the latest anchor.
        if (const auto total = wrapperTotalTimeTaken(filled.back()))
            minutes += static_cast<int>(
                std::min<std::int64_t>(std::chrono::duration_cast<std::chrono::minutes>(*total).count(), kMinuteCap));
        anchors.push_back({freeCount, minutes});
    }
    // With no time to compare against, the order stays as it was.
    if (anchors.empty()) return identity;

    // Sorted first, so that fixed entries landing in the same place come out by time, then by
    // index.
    std::stable_sort(fixed.begin(), fixed.end(), [](const FixedTimeEntry& a, const FixedTimeEntry& b) {
        if (a.minutes != b.minutes) return a.minutes < b.minutes;
        return a.index < b.index;
    });
    int largest = anchors.front().minutes;
    for (const Anchor& a : anchors) largest = std::max(largest, a.minutes);

    std::map<std::size_t, std::vector<std::size_t>> atPosition;
    for (const FixedTimeEntry& f : fixed) {
        std::size_t position = freeCount;
        // Anything later than the latest anchor goes to the end, even if the list's last entry has
        // no time.
        if (f.minutes <= largest) {
            const Anchor* best = nullptr;
            for (const Anchor& a : anchors) {
                if (!best) {
                    best = &a;
                    continue;
                }
                const int d = std::abs(a.minutes - f.minutes);
                const int bestD = std::abs(best->minutes - f.minutes);
                // On equal distance the earlier anchor wins. With anchors at 540 and 600, a fixed
                // 570 goes in front of the one at 540, while 580 goes in front of the one at 600.
                if (d < bestD || (d == bestD && a.minutes < best->minutes)) best = &a;
            }
            position = best->position;
        }
        atPosition[position].push_back(f.index);
    }

    std::vector<std::size_t> out;
    out.reserve(n);
    // Runs one past the last free entry to emit what was placed at the end.
    for (std::size_t l = 0; l <= freeCount; ++l) {
        if (auto it = atPosition.find(l); it != atPosition.end()) {
            out.insert(out.end(), it->second.begin(), it->second.end());
            atPosition.erase(it);
        }
        if (l < freeCount) out.push_back(freeIndex[l]);
    }
    return out;
}

std::vector<std::size_t> fixedTimeOrder(const std::vector<TaskWrapper>& items) {
    std::vector<FixedTimeEntry> fixed;
    if (items.size() > 1) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto* t = items[i].asTask();
            // Only the user's own root tasks with a start are moved; tasks made from a plan and
            // sub-tasks count as free entries.
            if (!t || t->task.planPk || t->task.parentId() || !t->task.startTime) continue;
            fixed.push_back({i, minutesOfDay(*t->task.startTime)});
        }
    }
    if (fixed.empty()) {
        std::vector<std::size_t> same(items.size());
        std::iota(same.begin(), same.end(), std::size_t{0});
        return same;
    }
    // Sub-tasks are skipped as anchors, so their times do not draw a fixed task in between them
    // and their parent. The end anchor is not subject to this test.
    return orderTaskWrappers([](std::size_t, const TaskWrapper& w) { return w.parentId().has_value(); }, items,
                             std::move(fixed));
}

std::vector<TaskWrapper> placeFixedTimeTasks(std::vector<TaskWrapper> items) {
    // The order is complete before any entry is moved from, and each index occurs in it once, so
    // no entry is moved twice.
    const std::vector<std::size_t> order = fixedTimeOrder(items);
    std::vector<TaskWrapper> out;
    out.reserve(items.size());
    for (std::size_t i : order) out.push_back(std::move(items[i]));
    return out;
}

}  // namespace ksv
