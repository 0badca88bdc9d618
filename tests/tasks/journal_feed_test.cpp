// The journal's feed on a real database file: its rows and anchor index before and after the
// older days load, a failed or late older load, calendar steps across a DST change, and the day
// texts with their pause after a failure.
#include <gtest/gtest.h>

#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "model/task_date_time.hpp"
#include "platform/async.hpp"
#include "platform/errors.hpp"
#include "platform/event_loop.hpp"
#include "support/test_times.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "tasks/journal_feed.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

constexpr const char* kFeedZone = "Europe/Berlin";
const CivilDate kFeedToday{2026, 3, 10};

using JK = JournalEntryKind;

JournalEntry journalRow(JK kind, CivilDate date, std::optional<CivilDate> end = std::nullopt) { return {kind, date, end}; }

CivilDate feedDay(std::int64_t n) { return kFeedToday.plusDays(n); }

std::string describeJournalRows(const std::vector<JournalEntry>& rows) {
    std::string out;
    for (const auto& r : rows) {
        out += "(" + std::string(enumName(r.kind)) + " " + formatDate(r.date);
        if (r.endDate) out += ".." + formatDate(*r.endDate);
        out += ") ";
    }
    return out;
}

class JournalFeedTest : public ::testing::Test {
protected:
    JournalFeedTest() { settings.timezone = kFeedZone; }

    void addTask(CivilDate day, const std::string& content, bool deleted = false) {
        TaskModel t = TaskModel::create(wallDate(day), {.content = content});
        t.deleted = deleted;
        runUntilComplete(db->taskDao().insertTask(t));
    }

    // The database's sources, with the read of the older days held until `releasePast` and
    // failing when `failPast` is set.
    JournalSources gatedSources() {
        JournalSources s = JournalSources::of(*db, settings);
        JournalSources real = s;
        s.taskDates = [this, real](CivilDate from, std::optional<CivilDate> to) {
            return gatedTaskDates(this, real, from, to);
        };
        return s;
    }
    static Task<std::set<CivilDate>> gatedTaskDates(JournalFeedTest* self, JournalSources real, CivilDate from,
                                                    std::optional<CivilDate> to) {
        if (to) {
            co_await self->pastGate.future();
            ++self->pastReads;
            if (self->failPast) throw StateError("the disk is gone");
        }
        co_return co_await real.taskDates(from, to);
    }
    void releasePast() { pastGate.complete(); }

    std::shared_ptr<JournalFeed> create(CivilDate anchor, JournalSources sources) {
        auto feed = runUntilComplete(JournalFeed::create(std::move(sources), settings, SearchModel{}, anchor));
        feed->addListener([this](const JournalFeedChange& c) { changes.push_back(c); });
        return feed;
    }
    std::shared_ptr<JournalFeed> createLoaded(CivilDate anchor) {
        auto feed = create(anchor, JournalSources::of(*db, settings));
        EXPECT_TRUE(test::spinUntil([&] { return feed->olderLoaded(); }));
        return feed;
    }

    test::FakeClockScope clock{WallTime(std::chrono::seconds(1773133200))};  // 2026-03-10 10:00 in Berlin
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::freshDir("journal-feed") / "kestrova.db");
    SettingsModel settings;
    Completer<void> pastGate;
    bool failPast = false;
    int pastReads = 0;
    std::vector<JournalFeedChange> changes;
};

}  // namespace

// The rows from today on, for the days that hold tasks: wrong folding of empty runs, a missing
// today row or closing row, or a terminal on the wrong day.
TEST_F(JournalFeedTest, RowsFromTodayOn) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> taskDays;  // from today
        std::vector<JournalEntry> rows;
    };
    const std::vector<Case> cases = {
        {"no tasks", {}, {journalRow(JK::emptyDay, feedDay(0)), journalRow(JK::terminal, feedDay(1))}},
        {"today and in 3 days",
         {0, 3},
         {journalRow(JK::task, feedDay(0)), journalRow(JK::emptyRange, feedDay(1), feedDay(2)), journalRow(JK::task, feedDay(3)),
          journalRow(JK::terminal, feedDay(4))}},
        {"every day to today + 2",
         {0, 1, 2},
         {journalRow(JK::task, feedDay(0)), journalRow(JK::task, feedDay(1)), journalRow(JK::task, feedDay(2)),
          journalRow(JK::terminal, feedDay(3))}},
        {"a single empty day before a task day",
         {2},
         {journalRow(JK::emptyDay, feedDay(0)), journalRow(JK::emptyRange, feedDay(1), feedDay(1)), journalRow(JK::task, feedDay(2)),
          journalRow(JK::terminal, feedDay(3))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db = AppDatabase::forPath(test::freshDir("journal-rows") / "kestrova.db");
        for (std::int64_t d : c.taskDays) addTask(feedDay(d), "task " + std::to_string(d));
        // A deleted task makes no day.
        addTask(feedDay(5), "gone", true);
        const auto feed = createLoaded(kFeedToday);
        EXPECT_EQ(feed->today(), kFeedToday);
        EXPECT_EQ(feed->entries(), c.rows) << describeJournalRows(feed->entries());
        EXPECT_EQ(feed->anchorIndex(), 0);
        EXPECT_EQ(feed->rangeStart(), kFeedToday);
    }
}

// Before the older days load the first row is today, so an anchor 5 days back is 5 rows before
// it; once they load the rows start at the earliest task and the anchor finds its row (inside an
// empty range too). A feed that shows today only, or an index off by one, fails here.
TEST_F(JournalFeedTest, AnchorInThePastBeforeAndAfterTheOlderDaysLoad) {
    addTask(feedDay(-10), "long ago");
    addTask(feedDay(-2), "recently");
    addTask(feedDay(0), "today");
    const auto feed = create(feedDay(-5), gatedSources());
    ASSERT_TRUE(feed->ready());
    EXPECT_FALSE(feed->olderLoaded());
    EXPECT_EQ(feed->entries(), (std::vector<JournalEntry>{journalRow(JK::task, feedDay(0)), journalRow(JK::terminal, feedDay(1))}));
    EXPECT_EQ(feed->anchorIndex(), -5);
    EXPECT_EQ(feed->dayBeforeRange(), feedDay(-1));

    releasePast();
    ASSERT_TRUE(test::spinUntil([&] { return feed->olderLoaded(); }));
    const std::vector<JournalEntry> rows = {journalRow(JK::task, feedDay(-10)),
                                            journalRow(JK::emptyRange, feedDay(-9), feedDay(-3)),
                                            journalRow(JK::task, feedDay(-2)),
                                            journalRow(JK::emptyRange, feedDay(-1), feedDay(-1)),
                                            journalRow(JK::task, feedDay(0)),
                                            journalRow(JK::terminal, feedDay(1))};
    EXPECT_EQ(feed->entries(), rows) << describeJournalRows(feed->entries());
    EXPECT_EQ(feed->anchorIndex(), 1);  // -5 lies in the range -9 .. -3
    EXPECT_EQ(feed->rangeStart(), feedDay(-10));
    EXPECT_EQ(feed->dayBeforeRange(), feedDay(-11));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].what, JournalFeedChange::What::entries);

    struct Case {
        std::int64_t day;
        std::int64_t index;
    };
    for (const Case c : {Case{-12, -2}, Case{-10, 0}, Case{-3, 1}, Case{-2, 2}, Case{0, 4}, Case{1, 5}, Case{40, 5}})
        EXPECT_EQ(feed->indexOfDate(feedDay(c.day)), c.index) << c.day;
}

// A failing read of the older days keeps the first rows, leaves olderLoaded false and tells
// nobody; a feed disposed before a late older load finishes updates but tells nobody either.
TEST_F(JournalFeedTest, FailedAndLateOlderLoads) {
    addTask(feedDay(-3), "earlier");
    addTask(feedDay(1), "tomorrow");
    failPast = true;
    auto feed = create(kFeedToday, gatedSources());
    const auto firstRows = feed->entries();
    releasePast();
    ASSERT_TRUE(test::spinUntil([&] { return pastReads == 1; }));
    EventLoop::instance().runUntilIdle();
    EXPECT_FALSE(feed->olderLoaded());
    EXPECT_EQ(feed->entries(), firstRows);
    EXPECT_TRUE(changes.empty());

    pastGate = Completer<void>();
    failPast = false;
    changes.clear();
    feed = create(kFeedToday, gatedSources());
    feed->dispose();
    releasePast();
    ASSERT_TRUE(test::spinUntil([&] { return feed->olderLoaded(); }));
    EXPECT_EQ(feed->entries().front(), journalRow(JK::task, feedDay(-3)));
    EXPECT_TRUE(changes.empty());
}

// A feed with no task before today loads its older days at once, before create returns.
TEST_F(JournalFeedTest, NothingOlderFinishesAtOnce) {
    addTask(kFeedToday, "today");
    const auto feed = runUntilComplete(JournalFeed::create(*db, settings, SearchModel{}, kFeedToday));
    EXPECT_TRUE(feed->olderLoaded());
    EXPECT_EQ(feed->anchorIndex(), 0);
}

// Rows step calendar days in the settings' zone: around the spring and autumn changes in Berlin
// (days of 23 and 25 hours) every date is its own row, and an absolute task just after midnight
// is on its own date, not the one before.
TEST_F(JournalFeedTest, RowsStepCalendarDaysAcrossDaylightSavingChanges) {
    struct Case {
        std::int64_t nowSeconds;  // 12:00 in Berlin on the first day
        CivilDate today;
        CivilDate changeDay;
    };
    for (const Case c : {Case{1774609200, {2026, 3, 27}, {2026, 3, 29}}, Case{1761300000, {2025, 10, 24}, {2025, 10, 26}}}) {
        SCOPED_TRACE(formatDate(c.changeDay));
        clock.clock().setNow(WallTime(std::chrono::seconds(c.nowSeconds)));
        db = AppDatabase::forPath(test::freshDir("journal-dst") / "kestrova.db");
        const CivilDate after = c.changeDay.nextDay();
        runUntilComplete(db->taskDao().insertTask(TaskModel::create(
            wallDate(after), {.startTime = test::clockAt(0, 30), .content = "just after midnight", .timezone = kFeedZone})));
        runUntilComplete(db->taskDao().insertTask(TaskModel::create(
            wallDate(c.changeDay), {.startTime = test::clockAt(23, 30), .content = "late", .timezone = kFeedZone})));
        const auto feed = createLoaded(c.today);
        EXPECT_EQ(feed->today(), c.today);
        const std::vector<JournalEntry> rows = {journalRow(JK::emptyDay, c.today),
                                                journalRow(JK::emptyRange, c.today.nextDay(), c.today.nextDay()),
                                                journalRow(JK::task, c.changeDay), journalRow(JK::task, after),
                                                journalRow(JK::terminal, after.nextDay())};
        EXPECT_EQ(feed->entries(), rows) << describeJournalRows(feed->entries());
    }
}

// Day texts: a requested day is loading until its text comes, a day whose entries the filter
// leaves out gets "", and a failing day is not asked for again until its pause is over (the
// listeners are told then, so a row in view asks again); a later success clears the failure.
TEST_F(JournalFeedTest, DayTextsLoadOnceAndFailuresWaitBeforeTheNextAttempt) {
    addTask(kFeedToday, "Water the plants");
    addTask(feedDay(1), "Call the bank");
    JournalSources sources = JournalSources::of(*db, settings);
    int failuresLeft = 2;
    int calls = 0;
    JournalSources real = sources;
    // Every read answers on a later turn, as the database's do when the connection is busy.
    sources.dayTexts = [&, real](CivilDate from, CivilDate to, SearchModel filter) {
        ++calls;
        const bool fail = from == feedDay(1) && failuresLeft > 0;
        if (fail) --failuresLeft;
        return [](JournalSources r, CivilDate f, CivilDate t, SearchModel m,
                  bool failing) -> Task<std::map<CivilDate, std::string>> {
            co_await nextTurn();
            if (failing) throw StateError("the disk is busy");
            co_return co_await r.dayTexts(f, t, m);
        }(real, from, to, filter, fail);
    };
    const auto feed = create(kFeedToday, sources);
    ASSERT_TRUE(test::spinUntil([&] { return feed->olderLoaded(); }));
    const JournalEntry today = feed->entries()[0];
    const JournalEntry tomorrow = feed->entries()[1];
    ASSERT_EQ(today.kind, JK::task);
    ASSERT_EQ(tomorrow.kind, JK::task);

    EXPECT_TRUE(feed->needsDayText(today));
    feed->requestDayText(today.date);
    EXPECT_TRUE(feed->dayTextLoading(today.date));
    EXPECT_FALSE(feed->needsDayText(today));
    feed->requestDayText(today.date);  // already loading: no second read
    ASSERT_TRUE(test::spinUntil([&] { return feed->dayText(today.date).has_value(); }));
    EXPECT_EQ(*feed->dayText(today.date), "Water the plants, ");
    EXPECT_FALSE(feed->dayTextLoading(today.date));
    EXPECT_FALSE(feed->needsDayText(today));
    feed->requestDayText(today.date);  // loaded: no second read either
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(calls, 1);

    feed->requestDayText(tomorrow.date);
    ASSERT_TRUE(test::spinUntil([&] { return !feed->dayTextLoading(tomorrow.date); }));
    EXPECT_FALSE(feed->dayText(tomorrow.date));
    EXPECT_EQ(feed->dayTextError(tomorrow.date), "the disk is busy");
    EXPECT_FALSE(feed->needsDayText(tomorrow));  // waiting, so a redraw does not ask again
    changes.clear();
    clock.clock().advance(JournalFeed::dayTextRetryDelay(1) - 1ms);
    EXPECT_FALSE(feed->needsDayText(tomorrow));
    EXPECT_TRUE(changes.empty());
    clock.clock().advance(1ms);
    EXPECT_TRUE(feed->needsDayText(tomorrow));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].day, tomorrow.date);

    feed->requestDayText(tomorrow.date);
    ASSERT_TRUE(test::spinUntil([&] { return !feed->dayTextLoading(tomorrow.date); }));
    clock.clock().advance(JournalFeed::dayTextRetryDelay(1));
    EXPECT_FALSE(feed->needsDayText(tomorrow));  // the second pause is longer
    clock.clock().advance(JournalFeed::dayTextRetryDelay(2) - JournalFeed::dayTextRetryDelay(1));
    ASSERT_TRUE(feed->needsDayText(tomorrow));
    feed->requestDayText(tomorrow.date);
    ASSERT_TRUE(test::spinUntil([&] { return feed->dayText(tomorrow.date).has_value(); }));
    EXPECT_EQ(*feed->dayText(tomorrow.date), "Call the bank, ");
    EXPECT_FALSE(feed->dayTextError(tomorrow.date));
    EXPECT_EQ(calls, 4);

    // Rows that are not task days never ask.
    EXPECT_FALSE(feed->needsDayText(journalRow(JK::emptyRange, feedDay(2), feedDay(3))));
    EXPECT_FALSE(feed->needsDayText(journalRow(JK::terminal, feedDay(2))));
}

// The pause doubles from one second and stops growing at a minute.
TEST(JournalFeedRetry, PauseDoublesUpToAMinute) {
    const std::vector<std::pair<int, Duration>> cases = {{1, 1s}, {2, 2s}, {3, 4s}, {6, 32s}, {7, 60s}, {50, 60s}};
    for (const auto& [failures, pause] : cases) EXPECT_EQ(JournalFeed::dayTextRetryDelay(failures), pause) << failures;
}
