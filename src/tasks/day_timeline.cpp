/*
 * Turns a day's entries into one drawing style each, and failures into text for the user. The
 * layout first resolves each entry's start and length, filling a missing start from the entries
 * before it, so that the later steps work on the same times. It then places the current time,
 * scans the neighbours above and below for conflicts, and adds free time only where no conflict
 * was found. The public degree and intersection functions run the same helpers on a single pair of
 * entries.
 */
#include "tasks/day_timeline.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>

#include "engine/api_failure.hpp"
#include "engine/time_placement.hpp"
#include "model/record.hpp"
#include "model/task_date_time.hpp"
#include "model/time_of_day.hpp"
#include "platform/http_error.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// The layout gives an entry without a duration this much, so it still has a place on the rail.
constexpr Duration kTimelineLayoutDefault = std::chrono::milliseconds(1);
constexpr std::int64_t kTimelineScaleEndMinutes = 480;

// What the layout reads of one entry.
struct TimelineFacts {
    std::optional<DateTime> start;  // its own, else its place in the chain
    std::optional<Duration> real;   // none for an entry without a duration
    // Stays positive, so it can be divided by: the real duration when it has a length, else the
    // default.
    Duration layout = kTimelineLayoutDefault;
    bool done = false;
};

bool timelineEntryDone(const TaskWrapper& w) {
    const auto* t = w.asTask();
    return t && t->task.done;
}

bool timelineIsPoint(const std::optional<Duration>& d) { return !d || *d < std::chrono::microseconds(1); }

// A stored duration can be anything a row holds: the end saturates at the edge of the range
// instead of failing the whole list.
DateTime timelineShift(const DateTime& t, Duration d) {
    // The sum is checked because signed overflow is undefined; when it happens, the sign of d
    // tells which edge was passed. The UTC flag of t is kept.
    std::int64_t us = 0;
    if (__builtin_add_overflow(t.microsecondsSinceEpoch(), d.count(), &us))
        us = d.count() > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    us = std::clamp(us, -DateTime::kMaxMicros, DateTime::kMaxMicros);
    return DateTime::fromEpochMicros(us, t.isUtc());
}

TimelineFacts timelineFactsOf(const TaskWrapper& w, const std::optional<DateTime>& fallbackStart) {
    TimelineFacts f;
    f.start = wrapperStartTime(w) ? wrapperStartTime(w) : fallbackStart;
    f.real = wrapperTotalTimeTaken(w);
    if (!timelineIsPoint(f.real)) f.layout = *f.real;
    f.done = timelineEntryDone(w);
    return f;
}

// Not symmetric, as the overlap is measured against j's own length. With j from 9:00 to 10:00 and
// l from 9:30 to 11:00 they share 30 minutes: j gets 30/60 = 0.5, and the swapped call gives
// 30/90, about 0.33. A done j gives 0, while a done l still counts.
double timelineDegree(const TimelineFacts& j, const TimelineFacts& l, bool above) {
    if (!j.start || !l.start || j.done) return 0;
    const DateTime& sJ = *j.start;
    const DateTime& sL = *l.start;
    // e: the moment of j an entry above must not begin after; f: the moment of l that must not
    // lie before j's start when l is below.
    DateTime e = sJ;
    DateTime f = sL;
    if (timelineIsPoint(j.real)) {
        if (!timelineIsPoint(l.real)) {
            const DateTime endL = timelineShift(sL, *l.real);
            // A point has no length to take a share of, so lying strictly inside l is a full
            // conflict; standing on l's start or end is not.
            if (sL.isBefore(sJ) && endL.isAfter(sJ)) return 1;
            f = endL;
        }
    } else {
        const DateTime endJ = timelineShift(sJ, *j.real);
        e = endJ;
        if (!timelineIsPoint(l.real)) {
            const DateTime endL = timelineShift(sL, *l.real);
            const std::int64_t overlap = std::min(endJ.microsecondsSinceEpoch(), endL.microsecondsSinceEpoch()) -
                                         std::max(sJ.microsecondsSinceEpoch(), sL.microsecondsSinceEpoch());
            if (overlap > 0)
                return std::clamp(static_cast<double>(overlap) / static_cast<double>(j.real->count()), 0.0, 1.0);
            // No time is shared here, so only the order can conflict. With j from 9:00 to 10:00,
            // an l listed above gives 1 when it begins at 10:00 or later that day, and one listed
            // below when it ends by 9:00.
            if (above) return !sL.isBefore(endJ) && isSameDay(sL, endJ) ? 1 : 0;
            return !endL.isAfter(sJ) && isSameDay(endL, sJ) ? 1 : 0;
        }
    }
    // At least one of the two is a point here. The clock comparison needs the same-day test, as
    // alone it would rank 8:00 tomorrow before 9:00 today.
    if (above) return compareTimeOfDay(sL, e) > 0 && isSameDay(sL, e) ? 1 : 0;
    return compareTimeOfDay(f, sJ) < 0 && isSameDay(f, sJ) ? 1 : 0;
}

bool timelineIntersects(const TimelineFacts& j, const TimelineFacts& l) {
    if (!j.start || !l.start || !l.real || *l.real <= Duration::zero()) return false;
    const DateTime endL = timelineShift(*l.start, *l.real);
    if (timelineIsPoint(j.real)) return l.start->isBefore(*j.start) && endL.isAfter(*j.start);
    const DateTime endJ = timelineShift(*j.start, *j.real);
    return endJ.isAfter(*l.start) && j.start->isBefore(endL);
}

// The conflict degree of entry j with the entries above it (or below), nearest first: the scan
// ends at the first entry without conflict, at a full conflict, or at an entry that `shields`
// the rest. A full conflict that is a real overlap marks overlaps[j].
double timelineScan(const std::vector<TimelineFacts>& facts, std::size_t j, bool above, std::vector<bool>& overlaps,
                    const std::function<bool(std::size_t)>& shields) {
    double degree = 0;
    // The step sits in the condition: going up, the body sees j-1 down to 0, and going down, j+1
    // up to the last entry.
    for (std::size_t l = j; above ? l-- > 0 : ++l < facts.size();) {
        const double v = timelineDegree(facts[j], facts[l], above);
        degree = std::max(degree, v);
        if (v == 0) break;
        if (v >= 1) {
            // A degree of 1 without shared time is a crossing. It leaves the mark unset, which is
            // how the layout tells it from a full overlap.
            if (!timelineIntersects(facts[j], facts[l])) break;
            overlaps[j] = true;
        }
        // After a partial degree the scan goes on to the next entry unless l shields it; the
        // largest degree found is the result.
        if (degree >= 1 || shields(l)) break;
    }
    return degree;
}

// Whole minutes cut toward zero, so a gap of 59 seconds counts as 0.
std::int64_t timelineGapMinutes(const DateTime& from, const DateTime& to) {
    return std::chrono::duration_cast<std::chrono::minutes>(to.difference(from)).count();
}

}  // namespace

std::string TaskTimelineStyle::toString() const {
    return "TaskTimelineStyle(topGradientRatio: " + valueText(topGradientRatio) +
           ", bottomGradientRatio: " + valueText(bottomGradientRatio) + ", conflict: " + valueText(conflict) +
           ", currentTimeRatio: " + valueText(currentTimeRatio) + ")";
}

std::ostream& operator<<(std::ostream& os, const TaskTimelineStyle& s) { return os << s.toString(); }

double timelineOverlapDegree(const TaskWrapper& j, const TaskWrapper& l, std::optional<DateTime> fallbackStartL,
                             std::optional<DateTime> fallbackStartJ, bool above) {
    return timelineDegree(timelineFactsOf(j, fallbackStartJ), timelineFactsOf(l, fallbackStartL), above);
}

bool intervalsIntersect(const TaskWrapper& j, const TaskWrapper& l, std::optional<DateTime> fallbackStartJ,
                        std::optional<DateTime> fallbackStartL) {
    return timelineIntersects(timelineFactsOf(j, fallbackStartJ), timelineFactsOf(l, fallbackStartL));
}

double freeTimeRatio(std::int64_t gapMinutes, std::int64_t minFreeTimeMinutes) {
    if (gapMinutes < minFreeTimeMinutes) return 0;
    // The scale runs from the minimum to eight hours; a minimum at or past its end has none.
    if (minFreeTimeMinutes >= kTimelineScaleEndMinutes) return 1.0 / 2;
    const double span = static_cast<double>(kTimelineScaleEndMinutes - minFreeTimeMinutes);
    // With a minimum of 60, a gap of 270 minutes lies 210 of 420 along the scale, so the ratio is
    // 1/6 + 1/2 * 1/3 = 1/3.
    const double along = static_cast<double>(std::min(gapMinutes, kTimelineScaleEndMinutes) - minFreeTimeMinutes);
    return 1.0 / 6 + along / span * (1.0 / 2 - 1.0 / 6);
}

std::vector<TaskTimelineStyle> layoutDayTimeline(std::span<const TaskWrapper> entries, DateTime now, bool showFreeTime,
                                                 std::int64_t minFreeTimeMinutes) {
    const std::size_t n = entries.size();
    if (n == 0) return {};

    std::vector<TimelineFacts> facts;
    facts.reserve(n);
    std::optional<DateTime> runningEnd;
    // An entry without a start begins where the last started one ended: after one at 9:00 for 30
    // minutes, an entry of 45 minutes gets 9:30 to 10:15. Entries ahead of the first known start
    // stay without one, so later steps must check before they read it.
    for (const TaskWrapper& entry : entries) {
        TimelineFacts f = timelineFactsOf(entry, runningEnd);
        if (f.start) runningEnd = timelineShift(*f.start, f.layout);
        facts.push_back(f);
    }
    const auto endOf = [&](std::size_t i) { return timelineShift(*facts[i].start, facts[i].layout); };

    std::vector<std::optional<double>> current(n);
    bool nowInside = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!facts[i].start) continue;
        const DateTime& start = *facts[i].start;
        // Both ends count as inside, so at 10:00 an entry ending then gets 1.0 and one starting
        // then gets 0.0. From 9:00 to 10:00, a now of 9:15 gives 0.25.
        if (now.isBefore(start) || now.isAfter(endOf(i))) continue;
        const double ratio =
            static_cast<double>(now.difference(start).count()) / static_cast<double>(facts[i].layout.count());
        current[i] = std::clamp(ratio, 0.0, 1.0);
        nowInside = true;
    }
    // Outside all entries one mark is still placed if there is a start to place it at: 0.0 on the
    // first entry in list order that begins later, else 1.0 on the last one with a start.
    if (!nowInside) {
        std::optional<std::size_t> next, lastTimed;
        for (std::size_t i = 0; i < n; ++i) {
            if (!facts[i].start) continue;
            if (!next && facts[i].start->isAfter(now)) next = i;
            lastTimed = i;
        }
        if (next)
            current[*next] = 0.0;
        else if (lastTimed)
            current[*lastTimed] = 1.0;
    }

    std::vector<double> conflictAbove(n, 0), conflictBelow(n, 0);
    std::vector<bool> overlapAbove(n, false), overlapBelow(n, false);
    // This must run from top to bottom, because the shield test reads overlapAbove of entries
    // above j, which has to be settled by then.
    for (std::size_t j = 0; j < n; ++j) {
        // An entry above that begins earlier and overlaps nothing itself shields the ones past it.
        conflictAbove[j] = timelineScan(facts, j, true, overlapAbove, [&](std::size_t l) {
            return facts[j].start && facts[l].start && compareTimeOfDay(*facts[l].start, *facts[j].start) < 0 &&
                   !overlapAbove[l];
        });
    }
    // This runs from bottom to top for the same reason, with overlapBelow of the entries below j.
    for (std::size_t j = n; j-- > 0;) {
        // Below, one that ends later and overlaps nothing itself does.
        conflictBelow[j] = timelineScan(facts, j, false, overlapBelow, [&](std::size_t l) {
            return facts[j].start && facts[l].start && compareTimeOfDay(endOf(l), endOf(j)) > 0 && !overlapBelow[l];
        });
    }

    std::vector<TaskTimelineStyle> styles(n);
    for (std::size_t j = 0; j < n; ++j) {
        TaskTimelineStyle& s = styles[j];
        s.currentTimeRatio = current[j];
        if (conflictAbove[j] != 0 || conflictBelow[j] != 0) {
            // A degree between 0 and 1 comes from shared time, so it is an overlap although the
            // scan marks full ones only. A degree of 1 needs the mark, else it is a crossing. An
            // overlap on one side decides for the whole entry.
            const bool overlap = (conflictAbove[j] > 0 && (conflictAbove[j] < 1 || overlapAbove[j])) ||
                                 (conflictBelow[j] > 0 && (conflictBelow[j] < 1 || overlapBelow[j]));
            s.conflict = overlap ? TimelineConflict::overlap : TimelineConflict::crossing;
            s.topGradientRatio = conflictAbove[j];
            s.bottomGradientRatio = conflictBelow[j];
            continue;
        }
        if (!showFreeTime || facts[j].done || !facts[j].start) continue;
        double freeTop = 0, freeBottom = 0;
        // The gap starts at the neighbour's end in the layout, and a done neighbour still bounds
        // it.
        if (j > 0 && facts[j - 1].start)
            freeTop = freeTimeRatio(timelineGapMinutes(endOf(j - 1), *facts[j].start), minFreeTimeMinutes);
        if (j + 1 < n && facts[j + 1].start)
            freeBottom = freeTimeRatio(timelineGapMinutes(endOf(j), *facts[j + 1].start), minFreeTimeMinutes);
        if (freeTop > 0 || freeBottom > 0) {
            s.conflict = TimelineConflict::freeTime;
            s.topGradientRatio = freeTop;
            s.bottomGradientRatio = freeBottom;
        }
    }
    return styles;
}

std::string taskErrorText(std::exception_ptr error) {
    try {
        // Rethrowing reveals the type behind the pointer. A null pointer throws nothing and
        // reaches the general text at the end, as do the kinds not named here.
        if (error) std::rethrow_exception(error);
    } catch (const HttpError& e) {
        switch (e.kind()) {
            case HttpError::Kind::connectTimeout:
            case HttpError::Kind::sendTimeout:
            case HttpError::Kind::receiveTimeout:
                return tr("Connection timeout. Please try again.", "连接超时，请重试。",
                          "接続がタイムアウトしました。もう一度お試しください。",
                          "Tiempo de conexión agotado. Inténtalo de nuevo.");
            case HttpError::Kind::connection:
            case HttpError::Kind::unknown:
                return tr("Network error. Please check your connection.", "网络错误，请检查网络连接。",
                          "ネットワークエラーです。接続を確認してください。", "Error de red. Comprueba tu conexión.");
            default:
                break;
        }
    } catch (const ApiFailure& e) {
        // The inference client's failure without an answer is one of the way to the service.
        if (!e.statusCode())
            return tr("Network error. Please check your connection.", "网络错误，请检查网络连接。",
                      "ネットワークエラーです。接続を確認してください。", "Error de red. Comprueba tu conexión.");
    } catch (...) {
    }
    return tr("Error: ", "错误：", "エラー：", "Error: ") + describeError(error);
}

std::optional<std::string> generationNoticeText(CivilDate failedDate, std::exception_ptr error,
                                                std::optional<CivilDate> shownDay) {
    // No shown day counts as another day, so it gets no notice either.
    if (!shownDay || *shownDay != failedDate) return std::nullopt;
    return tr("Today's tasks could not be generated from your plans. Your stored tasks are shown.",
              "未能根据计划生成今天的任务。已显示你保存的任务。",
              "プランから今日のタスクを生成できませんでした。保存済みのタスクを表示しています。",
              "No se pudieron generar las tareas de hoy a partir de tus planes. Se muestran tus tareas guardadas.") +
           "\n" + taskErrorText(error);
}

}  // namespace ksv
