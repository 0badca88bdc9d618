// The engine's view in a real GTK window under the test display: starting the application,
// the first frame and the work held until it.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "support/test_env.hpp"
#include "platform/embedder/view.hpp"
#include "platform/event_loop.hpp"

using namespace ksv;

namespace {

struct Seen {
    std::vector<std::string> arguments;
    std::vector<std::string> order;
    AppHost* host = nullptr;
    int status = 0;
};
Seen* seen = nullptr;

int recordingEntryPoint(AppHost* host, int argc, const char* const* argv) {
    seen->host = host;
    for (int i = 0; i < argc; ++i) seen->arguments.emplace_back(argv[i]);
    seen->order.push_back(host->pluginRegistry().contains("late") ? "start after registration" : "start too early");
    return seen->status;
}

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        seen = &record;
    }
    void TearDown() override {
        if (window) gtk_widget_destroy(window);
        EventLoop::instance().runUntilIdle();
        seen = nullptr;
    }
    View* makeView(std::shared_ptr<Project> project) {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
        View* view = View::create(std::move(project));
        gtk_widget_show(view->widget());
        gtk_container_add(GTK_CONTAINER(window), view->widget());
        g_signal_connect(view->widget(), "first-frame", G_CALLBACK(+[](GtkWidget*, gpointer) {
                             seen->order.push_back("first-frame");
                         }),
                         nullptr);
        g_signal_connect(view->widget(), "engine-failed", G_CALLBACK(+[](GtkWidget*, const char* why, gpointer) {
                             seen->order.push_back(std::string("failed: ") + why);
                         }),
                         nullptr);
        return view;
    }
    Seen record;
    GtkWidget* window = nullptr;
};

}  // namespace

// The application must start only after the runner registered the plugins (the view is realised
// first), with the arguments in order; the first frame needs the root laid out in the hidden
// window, comes on a later turn, and releases held work after the signal's handlers.
TEST_F(ViewTest, FirstFrameFollowsTheLaidOutRoot) {
    auto project = std::make_shared<Project>(&recordingEntryPoint);
    project->setEntrypointArguments({"--one", "two words", ""});
    View* view = makeView(project);
    gtk_widget_realize(view->widget());
    view->pluginRegistry().registrarFor("late")->publish(std::make_shared<Plugin>());
    ASSERT_TRUE(test::spinUntil([&] { return record.host != nullptr; }));
    EXPECT_EQ(record.host, view);
    EXPECT_EQ(record.arguments, (std::vector<std::string>{"--one", "two words", ""}));

    view->afterFirstFrame([&] { record.order.push_back("held show"); });
    for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(view->hasFirstFrame());  // no root yet: nothing to show

    GtkWidget* root = gtk_label_new("root");
    view->runApp(root);
    EXPECT_FALSE(view->hasFirstFrame());  // never inside the call
    EXPECT_TRUE(gtk_widget_get_realized(root));
    EXPECT_GT(gtk_widget_get_allocated_width(root), 1);
    ASSERT_TRUE(test::spinUntil([&] { return view->hasFirstFrame(); }));
    EXPECT_FALSE(gtk_widget_get_visible(window));  // the view shows nothing by itself

    view->afterFirstFrame([&] { record.order.push_back("late show"); });
    EXPECT_EQ(record.order,
              (std::vector<std::string>{"start after registration", "first-frame", "held show", "late show"}));
}

// A missing application library, or an entry point that gives up, must end in "engine-failed"
// with the reason, never in a process that waits for ever without a window.
TEST_F(ViewTest, StartFailuresAreReported) {
    struct Case {
        std::shared_ptr<Project> project;
        int status;
        std::string expected;
    };
    std::vector<Case> cases;
    cases.push_back({std::make_shared<Project>(std::filesystem::path("/nonexistent/libkestrova_app.so")), 0,
                     "failed: Cannot load the application library /nonexistent/libkestrova_app.so: "});
    cases.push_back({std::make_shared<Project>(std::filesystem::path("libkestrova_app.so")), 0,
                     "failed: The application library must be given by its full path, not \"libkestrova_app.so\""});
    cases.push_back({std::make_shared<Project>(&recordingEntryPoint), 3,
                     "failed: The application's entry point ended with status 3"});
    for (auto& c : cases) {
        SCOPED_TRACE(c.expected);
        record = Seen{};
        record.status = c.status;
        View* view = makeView(c.project);
        gtk_widget_realize(view->widget());
        ASSERT_TRUE(test::spinUntil([&] { return !record.order.empty() && record.order.back().rfind("failed", 0) == 0; }));
        EXPECT_EQ(record.order.back().substr(0, c.expected.size()), c.expected);
        gtk_widget_destroy(std::exchange(window, nullptr));
    }
}
