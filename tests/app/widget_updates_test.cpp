// The quick-add time stamp: what a quick add outside the main window stores, and the main
// window's check when it comes to the front (another process's store writes the same file).
#include <gtest/gtest.h>

#include "app/widget_updates.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

Task<void> widgetUpdatesAwait(Future<void> f) { co_await f; }

}  // namespace

// Epoch milliseconds of the loop's clock, rounded down (also before 1970), on disk when the
// future completes.
TEST(MarkWidgetUpdated, StoresTheClockInMilliseconds) {
    struct Case {
        WallTime now;
        std::int64_t stored;
    };
    const std::vector<Case> cases = {
        {WallTime(1767225600123999us), 1767225600123},
        {WallTime(0us), 0},
        {WallTime(-1us), -1},
        {WallTime(-1000us), -1},
        {WallTime(-1001us), -2},
    };
    const auto file = test::freshDir("prefs") / "shared_preferences.json";
    for (const auto& c : cases) {
        test::FakeClockScope clock(c.now);
        {
            PreferenceStore store(file);
            runUntilComplete(widgetUpdatesAwait(markWidgetUpdated(store)));
        }
        PreferenceStore reread(file);
        EXPECT_EQ(reread.getInt(kLastWidgetUpdateKey), c.stored) << c.now.time_since_epoch().count();
    }
}

// One refresh per new stamp: nothing at first without a stamp, the other process's stamp once,
// the same stamp again nothing, a newer one again; an older one (a clock set back) nothing.
TEST(WidgetUpdateCheck, RefreshesOncePerNewStamp) {
    const auto file = test::freshDir("prefs") / "shared_preferences.json";
    PreferenceStore mine(file);
    WidgetUpdateCheck check;
    int refreshes = 0;
    const auto refresh = [&] { ++refreshes; };

    EXPECT_FALSE(check.check(mine, refresh));

    const auto writeFromElsewhere = [&](std::int64_t stamp) {
        PreferenceStore other(file);
        other.setInt(kLastWidgetUpdateKey, stamp);
        other.flushNow();
    };
    struct Step {
        std::int64_t written;
        bool refreshed;
    };
    const std::vector<Step> steps = {{1000, true}, {1000, false}, {2000, true}, {1500, false}, {2001, true}};
    int expected = 0;
    for (const auto& s : steps) {
        writeFromElsewhere(s.written);
        EXPECT_EQ(check.check(mine, refresh), s.refreshed) << s.written;
        expected += s.refreshed ? 1 : 0;
        EXPECT_EQ(refreshes, expected) << s.written;
    }
    EXPECT_EQ(check.lastSeen(), 2001);
}

// A stamp of another kind (a damaged or foreign entry) is logged and refreshes nothing; it does
// not fail the window's focus handling, and a later good stamp works.
TEST(WidgetUpdateCheck, AStampOfAnotherKindIsIgnored) {
    const auto file = test::freshDir("prefs") / "shared_preferences.json";
    PreferenceStore mine(file);
    WidgetUpdateCheck check;
    int refreshes = 0;
    {
        PreferenceStore other(file);
        other.setString(kLastWidgetUpdateKey, "soon");
        other.flushNow();
    }
    EXPECT_FALSE(check.check(mine, [&] { ++refreshes; }));
    {
        PreferenceStore other(file);
        other.setInt(kLastWidgetUpdateKey, 5);
        other.flushNow();
    }
    EXPECT_TRUE(check.check(mine, [&] { ++refreshes; }));
    EXPECT_EQ(refreshes, 1);
}
