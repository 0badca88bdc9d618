// The day series behind the progress charts, worked backwards from the account's present
// amounts: the balance or the total completed at the end of each calendar day, what was booked
// on each day, and the net change of a period. Days are calendar days of the zone given (the
// settings' zone), one after the other by the calendar, never by adding 24 hours; `now` is passed
// in so that "today" is the caller's.
#pragma once

#include <cstdint>
#include <vector>

#include "model/civil_date.hpp"
#include "model/date_time.hpp"
#include "model/enums.hpp"
#include "model/progress_debt_model.hpp"
#include "model/task_pgr_log_model.hpp"
#include "model/zone_time.hpp"

namespace ksv {

enum class ProgressSeriesKind { value, total };

struct ChartPoint {
    CivilDate date;
    double value = 0;
    bool showDot = false;
    friend bool operator==(const ChartPoint&, const ChartPoint&) = default;
};

// One day's booked value, a bar of the daily chart.
struct DayValue {
    CivilDate date;
    double value = 0;
    friend bool operator==(const DayValue&, const DayValue&) = default;
};

// Dots on the first and last point and on every point beside a change of value; a point inside
// a flat stretch has none.
void markSeriesDots(std::vector<ChartPoint>& points);

// The account's present balance (value) or total completed (total) in its mode's unit.
double seriesEndAmount(const ProgressDebtModel& account, ProgressSeriesKind kind);

// The day before `start`, then every day from `start` to `end`, each with the amount at its end:
// an entry stamped exactly at the next day's first instant still belongs to the day. A value
// series leaves planned bookings out, a total series transfers. For `start` after `end` only the
// day before `start`.
std::vector<ChartPoint> buildProgressSeries(const CivilDate& end, const std::vector<TaskPgrLogModel>& entries,
                                            const ProgressDebtModel& account, const CivilDate& start,
                                            const ZoneTime& zone, const DateTime& now,
                                            ProgressSeriesKind kind = ProgressSeriesKind::value);

// What the total-changing entries booked on each day from `start` to `end`, by the day of their
// own stamp; empty for `start` after `end`.
std::vector<DayValue> buildDailyTotals(const CivilDate& end, const std::vector<TaskPgrLogModel>& entries,
                                       ProgressDebtMode mode, const CivilDate& start, const ZoneTime& zone);

// The change of the balance from the first instant of `start` (exclusive) to the first instant
// after `end` (inclusive), or to now when `end` is today.
double netChangeInRange(const CivilDate& end, const std::vector<TaskPgrLogModel>& entries,
                        const ProgressDebtModel& account, const CivilDate& start, const ZoneTime& zone,
                        const DateTime& now);

}  // namespace ksv
