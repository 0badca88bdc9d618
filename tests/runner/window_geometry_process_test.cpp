// The main window's geometry across starts of the real program under openbox (bare Xvfb cannot
// maximise): stored on move, resize, maximise and close, and restored on the next start.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "desktop_session.hpp"
#include "support/test_env.hpp"

using namespace ksv::test;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json stored(const fs::path& home) {
    std::ifstream in(Kestrova::preferencesOf(home));
    if (!in) return json::object();
    try {
        return json::parse(in);
    } catch (...) {
        return json::object();  // caught mid-replace; the next poll reads it whole
    }
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Geometry&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Geometry& g) {
    return o << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

// The client area as the X server sees it.
Geometry geometryOf(const X11Desktop& desktop, const std::string& window) {
    auto out = desktop.x({"xdotool", "getwindowgeometry", "--shell", window}).out;
    Geometry g;
    auto field = [&](const std::string& name) {
        auto at = out.find(name + "=");
        return at == std::string::npos ? -1 : std::stoi(out.substr(at + name.size() + 1));
    };
    g.x = field("X");
    g.y = field("Y");
    g.width = field("WIDTH");
    g.height = field("HEIGHT");
    return g;
}

bool isMaximized(const X11Desktop& desktop, const std::string& window) {
    auto out = desktop.x({"xprop", "-id", window, "_NET_WM_STATE"}).out;
    return out.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
           out.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

std::string waitForWindow(const X11Desktop& desktop, Kestrova& app) {
    std::vector<std::string> windows;
    pollUntil([&] {
        windows = desktop.windowsOf(app.process().pid());
        return windows.size() == 1 && app.log().find("Window shown after the first frame") != std::string::npos;
    }, 15s);
    return windows.empty() ? "" : windows.front();
}

void writePreferences(const fs::path& home, const json& values) {
    fs::create_directories(Kestrova::preferencesOf(home).parent_path());
    std::ofstream(Kestrova::preferencesOf(home)) << values.dump(2);
}

bool hasValue(const json& j, const char* key, const json& value) { return j.contains(key) && j[key] == value; }

}  // namespace

// Moving, resizing, maximising and closing must each reach the file, size and position never
// while maximised, and the next start must bring back both the maximised state and, after
// un-maximising, the normal geometry.
TEST(WindowGeometryProcessTest, StoredOnChangesAndRestoredOnTheNextStart) {
    X11Desktop desktop(true);
    auto home = freshDir("home");
    Geometry normal;
    {
        Kestrova app(desktop, home);
        std::string window = waitForWindow(desktop, app);
        ASSERT_FALSE(window.empty()) << app.log();

        desktop.x({"xdotool", "windowsize", window, "900", "600"});
        ASSERT_TRUE(pollUntil([&] {
            auto j = stored(home);
            return hasValue(j, "window_width", 900.0) && hasValue(j, "window_height", 600.0);
        })) << stored(home).dump();
        json beforeMove = stored(home);
        desktop.x({"xdotool", "windowmove", window, "150", "120"});
        ASSERT_TRUE(pollUntil([&] {
            auto j = stored(home);
            return j.contains("window_x") && (j["window_x"] != beforeMove["window_x"] || j["window_y"] != beforeMove["window_y"]);
        })) << stored(home).dump();
        ASSERT_TRUE(pollUntil([&] { return geometryOf(desktop, window).width == 900; }));
        normal = geometryOf(desktop, window);
        json normalStored = stored(home);

        desktop.x({"wmctrl", "-i", "-r", window, "-b", "add,maximized_vert,maximized_horz"});
        ASSERT_TRUE(pollUntil([&] { return hasValue(stored(home), "window_maximized", true); })) << stored(home).dump();
        ASSERT_TRUE(pollUntil([&] { return geometryOf(desktop, window).width > 900; }));
        desktop.x({"wmctrl", "-i", "-c", window});
        ASSERT_EQ(app.process().waitExit(10s), 0) << app.log();
        json atClose = stored(home);
        EXPECT_EQ(atClose["window_maximized"], true);
        for (const char* key : {"window_width", "window_height", "window_x", "window_y"})
            EXPECT_EQ(atClose[key], normalStored[key]) << key << " changed while maximised";
    }
    {
        Kestrova app(desktop, home);
        std::string window = waitForWindow(desktop, app);
        ASSERT_FALSE(window.empty()) << app.log();
        EXPECT_TRUE(pollUntil([&] { return isMaximized(desktop, window); })) << app.log();

        desktop.x({"wmctrl", "-i", "-r", window, "-b", "remove,maximized_vert,maximized_horz"});
        ASSERT_TRUE(pollUntil([&] { return hasValue(stored(home), "window_maximized", false); })) << stored(home).dump();
        EXPECT_TRUE(pollUntil([&] { return geometryOf(desktop, window) == normal; }))
            << geometryOf(desktop, window) << " instead of " << normal;
        desktop.x({"wmctrl", "-i", "-c", window});
        ASSERT_EQ(app.process().waitExit(10s), 0) << app.log();
    }
}

// A start that is closed at once must keep the geometry the user left, not store the start-up's
// own 1150 by 750 centred window over it.
TEST(WindowGeometryProcessTest, ClosedAtOnceKeepsTheStoredGeometry) {
    X11Desktop desktop(true);
    auto home = freshDir("home");
    const json user = {{"window_width", 800.0}, {"window_height", 500.0}, {"window_x", 200.0}, {"window_y", 150.0},
                       {"window_maximized", false}};
    writePreferences(home, user);
    Kestrova app(desktop, home);
    std::vector<std::string> windows;
    ASSERT_TRUE(pollUntil([&] { return (windows = desktop.windowsOf(app.process().pid())).size() == 1; }, 15s))
        << app.log();
    desktop.x({"wmctrl", "-i", "-c", windows.front()});
    ASSERT_EQ(app.process().waitExit(10s), 0) << app.log();
    // Start-up also stores the zone and the first-run defaults; only the geometry is at stake.
    const json all = stored(home);
    json geometry = json::object();
    for (const auto& [key, value] : all.items())
        if (key.starts_with("window_")) geometry[key] = value;
    EXPECT_EQ(geometry, user);
}
