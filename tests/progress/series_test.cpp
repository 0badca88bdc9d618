// The day series of the progress charts: which bookings each series counts, on which calendar day
// an entry falls in the zone (midnight stamps, DST days), the dots, and the net change of a period.
#include <gtest/gtest.h>

#include "model/zone_time.hpp"
#include "progress/progress_series.hpp"
#include "support/test_env.hpp"
#include "support/test_times.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

TaskPgrLogModel seriesEntry(ProgressLogReason reason, std::int64_t createdAt, std::int64_t times,
                            Duration duration = 0s) {
    TaskPgrLogModel e;
    e.reason = reason;
    e.createdAt = createdAt;
    e.delta4times = times;
    e.delta4duration = duration;
    return e;
}

std::vector<double> seriesValues(const std::vector<ChartPoint>& points) {
    std::vector<double> out;
    for (const auto& p : points) out.push_back(p.value);
    return out;
}
std::vector<double> seriesValues(const std::vector<DayValue>& days) {
    std::vector<double> out;
    for (const auto& d : days) out.push_back(d.value);
    return out;
}

// A count account with balance 10: today +2 and yesterday +3 linked, two days ago +5 planned.
struct SeriesFixture {
    DateTime now = DateTime::utc(2024, 3, 7, 12);
    CivilDate today{2024, 3, 7};
    ZoneTime zone = ZoneTime::utc();
    ProgressDebtModel account = [] {
        ProgressDebtModel a = ProgressDebtModel::create("count", ProgressDebtMode::count, true, 1024);
        a.times = 10;
        a.timesSum = 20;
        return a;
    }();
    std::vector<TaskPgrLogModel> entries = {
        seriesEntry(ProgressLogReason::taskLink, test::utcMs(2024, 3, 7, 8), 2),
        seriesEntry(ProgressLogReason::taskLink, test::utcMs(2024, 3, 6, 8), 3),
        seriesEntry(ProgressLogReason::planned, test::utcMs(2024, 3, 5, 8), 5),
    };
};

}  // namespace

// A planned booking taken off the balance, a transfer taken off the totals, the series starting
// from the balance for the totals, or the day before the period missing.
TEST(ProgressSeries, BalanceTotalAndDailyTotalsOfTheFixture) {
    SeriesFixture f;
    const CivilDate start = f.today.plusDays(-2);
    const auto value = buildProgressSeries(f.today, f.entries, f.account, start, f.zone, f.now);
    ASSERT_EQ(value.size(), 4u);
    EXPECT_EQ(value.front().date, (CivilDate{2024, 3, 4}));
    EXPECT_EQ(value.back().date, f.today);
    EXPECT_EQ(seriesValues(value), (std::vector<double>{5, 5, 8, 10}));
    EXPECT_EQ(seriesValues(buildProgressSeries(f.today, f.entries, f.account, start, f.zone, f.now,
                                               ProgressSeriesKind::total)),
              (std::vector<double>{10, 15, 18, 20}));
    EXPECT_EQ(seriesValues(buildDailyTotals(f.today, f.entries, ProgressDebtMode::count, start, f.zone)),
              (std::vector<double>{5, 3, 2}));
    EXPECT_EQ(netChangeInRange(f.today, f.entries, f.account, start, f.zone, f.now), 5);

    // A transfer moves the balance and the net change only.
    f.entries.push_back(seriesEntry(ProgressLogReason::transfer, test::utcMs(2024, 3, 6, 9), -4));
    f.account.times = 6;
    EXPECT_EQ(seriesValues(buildProgressSeries(f.today, f.entries, f.account, start, f.zone, f.now)),
              (std::vector<double>{5, 5, 4, 6}));
    EXPECT_EQ(seriesValues(buildProgressSeries(f.today, f.entries, f.account, start, f.zone, f.now,
                                               ProgressSeriesKind::total)),
              (std::vector<double>{10, 15, 18, 20}));
    EXPECT_EQ(seriesValues(buildDailyTotals(f.today, f.entries, ProgressDebtMode::count, start, f.zone)),
              (std::vector<double>{5, 3, 2}));
    EXPECT_EQ(netChangeInRange(f.today, f.entries, f.account, start, f.zone, f.now), 1);
}

// An entry stamped at the next day's midnight put on the wrong side of the boundary: it ends the
// earlier day in the series, sits on its own day in the daily totals, and the net change leaves
// out the one at the range's first instant and keeps the one at its last.
TEST(ProgressSeries, EntriesAtMidnight) {
    SeriesFixture f;
    f.account.times = 0;
    f.entries = {seriesEntry(ProgressLogReason::manualAdjust, test::utcMs(2024, 3, 6), 7)};
    const CivilDate start{2024, 3, 5}, end{2024, 3, 6};
    EXPECT_EQ(seriesValues(buildProgressSeries(end, f.entries, f.account, start, f.zone, f.now)),
              (std::vector<double>{-7, 0, 0}));
    EXPECT_EQ(seriesValues(buildDailyTotals(end, f.entries, ProgressDebtMode::count, start, f.zone)),
              (std::vector<double>{0, 7}));

    const std::vector<TaskPgrLogModel> edges = {
        seriesEntry(ProgressLogReason::manualAdjust, test::utcMs(2024, 3, 5), 100),  // rangeStart
        seriesEntry(ProgressLogReason::manualAdjust, test::utcMs(2024, 3, 7), 1),    // rangeEnd
        seriesEntry(ProgressLogReason::manualAdjust, test::utcMs(2024, 3, 7) + 1, 1000),
    };
    EXPECT_EQ(netChangeInRange(end, edges, f.account, start, f.zone, f.now), 1);
    // Ending today, the range runs to now and not beyond.
    const std::vector<TaskPgrLogModel> late = {
        seriesEntry(ProgressLogReason::manualAdjust, f.now.millisecondsSinceEpoch(), 2),
        seriesEntry(ProgressLogReason::manualAdjust, f.now.millisecondsSinceEpoch() + 1, 30),
    };
    EXPECT_EQ(netChangeInRange(f.today, late, f.account, start, f.zone, f.now), 2);
}

// Day boundaries taken as 24-hour steps from the first midnight, which on a 23-hour or 25-hour day
// put a late-evening entry on the neighbouring day.
TEST(ProgressSeries, DaysOfDstChangesFollowTheCalendar) {
    const ZoneTime berlin = ZoneTime::named("Europe/Berlin");
    struct Case {
        const char* name;
        CivilDate day;
        std::int64_t stamp;  // within the hour that a 24-hour step misplaces
    };
    const Case cases[] = {
        // 00:30 summer time on the day after the 23-hour day.
        {"spring", {2024, 4, 1}, test::utcMs(2024, 3, 31, 22, 30)},
        // 23:30 on the 25-hour day.
        {"autumn", {2024, 10, 27}, test::utcMs(2024, 10, 27, 22, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressDebtModel account = ProgressDebtModel::create("t", ProgressDebtMode::time, true, 1024);
        account.duration = 30min;
        account.durationSum = 1'800'000;
        const std::vector<TaskPgrLogModel> entries = {
            seriesEntry(ProgressLogReason::taskLink, c.stamp, 0, 30min)};
        const DateTime now = DateTime::fromEpochMillis(c.stamp).add(std::chrono::hours(36));
        const CivilDate start = c.day.plusDays(-1), end = c.day.plusDays(1);
        EXPECT_EQ(seriesValues(buildDailyTotals(end, entries, ProgressDebtMode::time, start, berlin)),
                  (std::vector<double>{0, 1'800'000, 0}));
        EXPECT_EQ(seriesValues(buildProgressSeries(end, entries, account, start, berlin, now)),
                  (std::vector<double>{0, 0, 1'800'000, 1'800'000}));
        EXPECT_EQ(netChangeInRange(c.day, entries, account, c.day, berlin, now), 1'800'000);
        EXPECT_EQ(netChangeInRange(end, entries, account, end, berlin, now), 0);
    }
}

// With no zone named, the machine's zone must decide the days, not UTC.
TEST(ProgressSeries, LocalZoneDecidesTheDays) {
    test::setTimeZone("Asia/Shanghai");
    const std::vector<TaskPgrLogModel> entries = {
        seriesEntry(ProgressLogReason::taskLink, test::utcMs(2024, 3, 6, 17), 1)};  // 7 March 01:00 +08
    const auto days = buildDailyTotals(CivilDate{2024, 3, 7}, entries, ProgressDebtMode::count, CivilDate{2024, 3, 6},
                                       ZoneTime::local());
    test::setTimeZone("UTC");
    EXPECT_EQ(seriesValues(days), (std::vector<double>{0, 1}));
}

// Dots on every point of a flat stretch or missing beside a step; a reversed period giving more
// than the one point, any daily total, or a net change.
TEST(ProgressSeries, DotsAndReversedPeriods) {
    SeriesFixture f;
    f.account.times = 4;
    const CivilDate start{2024, 3, 1};
    const auto flat = buildProgressSeries(f.today, {}, f.account, start, f.zone, f.now);
    ASSERT_EQ(flat.size(), 8u);
    for (std::size_t i = 0; i < flat.size(); ++i) EXPECT_EQ(flat[i].showDot, i == 0 || i == 7) << i;

    const std::vector<TaskPgrLogModel> step = {seriesEntry(ProgressLogReason::taskLink, test::utcMs(2024, 3, 4, 10), 3)};
    const auto stepped = buildProgressSeries(f.today, step, f.account, start, f.zone, f.now);
    std::vector<bool> dots;
    for (const auto& p : stepped) dots.push_back(p.showDot);
    // Values 1,1,1,1,4,4,4,4: the step lies between 3 March and 4 March.
    EXPECT_EQ(seriesValues(stepped), (std::vector<double>{1, 1, 1, 1, 4, 4, 4, 4}));
    EXPECT_EQ(dots, (std::vector<bool>{true, false, false, true, true, false, false, true}));

    const auto reversed = buildProgressSeries(start, f.entries, f.account, f.today, f.zone, f.now);
    ASSERT_EQ(reversed.size(), 1u);
    EXPECT_EQ(reversed.front().date, f.today.plusDays(-1));
    EXPECT_TRUE(buildDailyTotals(start, f.entries, ProgressDebtMode::count, f.today, f.zone).empty());
    EXPECT_EQ(netChangeInRange(start, f.entries, f.account, f.today, f.zone, f.now), 0);
}
