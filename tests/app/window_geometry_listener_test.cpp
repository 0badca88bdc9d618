// Restoring and storing the main window's geometry, against a recording window manager and a
// real preference file.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/fake_window_manager.hpp"
#include "app/window_geometry_listener.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using ksv::test::FakeScreens;
using ksv::test::FakeWindowManager;
namespace fs = std::filesystem;

namespace {

using Stored = std::map<std::string, PreferenceStore::Value>;

struct Fixture {
    fs::path file = test::freshDir("geometry") / "prefs.json";
    std::shared_ptr<FakeWindowManager> window = std::make_shared<FakeWindowManager>();
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    std::unique_ptr<PreferenceStore> prefs;
    std::unique_ptr<WindowGeometryListener> listener;

    explicit Fixture(const Stored& stored = {}) {
        {
            PreferenceStore seed(file);
            for (auto& [k, v] : stored) seed.set(k, v);
            seed.flushNow();
        }
        prefs = std::make_unique<PreferenceStore>(file);
        listener = std::make_unique<WindowGeometryListener>(window, *prefs, screens);
        listener->attach();
    }
    void restore() { runUntilComplete(listener->restoreWindowGeometry()); }
    // Plays an event and lets its handler finish its writes.
    void play(WindowEvent e) {
        window->emit(e);
        runUntilComplete([](PreferenceStore& p) -> Task<void> {
            co_await nextTurn();
            co_await p.flushed();
        }(*prefs));
        EventLoop::instance().runUntilIdle();
    }
    // What the file holds now, read by a second store as the next start would.
    Stored onDisk() const {
        PreferenceStore fresh(file);
        Stored out;
        for (auto& k : fresh.keys()) out[k] = *fresh.get(k);
        return out;
    }
    std::vector<std::string> windowChanges() const {
        std::vector<std::string> out;
        for (auto& c : window->calls)
            if (c != "waitUntilReadyToShow") out.push_back(c);
        return out;
    }
};

const Stored userGeometry{{"window_width", 900.0}, {"window_height", 600.0}, {"window_x", 40.0}, {"window_y", 30.0}};

}  // namespace

// A restore that applies a partial, far-off, off-screen or malformed geometry would lose the
// window (off the screens, 0 wide) or drop a usable part; each case shows what is applied.
TEST(WindowGeometryListenerTest, RestoreAppliesOnlyUsableStoredValues) {
    struct Case {
        const char* what;
        Stored stored;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"first start", {}, {"show"}},
        {"only the width", {{"window_width", 900.0}}, {"show"}},
        {"size and position",
         userGeometry,
         {"setSize 900x600", "setPosition 40,30", "show"}},
        {"far to the left", {{"window_width", 900.0}, {"window_height", 600.0}, {"window_x", -1200.0}, {"window_y", 100.0}},
         {"setSize 900x600", "show"}},
        {"beyond the right edge of the only screen",
         {{"window_width", 900.0}, {"window_height", 600.0}, {"window_x", 1580.0}, {"window_y", 100.0}},
         {"setSize 900x600", "show"}},
        {"whole numbers from an older file", {{"window_width", std::int64_t{800}}, {"window_height", std::int64_t{500}}},
         {"setSize 800x500", "show"}},
        {"text instead of a number", {{"window_width", std::string("wide")}, {"window_height", 600.0}}, {"show"}},
        {"negative height", {{"window_width", 900.0}, {"window_height", -600.0}}, {"show"}},
        {"absurdly large", {{"window_width", 1e308}, {"window_height", 600.0}}, {"show"}},
        {"zero width", {{"window_width", 0.0}, {"window_height", 600.0}}, {"show"}},
        {"maximised", {{"window_width", 900.0}, {"window_height", 600.0}, {"window_maximized", true}},
         {"setSize 900x600", "maximize", "show"}},
        {"maximised flag of the wrong kind", {{"window_maximized", std::string("yes")}}, {"show"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(c.stored);
        f.restore();
        EXPECT_EQ(f.windowChanges(), c.expected);
        // Unusable values stay in the file; nothing read lossily is written back.
        EXPECT_EQ(f.onDisk().size(), c.stored.size());
    }
}

// A position on a second screen left of the main one is a real place, not "far off"; with no
// screen information the coarse rule still keeps a window from being pushed away.
TEST(WindowGeometryListenerTest, PositionIsJudgedAgainstTheScreens) {
    Stored left{{"window_width", 900.0}, {"window_height", 600.0}, {"window_x", -1500.0}, {"window_y", 50.0}};
    {
        Fixture f(left);
        f.screens->list.push_back(Display{"left", Rect{-1920, 0, 1920, 1080}, Rect{-1920, 0, 1920, 1080}, 1, false});
        f.restore();
        EXPECT_EQ(f.windowChanges(), (std::vector<std::string>{"setSize 900x600", "setPosition -1500,50", "show"}));
    }
    {
        Fixture f(left);
        f.screens->list.clear();
        f.restore();
        EXPECT_EQ(f.windowChanges(), (std::vector<std::string>{"setSize 900x600", "show"}));
    }
}

// A minimised window would be "shown" without ever appearing.
TEST(WindowGeometryListenerTest, RestoreBringsBackAMinimisedWindowBeforeShowing) {
    Fixture f;
    f.window->minimized = true;
    f.restore();
    EXPECT_EQ(f.windowChanges(), (std::vector<std::string>{"restore", "show"}));
}

// The start-up's own sizing and centring, or a close during start-up, must not overwrite the
// geometry the user left.
TEST(WindowGeometryListenerTest, NothingIsStoredBeforeTheRestoreCompleted) {
    Fixture f(userGeometry);
    f.window->size = {1150, 750};
    f.window->position = {225, 125};
    for (auto e : {WindowEvent::resize, WindowEvent::move, WindowEvent::maximize, WindowEvent::close}) f.play(e);
    EXPECT_EQ(f.onDisk(), userGeometry);
    EXPECT_TRUE(f.window->destroyed);  // the close was still carried out
}

// Each event writes its keys, and only while the window is not maximised do size and position
// count, so un-maximising after a restart returns to the normal geometry.
TEST(WindowGeometryListenerTest, EventsStoreTheGeometryAfterTheRestore) {
    Fixture f;
    f.restore();
    f.window->size = {1000, 700};
    f.window->position = {12, 34};
    f.play(WindowEvent::move);
    f.play(WindowEvent::resize);
    EXPECT_EQ(f.onDisk(), (Stored{{"window_width", 1000.0}, {"window_height", 700.0}, {"window_x", 12.0}, {"window_y", 34.0}}));

    f.window->maximized = true;
    f.play(WindowEvent::maximize);
    f.window->size = {1600, 1000};
    f.window->position = {0, 0};
    f.play(WindowEvent::resize);
    f.play(WindowEvent::move);
    f.play(WindowEvent::focus);
    f.play(WindowEvent::minimize);
    EXPECT_EQ(f.onDisk(), (Stored{{"window_width", 1000.0}, {"window_height", 700.0}, {"window_x", 12.0},
                                  {"window_y", 34.0}, {"window_maximized", true}}));

    f.window->maximized = false;
    f.play(WindowEvent::unmaximize);
    EXPECT_EQ(f.onDisk().at("window_maximized"), PreferenceStore::Value(false));
    EXPECT_FALSE(f.window->destroyed);
}

// Closing stores the whole normal geometry and then destroys the window; closing while
// maximised keeps the normal geometry stored before.
TEST(WindowGeometryListenerTest, CloseStoresThenDestroys) {
    {
        Fixture f(userGeometry);
        f.restore();
        f.window->size = {1024, 640};
        f.window->position = {100, 80};
        f.play(WindowEvent::close);
        EXPECT_EQ(f.onDisk(), (Stored{{"window_width", 1024.0}, {"window_height", 640.0}, {"window_x", 100.0},
                                      {"window_y", 80.0}, {"window_maximized", false}}));
        EXPECT_EQ(f.window->calls.back(), "destroy");
    }
    {
        Fixture f(userGeometry);
        f.restore();
        f.window->maximized = true;
        f.window->size = {1600, 1000};
        f.play(WindowEvent::close);
        Stored expected = userGeometry;
        expected["window_maximized"] = true;
        EXPECT_EQ(f.onDisk(), expected);
        EXPECT_TRUE(f.window->destroyed);
    }
}

// A preference file that cannot be written must not keep the window open against the user.
TEST(WindowGeometryListenerTest, FailedWriteStillClosesTheWindow) {
    Fixture f;
    f.restore();
    // The store cannot take its lock, so every flush fails.
    fs::create_directory(f.file.string() + ".lock");
    f.window->emit(WindowEvent::close);
    for (int i = 0; i < 10 && !f.window->destroyed; ++i) EventLoop::instance().iterate(false);
    EXPECT_TRUE(f.window->destroyed);
}

// Without taking over the close, the window would close before the geometry is stored.
TEST(WindowGeometryListenerTest, AttachTakesOverTheClose) {
    Fixture f;
    EXPECT_TRUE(f.window->preventClose);
    EXPECT_EQ(f.window->listenerCount(), 1u);
    f.listener.reset();
    EXPECT_EQ(f.window->listenerCount(), 0u);
}
