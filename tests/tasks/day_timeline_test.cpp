// The day timeline: overlaps, crossings, free time and the current time of a day's entries; the
// message of a day list that failed; and what the rail paints from a style.
#include "tasks/day_timeline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "app/theme/color_scheme.hpp"
#include "model/task_date_time.hpp"
#include "platform/http_error.hpp"
#include "platform/texts.hpp"
#include "support/day_values.hpp"
#include "tasks/timeline_rail.hpp"

using namespace ksv;
using ksv::test::uuidOf;

namespace {

// One fixed day keeps the expected ratios independent of the date on which the tests run. The case
// about different calendar days passes its own date, the day after this one.
constexpr CivilDate kTimelineDay{2026, 3, 10};

// The day comes last so that most calls can give just a time. The fifth argument counts
// microseconds: 500 puts the current time halfway through an entry that lasts 1 ms, which gives
// the ratio 0.5.
DateTime timelineAt(int h, int m, int s = 0, int us = 0, CivilDate day = kTimelineDay) {
    return wallDateTime({day, h, m, s, us});
}

// Each field has a default, so a case names just what matters to it. An empty start is an entry
// without a time of its own, and empty minutes is one without a duration. Neither is the same as
// zero.
struct TimelineEntryValues {
    std::optional<DateTime> start{};
    std::optional<int> minutes{};
    bool done = false;
};

// The id goes into the content and the uuid as well as the wrapper, so entries of one list stay
// distinct and can be recognised in a failure message.
TaskWrapper timelineEntry(int id, TimelineEntryValues given) {
    TaskModel t =
        test::dayTask({.content = "entry " + std::to_string(id), .start = given.start, .minutesTaken = given.minutes});
    t.uuid = uuidOf(id);
    t.done = given.done;
    return TaskWrapper::task(id, t);
}

// The list order is kept and not sorted by time. Cases depend on that: a crossing arises just
// because a later time is listed before an earlier one.
std::vector<TaskWrapper> timelineEntries(std::vector<TimelineEntryValues> values) {
    std::vector<TaskWrapper> out;
    // Ids start at 1 while expectStyles counts from 0, so a failure traced as "entry 0" concerns
    // the task whose content is "entry 1".
    for (std::size_t i = 0; i < values.size(); ++i) out.push_back(timelineEntry(static_cast<int>(i + 1), values[i]));
    return out;
}

// Leaving out the last argument expects no current-time mark on the entry. That differs from 0.0,
// which expects a mark at its very start.
TaskTimelineStyle timelineStyle(double top, double bottom, TimelineConflict conflict, std::optional<double> now = {}) {
    return {top, bottom, conflict, now};
}

// Compares the styles pairwise in list order. An ASSERT here leaves this helper and not the
// calling test, so a loop over cases goes on with its next case after a failure.
void expectStyles(const std::vector<TaskTimelineStyle>& actual, const std::vector<TaskTimelineStyle>& expected) {
    // The sizes must agree before the loop, because it indexes both vectors with the same i.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i) + ": " + actual[i].toString());
        // Ratios come from divisions such as 10/30, so they are compared with a small tolerance
        // and not for exact equality.
        EXPECT_NEAR(actual[i].topGradientRatio, expected[i].topGradientRatio, 1e-9);
        EXPECT_NEAR(actual[i].bottomGradientRatio, expected[i].bottomGradientRatio, 1e-9);
        EXPECT_EQ(actual[i].conflict, expected[i].conflict);
        // Both sides must agree on having a mark before either is dereferenced. A mismatch ends
        // the comparison of this list, leaving its later entries unchecked.
        ASSERT_EQ(actual[i].currentTimeRatio.has_value(), expected[i].currentTimeRatio.has_value());
        if (actual[i].currentTimeRatio) {
            EXPECT_NEAR(*actual[i].currentTimeRatio, *expected[i].currentTimeRatio, 1e-9);
        }
    }
}

// The free-time ratio of a gap from 08:30 to 08:30 + gap minutes, with m = 30.
double freeRatioAt(double gapMinutes) { return 1.0 / 6 + (std::min(gapMinutes, 480.0) - 30) / 450 * (1.0 / 3); }

}  // namespace

// Catches a wrong chain of effective starts, a point or span rule taken the wrong way round, a
// crossing reported as an overlap (or the reverse), a done entry that still scans its
// neighbours, and a current-time mark on the wrong entry.
TEST(LayoutDayTimeline, ConflictsFreeTimeAndCurrentTime) {
    using C = TimelineConflict;
    // One day list with its inputs and the style expected for each entry, in the same order as the
    // entries.
    struct Case {
        const char* name;
        std::vector<TimelineEntryValues> entries;
        DateTime now;
        bool showFreeTime;
        std::vector<TaskTimelineStyle> expected;
    };
    // Ratios are shares of the entry's own length: in the half-overlap case 30 of 60 minutes give
    // 0.5, and 09:15 lies 15/60 = 0.25 into the first entry. The long entry expects 60/120 = 0.5
    // from the third entry, not 30/120 = 0.25 from the second. Every non-empty list expects
    // exactly one current-time mark: 0.0 when the time is before the marked entry, 1.0 when it is
    // after.
    const std::vector<Case> cases = {
        {"an empty day", {}, timelineAt(9, 0), true, {}},
        {"untimed entries before the first timed one have no start; after it they follow one another",
         {{.minutes = 30},
          {.start = timelineAt(9, 0), .minutes = 60},
          {.minutes = 60},
          {.start = timelineAt(10, 30), .minutes = 30}},
         timelineAt(6, 0),
         true,
         // The third runs 10:00-11:00 and so overlaps the fourth by half of its hour.
         {timelineStyle(0, 0, C::none), timelineStyle(0, 0, C::none, 0.0), timelineStyle(0, 0.5, C::overlap),
          timelineStyle(1, 0, C::overlap)}},
        {"an entry without duration takes 1 ms",
         {{.start = timelineAt(9, 0)}, {.minutes = 30}},
         timelineAt(9, 0, 0, 500),
         true,
         {timelineStyle(0, 0, C::none, 0.5), timelineStyle(0, 0, C::none)}},
        {"a point inside a span listed before it",
         {{.start = timelineAt(9, 0), .minutes = 60}, {.start = timelineAt(9, 30)}},
         timelineAt(20, 0),
         true,
         {timelineStyle(0, 0, C::none), timelineStyle(1, 0, C::overlap, 1.0)}},
        {"a point inside a span listed after it",
         {{.start = timelineAt(9, 30)}, {.start = timelineAt(9, 0), .minutes = 60}},
         timelineAt(9, 45),
         true,
         {timelineStyle(0, 1, C::overlap), timelineStyle(0, 0, C::none, 0.75)}},
        {"09:00-10:00 then 09:30-10:30 overlap by half",
         {{.start = timelineAt(9, 0), .minutes = 60}, {.start = timelineAt(9, 30), .minutes = 60}},
         timelineAt(9, 15),
         true,
         {timelineStyle(0, 0.5, C::overlap, 0.25), timelineStyle(0.5, 0, C::overlap)}},
        {"10:00 listed before 09:00 is a crossing",
         {{.start = timelineAt(10, 0), .minutes = 30}, {.start = timelineAt(9, 0), .minutes = 30}},
         timelineAt(9, 10),
         true,
         {timelineStyle(0, 1, C::crossing), timelineStyle(1, 0, C::crossing, 1.0 / 3)}},
        {"entries on different calendar days never cross",
         {{.start = timelineAt(0, 30, 0, 0, {2026, 3, 11}), .minutes = 30},
          {.start = timelineAt(23, 0), .minutes = 30}},
         timelineAt(6, 0),
         false,
         {timelineStyle(0, 0, C::none, 0.0), timelineStyle(0, 0, C::none)}},
        {"a long entry reaches past its neighbour to the one after",
         {{.start = timelineAt(9, 0), .minutes = 120},
          {.start = timelineAt(9, 30), .minutes = 30},
          {.start = timelineAt(10, 0), .minutes = 60}},
         timelineAt(6, 0),
         true,
         {timelineStyle(0, 0.5, C::overlap, 0.0), timelineStyle(1, 0, C::overlap), timelineStyle(0, 0, C::none)}},
        {"a done entry scans no neighbour but is still seen by them",
         {{.start = timelineAt(9, 0), .minutes = 60, .done = true}, {.start = timelineAt(9, 30), .minutes = 60}},
         timelineAt(6, 0),
         true,
         {timelineStyle(0, 0, C::none, 0.0), timelineStyle(0.5, 0, C::overlap)}},
        {"a done entry gets no free time",
         {{.start = timelineAt(9, 0), .minutes = 30, .done = true}, {.start = timelineAt(12, 0), .minutes = 30}},
         timelineAt(6, 0),
         true,
         {timelineStyle(0, 0, C::none, 0.0), timelineStyle(freeRatioAt(150), 0, C::freeTime)}},
        {"free time switched off",
         {{.start = timelineAt(8, 0), .minutes = 30}, {.start = timelineAt(12, 0), .minutes = 30}},
         timelineAt(6, 0),
         false,
         {timelineStyle(0, 0, C::none, 0.0), timelineStyle(0, 0, C::none)}},
        {"the current time between two entries marks the later one",
         {{.start = timelineAt(9, 0), .minutes = 30}, {.start = timelineAt(10, 0), .minutes = 30}},
         timelineAt(9, 45),
         false,
         {timelineStyle(0, 0, C::none), timelineStyle(0, 0, C::none, 0.0)}},
        {"the current time after the last entry marks the last one with a start",
         {{.minutes = 30}, {.start = timelineAt(9, 0), .minutes = 30}, {.minutes = 30}},
         timelineAt(11, 0),
         false,
         {timelineStyle(0, 0, C::none), timelineStyle(0, 0, C::none), timelineStyle(0, 0, C::none, 1.0)}},
        {"the current time at an entry's end is inside it",
         {{.start = timelineAt(9, 0), .minutes = 30}, {.start = timelineAt(10, 0), .minutes = 30}},
         timelineAt(9, 30),
         false,
         {timelineStyle(0, 0, C::none, 1.0), timelineStyle(0, 0, C::none)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TaskWrapper> entries = timelineEntries(c.entries);
        // The minimum gap of 30 minutes must match the 30 built into freeRatioAt, which supplies
        // the expected value for the 150-minute gap: 1/6 + 120/450 * 1/3, about 0.256.
        expectStyles(layoutDayTimeline(entries, c.now, c.showFreeTime, 30), c.expected);
    }
}

// Catches a gap counted in other than whole minutes, a scale that does not run from 1/6 at the
// minimum to 1/2 at eight hours, and a minimum of eight hours or more that divides by zero or
// by a negative number.
TEST(LayoutDayTimeline, FreeTimeFollowsTheGapAndTheMinimum) {
    // The gap is in seconds so that a case can fall just short of a whole minute, while the
    // minimum is in minutes.
    struct Case {
        int gapSeconds;
        std::int64_t minimum;
        double expected;
    };
    // A gap of 29 min 59 s counts as 29 and stays below the minimum of 30. At 255 minutes, 225/450
    // is half of the scale, so the ratio is 1/6 + 1/6 = 1/3. Gaps above 480 stay at 1/2. With a
    // minimum of 480 or 600 the scale would have a length of 0 or -120, so reaching the minimum
    // gives 1/2 directly.
    const std::vector<Case> cases = {
        {20 * 60, 30, 0},        {30 * 60 - 1, 30, 0},     {30 * 60, 30, 1.0 / 6}, {255 * 60, 30, 1.0 / 3},
        {480 * 60, 30, 1.0 / 2}, {600 * 60, 30, 1.0 / 2},  {479 * 60, 480, 0},     {480 * 60, 480, 1.0 / 2},
        {599 * 60, 600, 0},      {700 * 60, 600, 1.0 / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("gap " + std::to_string(c.gapSeconds) + " s, minimum " + std::to_string(c.minimum));
        // The first entry runs 08:00-08:30, so adding the gap to 08:30 makes it exactly the free
        // time between the two entries.
        const DateTime second = timelineAt(8, 30).add(std::chrono::seconds(c.gapSeconds));
        const std::vector<TaskWrapper> entries =
            timelineEntries({{.start = timelineAt(8, 0), .minutes = 30}, {.start = second, .minutes = 30}});
        // 23:59 is later than the end of the longest case (08:30 + 700 min + 30 min = 20:40), so
        // the current-time mark is on the second entry at 1.0 in every case.
        const auto styles = layoutDayTimeline(entries, timelineAt(23, 59), true, c.minimum);
        // A gap below the minimum must leave no trace at all: the ratio is 0 and the conflict is
        // none, not freeTime with an empty ratio.
        const TimelineConflict conflict = c.expected > 0 ? TimelineConflict::freeTime : TimelineConflict::none;
        // Both entries beside the gap get the same ratio, the first at its bottom and the second
        // at its top.
        expectStyles(styles, {timelineStyle(0, c.expected, conflict), timelineStyle(c.expected, 0, conflict, 1.0)});
    }
}

// Catches a time-out shown as a network error (or the reverse) and an error whose own text is
// lost.
TEST(TaskErrorText, ByKindOfFailure) {
    // The expected texts are English, so the language is set before taskErrorText is called.
    AppLocalizations::setCurrent(Language::en);
    using K = HttpError::Kind;
    // Kept as a named value because the expected text is built from its own what(), which avoids
    // repeating the wording of HttpError here.
    const HttpError stopped = HttpError::failure(K::cancelled, "127.0.0.1", "stopped");
    // An exception_ptr can hold any thrown type, which lets one table mix HttpError, a standard
    // exception and a plain int.
    struct Case {
        std::exception_ptr error;
        std::string expected;
    };
    // Three kinds of time-out share one text, and connection and unknown share another. A
    // cancelled request falls through to the general form with its own message, as does the
    // runtime_error. The int 42 has no what(), so it gets the fixed "unknown error".
    const std::vector<Case> cases = {
        {std::make_exception_ptr(HttpError::failure(K::connectTimeout, "127.0.0.1")),
         "Connection timeout. Please try again."},
        {std::make_exception_ptr(HttpError::failure(K::sendTimeout, "127.0.0.1")),
         "Connection timeout. Please try again."},
        {std::make_exception_ptr(HttpError::failure(K::receiveTimeout, "127.0.0.1")),
         "Connection timeout. Please try again."},
        {std::make_exception_ptr(HttpError::failure(K::connection, "127.0.0.1")),
         "Network error. Please check your connection."},
        {std::make_exception_ptr(HttpError::failure(K::unknown, "127.0.0.1")),
         "Network error. Please check your connection."},
        {std::make_exception_ptr(stopped), std::string("Error: ") + stopped.what()},
        {std::make_exception_ptr(std::runtime_error("database disk image is malformed")),
         "Error: database disk image is malformed"},
        {std::make_exception_ptr(42), "Error: unknown error"},
    };
    for (const Case& c : cases) EXPECT_EQ(taskErrorText(c.error), c.expected);
}

// Catches a block colour taken from the wrong role or opacity, and a bar that changes with the
// entry's kind.
TEST(TimelineRailPaint, BlockColourByEntryBarColoursFixed) {
    // Expected colours are read from this same scheme, so the test checks the choice of role and
    // opacity and not the colour values that the seed yields.
    const theme::ColorScheme s = theme::schemeFromSeed(Color(0xFF4A8B9F), false);
    // Replaces the alpha and keeps red, green and blue. The alphas used below are out of 255: 115
    // is about 45 %, 128 about 50 %, 153 is 60 % and 230 about 90 %.
    const auto withAlpha = [](Color c, int a) { return Color::fromArgb(a, c.red8(), c.green8(), c.blue8()); };
    // The three entries are named locals because the cases below hold pointers to them.
    TaskWrapper done = timelineEntry(1, {.done = true});
    TaskWrapper open = timelineEntry(2, {});
    PTask p;
    p.uuid = uuidOf(3);
    TaskWrapper potential = TaskWrapper::pTask(3, p, Plan{});
    struct Case {
        const TaskWrapper* entry;
        Color block;
    };
    // A done entry takes another role at half opacity, an open one the opaque surface, and a
    // potential one the same surface at 60 %.
    for (const Case& c : {Case{&done, withAlpha(s.surfaceContainerHighest, 128)}, Case{&open, s.surface},
                          Case{&potential, withAlpha(s.surface, 153)}}) {
        // Two steps are tested together: timelineRailBlock derives the block from the entry, and
        // timelineRailColours turns it into colours of the scheme.
        const TimelineRailColours colours = timelineRailColours(timelineRailBlock(*c.entry), s);
        EXPECT_EQ(colours.block, c.block) << c.entry->content();
        // The light, strong and screen colours are expected to be the same for all three entries;
        // just the block differs.
        EXPECT_EQ(colours.light, withAlpha(s.primary, 115));
        EXPECT_EQ(colours.strong, withAlpha(s.error, 230));
        EXPECT_EQ(colours.screen, s.surface);
    }
}

// Catches gradient stops in the wrong place or colour, a fade that goes through grey, and a
// solid bar drawn see-through.
TEST(TimelineRailPaint, BarStopsAndDotColourByStyle) {
    using C = TimelineConflict;
    // The colours are set by hand and all differ, so a mix-up shows. No expected stop or dot uses
    // the block colour.
    TimelineRailColours colours;
    colours.block = Color(0xFFF0F0F0);
    colours.light = Color(0x730000FF);   // blue at 45 %
    colours.strong = Color(0xE6FF0000);  // red at 90 %
    colours.screen = Color(0xFFFFFFFF);
    // The light blue laid over the white screen, made opaque: alpha 0x73 is 115, so red and green
    // become 255 - 115 = 140 = 0x8C and blue stays 255.
    const Color lightOnScreen(0xFF8C8CFF);
    // The blue of the light colour with alpha 0. Sharing its red, green and blue means the fade
    // changes just the opacity.
    const Color clear(0x000000FF);
    const Color light = colours.light, strong = colours.strong;
    struct Case {
        const char* name;
        TaskTimelineStyle style;
        std::vector<RailGradientStop> stops;
        Color dot;
    };
    // A top ratio t puts a stop at t, and a bottom ratio b puts one at 1 - b: 0.3 gives 0.7. When
    // they meet or pass each other, as 0.6 + 0.5 = 1.1 does, the bar is strong from end to end.
    // The light colour stays translucent inside a gradient but is opaque for the plain bar and the
    // dot. Overlap and crossing give a strong dot.
    const std::vector<Case> cases = {
        {"no conflict", timelineStyle(0, 0, C::none), {{0, lightOnScreen}, {1, lightOnScreen}}, lightOnScreen},
        {"overlap of 40 % above", timelineStyle(0.4, 0, C::overlap), {{0, strong}, {0.4, light}, {1, light}}, strong},
        {"overlap below", timelineStyle(0, 0.3, C::overlap), {{0, light}, {0.7, light}, {1, strong}}, strong},
        {"t + b over 1 is solid", timelineStyle(0.6, 0.5, C::overlap), {{0, strong}, {1, strong}}, strong},
        {"a crossing below is solid", timelineStyle(0, 1, C::crossing), {{0, strong}, {1, strong}}, strong},
        {"a ratio past 1 counts as 1", timelineStyle(1.5, 0, C::crossing), {{0, strong}, {1, strong}}, strong},
        {"free time above fades in over the top quarter",
         timelineStyle(0.25, 0, C::freeTime),
         {{0, clear}, {0.25, light}, {1, light}},
         lightOnScreen},
        {"free time at both ends",
         timelineStyle(0.25, 0.5, C::freeTime),
         {{0, clear}, {0.25, light}, {0.5, light}, {1, clear}},
         lightOnScreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RailBarPaint paint = railBarPaint(c.style, colours);
        EXPECT_EQ(paint.stops, c.stops);
        EXPECT_EQ(paint.dotColor, c.dot);
    }
}

// Catches rounded corners or inner space on a middle row, which breaks the rail into pieces,
// and a current-time dot off the bar's edges.
TEST(TimelineRailPaint, GeometryOfFirstMiddleAndLastRows) {
    // The last two numbers of each rectangle are the corner radii at its top and its bottom, after
    // position and size.
    struct Case {
        const char* name;
        bool isFirst, isLast;
        RailRect block, bar;
    };
    // The bar is 3 wide and centred in 10, so it starts at (10 - 3) / 2 = 3.5. It keeps 4 free at
    // an outer end of the rail and none where another row follows: 60 - 8 = 52 for a single row,
    // 56 for the first or last, 60 for a middle one. Rounding follows the same rule.
    const std::vector<Case> cases = {
        {"single", true, true, {0, 0, 10, 60, 3, 3}, {3.5, 4, 3, 52, 1, 1}},
        {"first", true, false, {0, 0, 10, 60, 3, 0}, {3.5, 4, 3, 56, 1, 0}},
        {"middle", false, false, {0, 0, 10, 60, 0, 0}, {3.5, 0, 3, 60, 0, 0}},
        {"last", false, true, {0, 0, 10, 60, 0, 3}, {3.5, 0, 3, 56, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a current-time ratio there must be no dot, whichever row it is.
        const TimelineRailGeometry g = timelineRailGeometry(10, 60, c.isFirst, c.isLast, std::nullopt);
        EXPECT_EQ(g.block, c.block);
        EXPECT_EQ(g.bar, c.bar);
        EXPECT_FALSE(g.dotCenterY);
    }
    // The ratio runs along the bar and not along the row: 0.0 lands on the bar's top at 4, and 1.0
    // on its bottom at 4 + 52 = 56. Across, the dot sits in the middle of the width, at 10 / 2 =
    // 5.
    const TimelineRailGeometry top = timelineRailGeometry(10, 60, true, true, 0.0);
    const TimelineRailGeometry bottom = timelineRailGeometry(10, 60, true, true, 1.0);
    // Both values are optional, so their presence is asserted before they are dereferenced.
    ASSERT_TRUE(top.dotCenterY && bottom.dotCenterY);
    EXPECT_EQ(*top.dotCenterY, 4);
    EXPECT_EQ(*bottom.dotCenterY, 56);
    EXPECT_EQ(top.dotCenterX, 5);
}
