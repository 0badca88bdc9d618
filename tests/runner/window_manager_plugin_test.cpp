// The window-manager plugin on a real GTK window of the test display: held showing, events
// that arrive once the window has settled, and who finishes a close.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "support/test_env.hpp"
#include "platform/embedder/view.hpp"
#include "plugins/window_manager_plugin.hpp"

using namespace ksv;

namespace {

int quietEntryPoint(AppHost*, int, const char* const*) { return 0; }

class WindowManagerPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
        gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
        view = View::create(std::make_shared<Project>(&quietEntryPoint));
        gtk_widget_show(view->widget());
        gtk_container_add(GTK_CONTAINER(window), view->widget());
        gtk_widget_realize(view->widget());
        manager = createGtkWindowManager(*view);
        manager->addListener([this](WindowEvent e) {
            Size size = manager->getSize();
            Point at = manager->getPosition();
            seen.push_back(std::string(windowEventName(e)) + " " + std::to_string(int(size.width)) + "x" +
                           std::to_string(int(size.height)) + "+" + std::to_string(int(at.x)) + "+" +
                           std::to_string(int(at.y)));
        });
    }
    void TearDown() override {
        manager.reset();
        if (window) gtk_widget_destroy(window);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    void showWithRoot() {
        manager->show();
        view->runApp(gtk_label_new("root"));
        ASSERT_TRUE(test::spinUntil([&] { return window && gtk_widget_get_mapped(window); }));
        // The first placement is reported too; later checks start after it.
        ASSERT_TRUE(test::spinUntil([&] { return sawPrefix("resize"); }));
        seen.clear();
    }
    bool sawPrefix(const std::string& prefix) const {
        for (auto& s : seen)
            if (s.rfind(prefix, 0) == 0) return true;
        return false;
    }

    GtkWidget* window = nullptr;
    View* view = nullptr;
    std::shared_ptr<WindowManager> manager;
    std::vector<std::string> seen;
};

}  // namespace

// A show asked for before the application drew its first frame would put an empty window on the
// screen.
TEST_F(WindowManagerPluginTest, ShowWaitsForTheFirstFrame) {
    bool ready = false;
    manager->waitUntilReadyToShow([&] { ready = true; });
    EXPECT_FALSE(ready);  // answered later, not inside the call
    ASSERT_TRUE(test::spinUntil([&] { return ready; }));

    manager->show();
    manager->focus();
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(gtk_widget_get_visible(window));
    view->runApp(gtk_label_new("root"));
    EXPECT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(window); }));
    EXPECT_TRUE(view->hasFirstFrame());
}

// A listener that reads the window when told of a resize or move must find the new geometry,
// not the one before it.
TEST_F(WindowManagerPluginTest, EventsReportTheSettledGeometry) {
    showWithRoot();
    manager->setSize(Size{700, 400});
    ASSERT_TRUE(test::spinUntil([&] { return sawPrefix("resize"); })) << testing::PrintToString(seen);
    EXPECT_TRUE(sawPrefix("resize 700x400")) << testing::PrintToString(seen);
    seen.clear();
    manager->setPosition(Point{50, 60});
    ASSERT_TRUE(test::spinUntil([&] { return sawPrefix("move"); })) << testing::PrintToString(seen);
    EXPECT_TRUE(sawPrefix("move 700x400+50+60")) << testing::PrintToString(seen);
    EXPECT_EQ(manager->getBounds(), (Rect{50, 60, 700, 400}));
}

// While the close is held, the listener finishes it; without a listener to finish it, a held
// close would leave a window the user cannot close.
TEST_F(WindowManagerPluginTest, HeldCloseIsFinishedByTheListener) {
    showWithRoot();
    manager->setPreventClose(true);
    gtk_window_close(GTK_WINDOW(window));
    ASSERT_TRUE(test::spinUntil([&] { return sawPrefix("close"); }));
    ASSERT_NE(window, nullptr);
    manager->destroy();
    EXPECT_EQ(window, nullptr);
}

TEST_F(WindowManagerPluginTest, CloseWithoutAListenerClosesTheWindow) {
    showWithRoot();
    auto other = createGtkWindowManager(*view);  // no listener on this one
    manager.reset();                              // nor on the first any more
    other->setPreventClose(true);
    gtk_window_close(GTK_WINDOW(window));
    EXPECT_TRUE(test::spinUntil([&] { return window == nullptr; }));
}

// A centred window lies wholly inside the work area: one too wide for the room left of a centre
// is moved in, never left half off the screen; one larger than the area keeps its corner in it.
TEST(WindowPlacementTest, CentredInsideTheWorkArea) {
    struct Case {
        Rect area;
        Size size;
        Point expected;
    };
    const std::vector<Case> cases{
        {{0, 0, 1600, 1000}, {480, 260}, {560, 370}},
        {{1600, 0, 1280, 1024}, {480, 260}, {2000, 382}},  // a second screen to the right
        {{0, 32, 1600, 968}, {480, 260}, {560, 386}},      // below a panel
        {{0, 0, 400, 300}, {480, 260}, {0, 20}},            // wider than the screen
        {{100, 50, 300, 200}, {480, 260}, {100, 50}},
    };
    for (const auto& c : cases) {
        const Point p = centredInside(c.area, c.size);
        EXPECT_EQ(p, c.expected) << c.area.x << "," << c.area.y << " " << c.area.width << "x" << c.area.height << " -> " << p.x << "," << p.y;
    }
}
