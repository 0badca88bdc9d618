/*
 * Computes chart data from an account's present amount and its log. The log holds movements, not
 * levels, so a past day's level is the present amount minus what was booked later. Entries are
 * first filtered by whether their reason counts towards the balance or the total, then read in one
 * mode. They may come in any order: the level series sorts its own copy, and the other two
 * calculations simply go through them once.
 */
#include "progress/progress_series.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "model/progress_booking.hpp"
#include "progress/progress_amount.hpp"

namespace ksv {

namespace {

// Reads the same flags saveProgressDraft books with, so a series takes back only movements that
// reached the amount it starts from.
bool seriesCounts(ProgressSeriesKind kind, ProgressLogReason reason) {
    const auto flags = bookingFlagsFor(reason);
    return kind == ProgressSeriesKind::value ? flags.changeBalance : flags.changeTotals;
}

// Asks the zone for the day's start, because a day with a clock change is not 24 hours long.
std::int64_t seriesDayStartMs(const ZoneTime& zone, const CivilDate& day) {
    return zone.startOfDay(day).millisecondsSinceEpoch();
}

}  // namespace

void markSeriesDots(std::vector<ChartPoint>& points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        // `edge` also guards the neighbours: tested first below, it stops i - 1 and i + 1 from
        // being read outside the vector. The values 2, 2, 2, 5, 5, 5 get dots at positions 0, 2, 3
        // and 5.
        const bool edge = i == 0 || i + 1 == points.size();
        points[i].showDot = edge || points[i].value != points[i - 1].value || points[i].value != points[i + 1].value;
    }
}

// buildProgressSeries subtracts log deltas from this amount, so both must be in the same unit for
// a mode; a time total is in milliseconds.
double seriesEndAmount(const ProgressDebtModel& account, ProgressSeriesKind kind) {
    if (kind == ProgressSeriesKind::value) return ProgressAmount::ofAccount(account).valueIn(account.mode);
    switch (account.mode) {
        case ProgressDebtMode::count: return static_cast<double>(account.timesSum);
        case ProgressDebtMode::time: return static_cast<double>(account.durationSum);
        case ProgressDebtMode::customInt: return static_cast<double>(account.intSum);
        case ProgressDebtMode::customFloat: return account.floatSum;
    }
    return 0.0;
}

std::vector<ChartPoint> buildProgressSeries(const CivilDate& end, const std::vector<TaskPgrLogModel>& entries,
                                            const ProgressDebtModel& account, const CivilDate& start,
                                            const ZoneTime& zone, const DateTime& now, ProgressSeriesKind kind) {
    const CivilDate today = zone.dateOf(now);
    const double endAmount = seriesEndAmount(account, kind);

    // The kept entries by stamp, with what they and every later one booked, so that each day is
    // one search instead of a pass over the whole log.
    std::vector<std::pair<std::int64_t, double>> kept;
    kept.reserve(entries.size());
    for (const auto& e : entries) {
        if (seriesCounts(kind, e.reason)) kept.emplace_back(e.createdAt, progressLogDeltaIn(e, account.mode));
    }
    // The running sums and the binary search both need ascending stamps. Entries with equal stamps
    // may land in either order, which is harmless because the search never splits them.
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // One element longer than `kept`, so a day with nothing booked after it finds 0.0 at the end.
    // Deltas 2, 5, -1 give 6, 4, -1, 0; with a present amount of 10, a day ending between the
    // first and second entry shows 10 - 4 = 6.
    std::vector<double> bookedFrom(kept.size() + 1, 0.0);
    for (std::size_t i = kept.size(); i-- > 0;) bookedFrom[i] = bookedFrom[i + 1] + kept[i].second;

    auto valueAtEndOf = [&](const CivilDate& day) {
        // Today takes the present amount as it is, even if an entry is stamped later than
        // tomorrow's first instant.
        if (day == today) return endAmount;
        const std::int64_t boundary = seriesDayStartMs(zone, day.nextDay());
        const auto later = std::upper_bound(kept.begin(), kept.end(), boundary,
                                            [](std::int64_t b, const auto& entry) { return b < entry.first; });
        return endAmount - bookedFrom[static_cast<std::size_t>(later - kept.begin())];
    };

    std::vector<ChartPoint> points;
    const CivilDate first = start.plusDays(-1);
    points.push_back({first, valueAtEndOf(first), false});
    for (CivilDate day = start; day <= end; day = day.nextDay()) points.push_back({day, valueAtEndOf(day), false});

    markSeriesDots(points);
    return points;
}

std::vector<DayValue> buildDailyTotals(const CivilDate& end, const std::vector<TaskPgrLogModel>& entries,
                                       ProgressDebtMode mode, const CivilDate& start, const ZoneTime& zone) {
    std::vector<DayValue> days;
    if (end < start) return days;
    const std::int64_t firstDay = start.toDays();
    days.reserve(static_cast<std::size_t>(end.toDays() - firstDay + 1));
    for (CivilDate day = start; day <= end; day = day.nextDay()) days.push_back({day, 0.0});
    for (const auto& e : entries) {
        if (!seriesCounts(ProgressSeriesKind::total, e.reason)) continue;
        // Counting in calendar days makes the index a plain position: an entry two days after
        // `start` lands in days[2]. One stamped exactly at midnight goes to the day that begins,
        // whereas buildProgressSeries leaves it with the day that ends.
        const std::int64_t index = zone.dateOf(DateTime::fromEpochMillis(e.createdAt)).toDays() - firstDay;
        // The log may reach beyond the period on either side; such entries are skipped.
        if (index < 0 || index >= static_cast<std::int64_t>(days.size())) continue;
        days[static_cast<std::size_t>(index)].value += progressLogDeltaIn(e, mode);
    }
    return days;
}

double netChangeInRange(const CivilDate& end, const std::vector<TaskPgrLogModel>& entries,
                        const ProgressDebtModel& account, const CivilDate& start, const ZoneTime& zone,
                        const DateTime& now) {
    const std::int64_t rangeStart = seriesDayStartMs(zone, start);
    const std::int64_t rangeEnd =
        end == zone.dateOf(now) ? now.millisecondsSinceEpoch() : seriesDayStartMs(zone, end.nextDay());
    double sum = 0.0;
    for (const auto& e : entries) {
        if (!seriesCounts(ProgressSeriesKind::value, e.reason)) continue;
        // The bounds match those of the value series: for an `end` before today the sum equals
        // that series' last point minus its first, apart from rounding.
        if (e.createdAt > rangeStart && e.createdAt <= rangeEnd) sum += progressLogDeltaIn(e, account.mode);
    }
    return sum;
}

}  // namespace ksv
