// The amounts of the progress screens: values per mode, their texts, the balance status, today's
// sum and summary, the start of the local day, and the two loaders over a real database file.
#include <gtest/gtest.h>

#include <set>

#include "change_log_fixture.hpp"
#include "database/task_dao.hpp"
#include "model/task_date_time.hpp"
#include "model/task_model.hpp"
#include "model/enum_info.hpp"
#include "model/zone_time.hpp"
#include "progress/progress_amount.hpp"
#include "progress/progress_log_text.hpp"
#include "support/test_times.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

ProgressDebtModel amountsAccount(ProgressDebtMode mode, ProgressDebtDirection direction = ProgressDebtDirection::reverse) {
    ProgressDebtModel a = ProgressDebtModel::create("a", mode, true, 1024);
    a.direction = direction;
    return a;
}

TaskPgrLogModel amountsEntry(ProgressLogReason reason, std::int64_t createdAt, std::int64_t times = 0,
                             Duration duration = 0s, std::optional<std::int64_t> i = std::nullopt,
                             std::optional<double> f = std::nullopt) {
    TaskPgrLogModel e;
    e.reason = reason;
    e.createdAt = createdAt;
    e.delta4times = times;
    e.delta4duration = duration;
    e.delta4int = i;
    e.delta4float = f;
    return e;
}

}  // namespace

// A sign written twice ("--1h30m"), a lost unit, a real written with more decimals, a zero with a
// sign, or a value rounded toward zero instead of half away from it.
TEST(ProgressAmountTexts, SignedAndPlainTextsPerMode) {
    const std::optional<std::string> km = "km";
    struct Case {
        ProgressAmount amount;
        ProgressDebtMode mode;
        std::optional<std::string> unit;
        std::string plain, signedText;
    };
    const Case cases[] = {
        {{.duration = -90min}, ProgressDebtMode::time, {}, "-1h30m", "-1h30m"},
        {{.duration = 45min}, ProgressDebtMode::time, {}, "45min", "+45min"},
        {{}, ProgressDebtMode::time, {}, "0s", "0s"},
        {{.duration = 1h + 5min + 3s}, ProgressDebtMode::time, {}, "1h5m3s", "+1h5m3s"},
        // The time value counts whole milliseconds: half a millisecond is nothing.
        {{.duration = -500us}, ProgressDebtMode::time, {}, "0s", "0s"},
        {{.floatValue = 2.26}, ProgressDebtMode::customFloat, km, "2.3km", "+2.3km"},
        {{.floatValue = -2.26}, ProgressDebtMode::customFloat, km, "-2.3km", "-2.3km"},
        {{}, ProgressDebtMode::customFloat, km, "0.0km", "0.0km"},
        {{.intValue = 12}, ProgressDebtMode::customInt, km, "12km", "+12km"},
        {{.intValue = -7}, ProgressDebtMode::customInt, {}, "-7", "-7"},
        {{}, ProgressDebtMode::customInt, km, "0km", "0km"},
        {{.times = 3}, ProgressDebtMode::count, km, "3", "+3"},
        {{.times = -5}, ProgressDebtMode::count, {}, "-5", "-5"},
        // Only the mode's own part is read.
        {{.duration = 1h, .times = 0, .intValue = 4}, ProgressDebtMode::count, {}, "0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(formatProgressAmount(c.amount, c.mode, c.unit), c.plain);
        EXPECT_EQ(formatSignedProgressAmount(c.amount, c.mode, c.unit), c.signedText);
    }
    EXPECT_EQ(formatProgressValue(ProgressDebtMode::count, std::nullopt, 2.5), "3");
    EXPECT_EQ(formatProgressValue(ProgressDebtMode::count, std::nullopt, -2.5), "-3");
    EXPECT_EQ(formatProgressValue(ProgressDebtMode::customFloat, km, -0.04), "0.0km");
    EXPECT_EQ(formatProgressValue(ProgressDebtMode::time, std::nullopt, 5'400'000.4), "1h30m");
}

// fromValue filling the wrong part, truncating instead of rounding, or valueIn reading the time in
// microseconds; sums and differences that drop a part.
TEST(ProgressAmountValues, FromValueValueInAndArithmetic) {
    struct Case {
        ProgressDebtMode mode;
        double x;
        ProgressAmount expected;
        double back;
    };
    const Case cases[] = {
        {ProgressDebtMode::count, 2.5, {.times = 3}, 3},
        {ProgressDebtMode::count, -2.5, {.times = -3}, -3},
        {ProgressDebtMode::time, 1500.6, {.duration = 1501ms}, 1501},
        {ProgressDebtMode::customInt, -0.4, {}, 0},
        {ProgressDebtMode::customFloat, 2.25, {.floatValue = 2.25}, 2.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        const auto amount = ProgressAmount::fromValue(c.mode, c.x);
        EXPECT_EQ(amount, c.expected);
        EXPECT_EQ(amount.valueIn(c.mode), c.back);
    }
    // A value far outside the 64-bit range sticks to the end instead of wrapping to the other sign.
    EXPECT_GT(ProgressAmount::fromValue(ProgressDebtMode::count, 1e30).times, 0);
    EXPECT_LT(ProgressAmount::fromValue(ProgressDebtMode::time, -1e30).duration.count(), 0);

    const ProgressAmount a{.duration = 90s, .times = 2, .intValue = 5, .floatValue = 1.5};
    const ProgressAmount b{.duration = 30s, .times = 3, .intValue = -1, .floatValue = 0.25};
    EXPECT_EQ(a + b, (ProgressAmount{120s, 5, 4, 1.75}));
    EXPECT_EQ(a - b, (ProgressAmount{60s, -1, 6, 1.25}));
    EXPECT_EQ(ProgressAmount::fromValue(ProgressDebtMode::time, -1999).valueIn(ProgressDebtMode::time), -1999);
    EXPECT_EQ((ProgressAmount{.duration = -1999us}).valueIn(ProgressDebtMode::time), -1);
}

// The status words swapped between the two directions, zero judged negative, absent custom
// amounts read as anything but 0, or the "-" kept in the absolute text.
TEST(ProgressAccountStatus, DirectionAndSignDecideTheStatus) {
    struct Case {
        ProgressDebtMode mode;
        ProgressDebtDirection direction;
        std::int64_t times;
        Duration duration;
        std::optional<double> real;
        bool negative, attention;
        std::string label, balance, absBalance;
    };
    using enum ProgressDebtMode;
    const auto fwd = ProgressDebtDirection::forward, rev = ProgressDebtDirection::reverse;
    const Case cases[] = {
        {count, fwd, 0, 0s, {}, false, true, "Over Budget", "0", "0"},
        {count, fwd, -5, 0s, {}, true, false, "Saved", "-5", "5"},
        {count, rev, -5, 0s, {}, true, true, "Behind", "-5", "5"},
        {count, rev, 5, 0s, {}, false, false, "Ahead", "5", "5"},
        {count, rev, 0, 0s, {}, false, false, "Ahead", "0", "0"},
        {time, rev, 0, -500us, {}, false, false, "Ahead", "0s", "0s"},
        {time, rev, 0, -150min, {}, true, true, "Behind", "-2h30m", "2h30m"},
        {customFloat, rev, 0, 0s, {}, false, false, "Ahead", "0.0", "0.0"},
        {customFloat, fwd, 0, 0s, -0.25, true, false, "Saved", "-0.2", "0.2"},
        {customInt, fwd, 0, 0s, {}, false, true, "Over Budget", "0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label + " " + c.balance);
        ProgressDebtModel a = amountsAccount(c.mode, c.direction);
        a.times = c.times;
        a.duration = c.duration;
        a.floatValue = c.real;
        a.unit = "km";  // never part of the balance text
        EXPECT_EQ(isNegativeBalance(a), c.negative);
        EXPECT_EQ(needsAttention(a), c.attention);
        EXPECT_EQ(progressStatusLabel(a.direction, isNegativeBalance(a)), c.label);
        EXPECT_EQ(balanceText(a), c.balance);
        EXPECT_EQ(absBalanceText(a), c.absBalance);
    }
}

// Planned bookings counted as today's change, the boundary entry dropped or the one before it
// counted, or an absent real delta making the sum NaN; the initial amount not balance - change.
TEST(ProgressDaySummaryTest, TodaysChangeAndInitialAmount) {
    const std::int64_t dayStart = test::utcMs(2024, 3, 7);
    ProgressDebtModel account = amountsAccount(ProgressDebtMode::count);
    account.times = 10;
    account.floatValue = 1.0;

    const auto empty = ProgressDaySummary::of({}, ProgressDebtMode::count, account, dayStart);
    EXPECT_EQ(empty.change, ProgressAmount{});
    EXPECT_EQ(empty.initial, ProgressAmount::ofAccount(account));

    const std::vector<TaskPgrLogModel> entries = {
        amountsEntry(ProgressLogReason::taskLink, dayStart + 3'600'000, 2),
        amountsEntry(ProgressLogReason::planned, dayStart + 60'000, 5),
        amountsEntry(ProgressLogReason::manualAdjust, dayStart, 1, 0s, 4),
        amountsEntry(ProgressLogReason::manualAdjust, dayStart - 1, 100),
    };
    const auto change = sumProgressLogsSince(entries, dayStart);
    EXPECT_EQ(change, (ProgressAmount{.duration = 0s, .times = 3, .intValue = 4, .floatValue = 0.0}));
    const auto summary = ProgressDaySummary::of(entries, ProgressDebtMode::count, account, dayStart);
    EXPECT_EQ(summary.mode, ProgressDebtMode::count);
    EXPECT_EQ(summary.change, change);
    EXPECT_EQ(summary.initial, (ProgressAmount{.duration = 0s, .times = 7, .intValue = -4, .floatValue = 1.0}));
}

// The day start computed as UTC midnight minus the moment's offset, which lands in the previous
// day when that day's midnight had another offset or did not exist at all.
TEST(ProgressDayStart, StartsAtTheZonesRealLocalMidnight) {
    struct Case {
        const char* zone;
        DateTime moment;
        std::int64_t expected;
    };
    const Case cases[] = {
        // 00:30 at UTC+08:00 is 16:30Z of the day before; the day began at 16:00Z.
        {"Asia/Shanghai", DateTime::utc(2024, 3, 6, 16, 30), test::utcMs(2024, 3, 6, 16)},
        {"UTC", DateTime::utc(2024, 3, 7, 23, 59, 59), test::utcMs(2024, 3, 7)},
        // Santiago skips 00:00-01:00 on 8 September 2024 (-04 to -03): the day starts at 01:00
        // local, 04:00Z, although noon that day is at -03.
        {"America/Santiago", DateTime::utc(2024, 9, 8, 15), test::utcMs(2024, 9, 8, 4)},
        // Berlin's spring day began at +01 and the afternoon is at +02.
        {"Europe/Berlin", DateTime::utc(2024, 3, 31, 14), test::utcMs(2024, 3, 30, 23)},
        // New York's autumn day began at -04; the evening is at -05.
        {"America/New_York", DateTime::utc(2024, 11, 4, 2), test::utcMs(2024, 11, 3, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        EXPECT_EQ(startOfLocalDayMs(c.moment, ZoneTime::named(c.zone)), c.expected);
    }
}

// The log line written in another zone than the charts, a missing sign or unit, a year of fewer
// than four digits, or a reason without its own label and icon.
TEST(ProgressLogText, EntryTextsLabelsAndIcons) {
    const auto at = test::utcMs(2024, 3, 7, 13, 5, 9) + 999;
    EXPECT_EQ(formatProgressLogEntry(amountsEntry(ProgressLogReason::taskLink, at, 0, 90min), ProgressDebtMode::time,
                                     std::nullopt, "Asia/Shanghai"),
              "Task Linked: +1h30m (2024-03-07 21:05:09)");
    EXPECT_EQ(formatProgressLogEntry(amountsEntry(ProgressLogReason::manualAdjust, test::utcMs(2024, 3, 7, 8), 0, 0s,
                                                  std::nullopt, -2.5),
                                     ProgressDebtMode::customFloat, std::string("km"), "UTC"),
              "Manual Adjust: -2.5km (2024-03-07 08:00:00)");
    EXPECT_EQ(formatProgressLogEntry(amountsEntry(ProgressLogReason::planned, test::utcMs(812, 1, 2, 3, 4, 5), 0, 30min),
                                     ProgressDebtMode::time, std::nullopt, "UTC"),
              "Planned: +30min (0812-01-02 03:04:05)");
    EXPECT_EQ(formatProgressLogEntry(amountsEntry(ProgressLogReason::transfer, at), ProgressDebtMode::count,
                                     std::nullopt, "UTC"),
              "Balance Transfer: 0 (2024-03-07 13:05:09)");

    std::set<std::string> labels, icons;
    for (auto reason : enumValues<ProgressLogReason>()) {
        labels.insert(progressLogReasonLabel(reason));
        const auto icon = progressLogReasonIcon(reason);
        EXPECT_TRUE(icon.ends_with("-symbolic")) << icon;
        icons.insert(icon);
    }
    EXPECT_EQ(labels.size(), enumValues<ProgressLogReason>().size());
    EXPECT_EQ(icons.size(), enumValues<ProgressLogReason>().size());
}

// The loader reading logs of an unknown account, taking the newest entry for the history's first
// day, ignoring an older task, or missing entries of the other mode's figures.
TEST(ProgressLoaders, ChangeLogDataAndRecentChanges) {
    const std::unique_ptr<AppDatabase> owned = AppDatabase::forPath(test::freshDir("amounts-loaders") / "kestrova.db");
    AppDatabase& db = *owned;
    auto book = [&](const Uuid& id, ProgressLogReason reason, ProgressDelta delta, std::int64_t at) {
        test::bookProgressAt(db, id, reason, delta, at);
    };

    EXPECT_FALSE(runUntilComplete(loadChangeLogData(db, Uuid::generate(), "UTC")).account.has_value());

    const Uuid bare = test::addProgressAccountRow(db, amountsAccount(ProgressDebtMode::count));
    const auto bareData = runUntilComplete(loadChangeLogData(db, bare, "UTC"));
    ASSERT_TRUE(bareData.account.has_value());
    EXPECT_TRUE(bareData.entries.empty());
    EXPECT_FALSE(bareData.earliestDate.has_value());

    const Uuid id = test::addProgressAccountRow(db, amountsAccount(ProgressDebtMode::count));
    book(id, ProgressLogReason::manualAdjust, {.timesDelta = 4}, test::utcMs(2024, 3, 1, 20));
    book(id, ProgressLogReason::taskLink, {.durationDelta = 10min}, test::utcMs(2024, 3, 3, 9));
    book(id, ProgressLogReason::taskLink, {.timesDelta = 1}, test::utcMs(2024, 3, 4, 9));
    book(id, ProgressLogReason::manualAdjust, {.timesDelta = 2}, test::utcMs(2024, 3, 5, 9));
    book(id, ProgressLogReason::taskLink, {.timesDelta = 3}, test::utcMs(2024, 3, 6, 9));
    book(id, ProgressLogReason::taskLink, {.timesDelta = 5}, test::utcMs(2024, 3, 7, 1));

    const auto data = runUntilComplete(loadChangeLogData(db, id, "UTC"));
    ASSERT_EQ(data.entries.size(), 5u);  // the time-only entry does not matter for a count account
    EXPECT_EQ(data.entries.front().delta4times, 5);
    EXPECT_EQ(data.earliestDate, (CivilDate{2024, 3, 1}));
    // 20:00Z on 1 March is already 2 March in Shanghai.
    EXPECT_EQ(runUntilComplete(loadChangeLogData(db, id, "Asia/Shanghai")).earliestDate, (CivilDate{2024, 3, 2}));

    const ProgressDebtModel stored = runUntilComplete(db.progressDao().getProgress(id)).value();
    test::FakeClockScope clock(WallTime(std::chrono::milliseconds(test::utcMs(2024, 3, 7, 12))));
    const auto recent = runUntilComplete(loadRecentChanges(db, stored, ProgressDebtMode::count, "UTC"));
    ASSERT_EQ(recent.entries.size(), 4u);  // today's one, then the three before it
    EXPECT_EQ(recent.entries.front().delta4times, 5);
    EXPECT_EQ(recent.summary.change.times, 5);
    EXPECT_EQ(recent.summary.initial.times, 10);
    EXPECT_EQ(recent.data.entries.size(), 5u);

    TaskCreation older;
    older.content = "older";
    runUntilComplete(db.taskDao().insertTask(TaskModel::create(wallDate(CivilDate{2024, 2, 20}), older)));
    EXPECT_EQ(runUntilComplete(loadChangeLogData(db, id, "UTC")).earliestDate, (CivilDate{2024, 2, 20}));
}
