// The real kestrova program on desktops of the tests' own: when its window appears, how many
// processes and windows two starts give, what reaches the application's entry point, and the
// title bar on X11 and on a non-X11 display.
#include <gtest/gtest.h>

#include "desktop_session.hpp"
#include "support/test_env.hpp"

using namespace ksv::test;

namespace {
const std::string shownAfterFirstFrame = "Window shown after the first frame: yes";
}

// A window that is shown before the application's first frame shows an empty frame; closing it
// must end the process.
TEST(RunnerProcessTest, WindowAppearsOnlyAfterTheFirstFrameAndClosingEnds) {
    X11Desktop desktop(true);
    Kestrova app(desktop, freshDir("home"));
    ASSERT_TRUE(pollUntil([&] { return desktop.windowsOf(app.process().pid()).size() == 1; }, 15s)) << app.log();
    ASSERT_TRUE(app.waitForLog("Window shown after the first frame: ")) << app.log();
    std::string log = app.log();
    auto firstFrame = log.find("First frame at ");
    auto shown = log.find("Window shown after the first frame: ");
    ASSERT_NE(firstFrame, std::string::npos) << log;
    ASSERT_NE(shown, std::string::npos) << log;
    EXPECT_LT(firstFrame, shown);
    EXPECT_NE(log.find(shownAfterFirstFrame), std::string::npos) << log;

    std::string window = desktop.windowsOf(app.process().pid()).front();
    desktop.x({"wmctrl", "-i", "-c", window});
    EXPECT_EQ(app.process().waitExit(10s), 0) << app.log();
}

// A single-instance application would hand the second start to the first and exit.
TEST(RunnerProcessTest, TwoStartsAreTwoProcessesWithTwoWindows) {
    X11Desktop desktop(true);
    auto home = freshDir("home");
    Kestrova first(desktop, home);
    Kestrova second(desktop, home);
    ASSERT_TRUE(pollUntil([&] {
        return desktop.windowsOf(first.process().pid()).size() == 1 && desktop.windowsOf(second.process().pid()).size() == 1;
    }, 20s)) << first.log() << second.log();
    EXPECT_NE(first.process().pid(), second.process().pid());
    EXPECT_TRUE(first.process().running());
    EXPECT_TRUE(second.process().running());
}

// The program name must not reach the application, and the arguments must keep their order and
// their spaces.
TEST(RunnerProcessTest, EntryPointGetsTheArgumentsWithoutTheProgramName) {
    X11Desktop desktop(false);
    Kestrova app(desktop, freshDir("home"), {"--route", "two words", "", "last"});
    ASSERT_TRUE(app.waitForLog("Entry-point arguments: ")) << app.log();
    EXPECT_NE(app.log().find(R"(Entry-point arguments: ["--route","two words","","last"])"), std::string::npos) << app.log();
}

// Under an X11 window manager other than GNOME Shell the desktop draws the title bar; a header
// bar there would give the window two title bars.
TEST(RunnerProcessTest, PlainTitleBarUnderOpenbox) {
    X11Desktop desktop(true);
    Kestrova app(desktop, freshDir("home"));
    ASSERT_TRUE(pollUntil([&] { return desktop.windowsOf(app.process().pid()).size() == 1; }, 15s)) << app.log();
    ASSERT_TRUE(app.waitForLog(shownAfterFirstFrame)) << app.log();
    std::string window = desktop.windowsOf(app.process().pid()).front();
    auto props = desktop.x({"xprop", "-id", window, "_NET_WM_NAME", "_GTK_FRAME_EXTENTS", "_MOTIF_WM_HINTS"}).out;
    EXPECT_NE(props.find("_NET_WM_NAME(UTF8_STRING) = \"Kestrova\""), std::string::npos) << props;
    // GTK marks windows that draw their own decorations; this one leaves them to openbox.
    EXPECT_EQ(props.find("_GTK_FRAME_EXTENTS("), std::string::npos) << props;
    EXPECT_EQ(props.find("_MOTIF_WM_HINTS("), std::string::npos) << props;
    EXPECT_NE(app.log().find(shownAfterFirstFrame + "; title \"Kestrova\" in the desktop's plain title bar"),
              std::string::npos)
        << app.log();
}

// Off X11 nobody else draws a title bar: without the header bar the window could not be closed
// or moved.
TEST(RunnerProcessTest, HeaderBarWithCloseButtonOnBroadway) {
    BroadwayDesktop desktop;
    Kestrova app(desktop, freshDir("home"));
    ASSERT_TRUE(app.waitForLog(shownAfterFirstFrame, 15s)) << app.log();
    EXPECT_NE(app.log().find(shownAfterFirstFrame +
                             "; title \"Kestrova\" in a header bar showing \"Kestrova\" with a close button"),
              std::string::npos)
        << app.log();
}
