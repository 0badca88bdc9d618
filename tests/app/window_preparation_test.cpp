// The window's preparation at start-up, against a recording window manager.
#include <gtest/gtest.h>

#include "app/fake_window_manager.hpp"
#include "app/window_preparation.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using ksv::test::FakeWindowManager;

// The window must be brought out of any odd state, then sized, centred and titled, and only then
// restored, shown and focused; the preparation itself must not wait for the restore.
TEST(WindowPreparationTest, PreparesInOrderAndStartsTheRestore) {
    auto window = std::make_shared<FakeWindowManager>();
    window->fullScreen = window->maximized = window->minimized = true;
    PreferenceStore prefs(test::freshDir("prep") / "p.json");
    prefs.setDouble("window_width", 900.0);
    prefs.setDouble("window_height", 600.0);
    auto geometry = std::make_shared<WindowGeometryListener>(window, prefs, nullptr);

    bool prepared = false;
    Job job = start(prepareWindow(window, geometry), [&](Result<void> r) {
        r.value();
        prepared = true;
    });
    EventLoop::instance().runUntilIdle();
    // Nothing may touch the window before it is ready.
    EXPECT_EQ(window->calls, std::vector<std::string>{"waitUntilReadyToShow"});
    EXPECT_TRUE(window->preventClose);

    window->becomeReady();
    runUntilComplete([](bool& done) -> Task<void> {
        while (!done) co_await nextTurn();
    }(prepared));
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(window->calls, (std::vector<std::string>{"waitUntilReadyToShow", "setFullScreen off", "unmaximize", "restore",
                                                       "setSize 1150x750", "center", "setTitle Kestrova",
                                                       "setSize 900x600", "show", "focus"}));
    EXPECT_TRUE(geometry->hasRestored());
}

// The quick-add window gets its own small size and is shown, but nothing of the main window's
// geometry: no stored size is restored into it, it does not hold off the close button (closing
// ends it at once), and its moves store nothing.
TEST(WindowPreparationTest, TheQuickAddWindowIsSmallAndLeavesTheStoredGeometryAlone) {
    auto window = std::make_shared<FakeWindowManager>();
    window->maximized = true;
    const auto file = test::freshDir("prep") / "p.json";
    PreferenceStore prefs(file);
    prefs.setDouble("window_width", 900.0);
    prefs.setDouble("window_height", 600.0);
    prefs.flushNow();

    bool prepared = false;
    Job job = start(prepareQuickAddWindow(window, "Quick Add"), [&](Result<void> r) {
        r.value();
        prepared = true;
    });
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(window->calls, std::vector<std::string>{"waitUntilReadyToShow"});
    window->becomeReady();
    runUntilComplete([](bool& done) -> Task<void> {
        while (!done) co_await nextTurn();
    }(prepared));
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(window->calls, (std::vector<std::string>{"waitUntilReadyToShow", "unmaximize", "setSize 480x260",
                                                       "center", "setTitle Quick Add", "show", "focus"}));
    EXPECT_FALSE(window->preventClose);
    EXPECT_EQ(window->listenerCount(), 0u);
    PreferenceStore reread(file);
    EXPECT_EQ(reread.getDouble("window_width"), 900.0);
    EXPECT_EQ(reread.getDouble("window_height"), 600.0);
}
