// The ticking countdown display on a fake clock: one-second steps, the snap to the wall clock,
// the end at the limit, rebuilds and stops; its text and ring fraction; and what a countdown
// ring shows for each state of the record.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/task_countdown.hpp"
#include "support/day_values.hpp"
#include "support/test_env.hpp"
#include "support/test_values.hpp"
#include "tasks/countdown_time_display.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

struct DisplayProbe {
    int changes = 0;
    int finished = 0;
};

CountdownTimeDisplayFields displayFields(TimerDisplayMode mode, Duration initial, std::optional<Duration> limit,
                                         Duration total) {
    return CountdownTimeDisplayFields{mode, initial, limit, total};
}

std::vector<long long> tickSeconds(test::FakeClockScope& clock, CountdownTimeDisplay& display, int ticks) {
    std::vector<long long> shown;
    for (int i = 0; i < ticks; ++i) {
        clock.clock().advance(1s);
        shown.push_back(std::chrono::duration_cast<std::chrono::seconds>(display.shown()).count());
    }
    return shown;
}

}  // namespace

// Catches a count-down that goes below its limit, stops a tick early or late, keeps its timer
// after the end, or calls onFinished more than once.
TEST(CountdownTimeDisplayTest, CountsDownToTheLimitAndFinishesOnce) {
    test::FakeClockScope clock;
    DisplayProbe probe;
    CountdownTimeDisplay display(displayFields(TimerDisplayMode::countDown, 10s, 0s, 10s), [&] { ++probe.changes; },
                                 [&] { ++probe.finished; });
    EXPECT_EQ(display.text(), "10");
    EXPECT_TRUE(display.ticking());
    EXPECT_EQ(tickSeconds(clock, display, 10), (std::vector<long long>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(probe.finished, 1);
    EXPECT_FALSE(display.ticking());
    EXPECT_EQ(probe.changes, 10);
    clock.clock().advance(5s);
    EXPECT_EQ(probe.finished, 1);
    EXPECT_EQ(display.shown(), 0s);
}

// Catches a display that falls behind after a stall (it would show one second less per tick
// however late the tick came), or one that jumps on a tick that is only a little late.
TEST(CountdownTimeDisplayTest, SnapsToTheWallClockAfterAStall) {
    struct Case {
        const char* name;
        TimerDisplayMode mode;
        Duration initial;
        Duration firstTickAt;  // after the start
        Duration expected;
    };
    const std::vector<Case> cases = {
        {"count-down stalled 5 s", TimerDisplayMode::countDown, 60s, 6s, 54s},
        {"count-down 0.9 s late keeps the step", TimerDisplayMode::countDown, 60s, 1900ms, 59s},
        {"count-down exactly 1.000001 s off snaps", TimerDisplayMode::countDown, 60s, 2000001us, 57999999us},
        {"count-up stalled 5 s", TimerDisplayMode::countUp, 5s, 6s, 11s},
        {"count-up 0.5 s late keeps the step", TimerDisplayMode::countUp, 5s, 1500ms, 6s},
        {"count-down never shows less than zero", TimerDisplayMode::countDown, 3s, 10s, 0s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClockScope clock;
        CountdownTimeDisplay display(displayFields(c.mode, c.initial, std::nullopt, 60s), [] {});
        clock.clock().setNow(clock.clock().now() + c.firstTickAt);
        clock.clock().advance(0s);
        EXPECT_EQ(display.shown(), c.expected);
    }
}

// Catches a count-up that passes its limit or does not report reaching it, and a paused display
// that ticks.
TEST(CountdownTimeDisplayTest, CountUpStopsAtItsLimitAndPausedStandsStill) {
    test::FakeClockScope clock;
    DisplayProbe probe;
    CountdownTimeDisplay up(displayFields(TimerDisplayMode::countUp, 5s, 7s, 7s), [&] { ++probe.changes; },
                            [&] { ++probe.finished; });
    EXPECT_EQ(tickSeconds(clock, up, 4), (std::vector<long long>{6, 7, 7, 7}));
    EXPECT_EQ(probe.finished, 1);
    EXPECT_FALSE(up.ticking());

    CountdownTimeDisplay paused(displayFields(TimerDisplayMode::paused, 90s, 0s, 25min), [&] { ++probe.changes; });
    const int before = probe.changes;
    EXPECT_FALSE(paused.ticking());
    EXPECT_TRUE(paused.dimmed());
    clock.clock().advance(10s);
    EXPECT_EQ(paused.shown(), 90s);
    EXPECT_EQ(probe.changes, before);
}

// Catches a rebuild that keeps the old reference moment (the next tick would snap to a stale
// value) or the old shown value, and a stop that leaves the timer running.
TEST(CountdownTimeDisplayTest, RebuildRestartsAndStopCancels) {
    test::FakeClockScope clock;
    CountdownTimeDisplay display(displayFields(TimerDisplayMode::countDown, 60s, 0s, 60s), [] {});
    clock.clock().advance(3s);
    EXPECT_EQ(display.shown(), 57s);
    display.stop();
    EXPECT_FALSE(display.ticking());
    clock.clock().advance(20s);
    EXPECT_EQ(display.shown(), 57s);
    display.rebuild(displayFields(TimerDisplayMode::countDown, 30s, 0s, 60s));
    EXPECT_TRUE(display.ticking());
    EXPECT_EQ(display.shown(), 30s);
    clock.clock().advance(1s);
    EXPECT_EQ(display.shown(), 29s);
    display.rebuild(displayFields(TimerDisplayMode::paused, 29s, 0s, 60s));
    EXPECT_FALSE(display.ticking());
    EXPECT_EQ(clock.clock().pendingTimers(), 0u);
}

// Catches a wrong switch between the three forms, minutes or hours without two digits, and a
// fraction of a second rounded up.
TEST(CountdownTimeDisplayTest, TimeText) {
    const std::vector<std::pair<Duration, std::string>> cases = {
        {0s, "0"},           {45s, "45"},         {59900ms, "59"},        {60s, "01:00"},
        {245s, "04:05"},     {3599s, "59:59"},    {3600s, "01:00:00"},    {3723s, "01:02:03"},
        {100h, "100:00:00"}, {-5s, "0"},
    };
    for (const auto& [shown, text] : cases) EXPECT_EQ(countdownTimeText(shown), text) << shown.count();
}

// Catches a countdown whose first frame, drawn a moment after it began, already reads a second
// less (a lead-in of 2, 1 instead of 3, 2, 1; a 25-minute countdown opening on 24:59), and a
// count-up or its overtime that counts a second before it has passed.
TEST(CountdownTimeDisplayTest, CountingDownReadsABegunSecondAsWhole) {
    struct Case {
        const char* name;
        CountdownTimeDisplayFields fields;
        const char* text;
    };
    const Case cases[] = {
        {"lead-in a moment after its start", displayFields(TimerDisplayMode::countDown, 2999ms, 0s, 25min), "3"},
        {"countdown a moment after its start", displayFields(TimerDisplayMode::countDown, 25min - 20ms, 0s, 25min),
         "25:00"},
        {"countdown on its last fraction", displayFields(TimerDisplayMode::countDown, 400ms, 0s, 25min), "1"},
        {"countdown at zero", displayFields(TimerDisplayMode::countDown, 0s, 0s, 25min), "0"},
        {"paused countdown", displayFields(TimerDisplayMode::paused, 24min + 59s + 400ms, 0s, 25min), "25:00"},
        {"paused count-up", displayFields(TimerDisplayMode::paused, 2min + 400ms, std::nullopt, 25min), "02:00"},
        {"count-up", displayFields(TimerDisplayMode::countUp, 2999ms, std::nullopt, 2999ms), "2"},
    };
    for (const Case& c : cases) {
        test::FakeClockScope clock;
        CountdownTimeDisplay display(c.fields, [] {});
        EXPECT_EQ(display.text(), c.text) << c.name;
    }

    // The lead-in as the page shows it: three whole seconds, then its end.
    test::FakeClockScope clock;
    int finished = 0;
    std::vector<std::string> texts;
    CountdownTimeDisplay leadIn(displayFields(TimerDisplayMode::countDown, 2990ms, 0s, 25min), [] {},
                                [&] { ++finished; });
    texts.push_back(leadIn.text());
    for (int i = 0; i < 3 && !finished; ++i) {
        clock.clock().advance(1s);
        if (!finished) texts.push_back(leadIn.text());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_EQ(finished, 1);
}

// Catches a ring filled by the remaining share instead of the elapsed one, one drawn for a zero
// scale, and one not full while counting up.
TEST(CountdownTimeDisplayTest, RingFraction) {
    struct Case {
        const char* name;
        CountdownTimeDisplayFields fields;
        Duration shown;
        std::optional<double> fraction;
    };
    const std::vector<Case> cases = {
        {"counting up", displayFields(TimerDisplayMode::countUp, 5s, std::nullopt, 5s), 9s, 1.0},
        {"paused without limit", displayFields(TimerDisplayMode::paused, 2min, std::nullopt, 25min), 2min, 1.0},
        {"paused with 15 of 25 min left", displayFields(TimerDisplayMode::paused, 15min, 0s, 25min), 15min, 0.4},
        {"counting down, a quarter gone", displayFields(TimerDisplayMode::countDown, 40s, 0s, 40s), 30s, 0.25},
        {"counting down, at zero", displayFields(TimerDisplayMode::countDown, 40s, 0s, 40s), 0s, 1.0},
        {"no scale: no ring", displayFields(TimerDisplayMode::countDown, 3s, 0s, 0s), 2s, std::nullopt},
        {"lead-in longer than the target stays empty", displayFields(TimerDisplayMode::countDown, 3s, 0s, 2s), 3s, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fraction = countdownRingFraction(c.fields, c.shown);
        ASSERT_EQ(fraction.has_value(), c.fraction.has_value());
        if (fraction) {
            EXPECT_DOUBLE_EQ(*fraction, *c.fraction);
        }
    }
}

// Catches a ring that counts down while the record counts up (or the reverse), a paused overrun
// that stops at zero, a lead-in shown below zero, and a ring for an unused or ended record.
TEST(CountdownTimeDisplayTest, RingFieldsFollowTheCountdownsState) {
    test::FakeClockScope clock;
    const std::int64_t nowMs = test::kFakeStartMs;
    const auto countdown = [&](CountdownState state, Duration passed, std::optional<std::int64_t> startedMsAgo,
                               bool initPositive) {
        TaskCountdown::Options o;
        o.state = state;
        o.passed = passed;
        if (startedMsAgo) o.startTime = nowMs - *startedMsAgo;
        return TaskCountdown(test::uuidOf(1), 25min, "n", "d", initPositive, o);
    };
    struct Case {
        const char* name;
        TaskCountdown countdown;
        std::optional<CountdownTimeDisplayFields> fields;
    };
    TaskCountdown lead = countdown(CountdownState::preparation, 0s, std::nullopt, false);
    lead.preparationElapsed = 1200ms;
    TaskCountdown leadRunOut = countdown(CountdownState::preparation, 0s, 2000, false);
    leadRunOut.preparationElapsed = 1200ms;
    const std::vector<Case> cases = {
        {"lead-in paused at 1.2 s", lead, displayFields(TimerDisplayMode::countDown, 1800ms, 0s, 25min)},
        {"lead-in run out", leadRunOut, displayFields(TimerDisplayMode::countDown, 0s, 0s, 25min)},
        {"counting down", countdown(CountdownState::inProgress, 5min, 60'000, false),
         displayFields(TimerDisplayMode::countDown, 19min, 0s, 25min)},
        {"paused with time left", countdown(CountdownState::paused, 10min, std::nullopt, false),
         displayFields(TimerDisplayMode::paused, 15min, 0s, 25min)},
        {"paused past the target", countdown(CountdownState::paused, 27min, std::nullopt, false),
         displayFields(TimerDisplayMode::paused, 2min, std::nullopt, 25min)},
        {"stopwatch", countdown(CountdownState::positiveTiming, 5min, 120'000, true),
         displayFields(TimerDisplayMode::countUp, 7min, std::nullopt, 7min)},
        {"past the target, counting on", countdown(CountdownState::positiveTiming, 25min, 120'000, false),
         displayFields(TimerDisplayMode::countUp, 2min, std::nullopt, 2min)},
        {"unused", countdown(CountdownState::unused, 0s, std::nullopt, false), std::nullopt},
        {"ended", countdown(CountdownState::ended, 0s, std::nullopt, false), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(countdownRingFields(c.countdown), c.fields);
    }
}
