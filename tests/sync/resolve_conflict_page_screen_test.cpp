// The Resolve Conflict page in a real window against the test sync service: a task's differing
// fields as cards with "Local" and "Cloud", "Local overrides cloud" that asks first and closes the
// page once accepted, a plan without a comparison, the set-the-key message of sealed cloud data;
// light and dark looks (saved when KSV_THEME_SCREENSHOT_DIR names a folder).
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "app/app_providers.hpp"
#include "app/intro_state.hpp"
#include "app/route_page.hpp"
#include "app/route_table.hpp"
#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "database/plan_dao.hpp"
#include "platform/event_loop.hpp"
#include "platform/master_key_text.hpp"
#include "platform/run.hpp"
#include "support/window_screenshot.hpp"
#include "sync/cloud_record.hpp"
#include "sync/resolve_conflict_page_state.hpp"
#include "sync/conflict_fixture.hpp"
#include "sync/sec_helper.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

bool resolvePageShows(GtkWidget* root, const std::string& text) {
    for (const std::string& t : shownTexts(root))
        if (t == text) return true;
    return false;
}

class ResolveConflictScreenTest : public ConflictServiceTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        Gtk::Main::init_gtkmm_internals();
        device = std::make_unique<ConflictDevice>("resolve-screen");
        enable(*device);
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(device->prefs->setBool("intro_done", true)));
        runUntilComplete(loadIntroState(IntroState::instance(), device->prefs));
        router = buildRouter(IntroState::instance());
        std::shared_ptr<SyncRepository> repo = device->repo;
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            sharedPreferencesProvider.overrideWithValue(device->prefs),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(device->prefs)),
            loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal),
            databaseProvider.overrideWithValue(device->db.get()),
            syncRepositoryProvider.overrideWith([repo](Ref) -> Task<std::shared_ptr<SyncRepository>> { co_return repo; })});
    }
    void TearDown() override {
        page.reset();
        if (window) gtk_widget_destroy(window);
        container.reset();
        EventLoop::instance().runUntilIdle();
    }

    void open(const std::string& type, const Uuid& u) {
        page.reset();
        if (window) gtk_widget_destroy(window);
        router->start("/me/sync-resolve/" + type + "/" + u.toBase64Url());
        const RoutePageFactory* factory = findRoutePage("syncResolve");
        ASSERT_NE(factory, nullptr);
        page = (*factory)(RoutePageContext{*container, *router, *device->db, router->current()});
        ASSERT_NE(page, nullptr);
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 640, 640);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(page->widget().gobj()));
        gtk_widget_show_all(window);
        ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(window) != 0; }));
    }
    bool shows(const std::string& text) {
        return spinUntil([&] { return resolvePageShows(window, text); }, std::chrono::seconds(10));
    }
    // Presses a choice and answers its question with `answer`.
    void choose(const std::string& choice, const std::string& answer) {
        GtkWidget* button = findButton(window, choice);
        ASSERT_NE(button, nullptr) << choice;
        ASSERT_TRUE(spinUntil([&] { return gtk_widget_is_sensitive(button) != 0; })) << choice;
        gtk_button_clicked(GTK_BUTTON(button));
        GtkWidget* dialog = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (dialog = shownDialog("Resolve Conflict")) != nullptr; })) << choice;
        GtkWidget* reply = findButton(dialog, answer);
        ASSERT_NE(reply, nullptr) << answer;
        gtk_button_clicked(GTK_BUTTON(reply));
    }

    std::unique_ptr<ConflictDevice> device;
    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<RoutePage> page;
    GtkWidget* window = nullptr;
};

// The fault: a comparison that leaves out a differing field or the two sides' labels, or a choice
// that runs without the question, or a page that stays open after the service accepted it.
TEST_F(ResolveConflictScreenTest, ATasksDifferencesAndLocalOverridesCloud) {
    const Uuid u = conflictedTask(*device, 2, 2);
    open("task", u);
    EXPECT_EQ(page->title(), "Resolve Conflict");
    ASSERT_TRUE(shows("cloud content"));
    EXPECT_TRUE(resolvePageShows(window, "Task"));
    EXPECT_TRUE(resolvePageShows(window, "local content"));
    EXPECT_TRUE(resolvePageShows(window, "Local "));
    EXPECT_TRUE(resolvePageShows(window, "Cloud "));
    EXPECT_TRUE(resolvePageShows(window, "Date"));

    choose("Local overrides cloud", "Cancel");
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(resolveRequests(), 0u);
    EXPECT_EQ(router->current().path, "/me/sync-resolve/task/" + u.toBase64Url());

    choose("Local overrides cloud", "Confirm");
    ASSERT_TRUE(spinUntil([&] { return router->current().path == "/"; }));
    EXPECT_EQ(row(*device, u).syncStatus, SyncStatus::applied);
    EXPECT_EQ(sync.row(kUser, "independentTasks", u.toJson())->data.value("content", ""), "local content");
}

// The fault: kinds without a comparison offering no choice, or a missing route page for them.
TEST_F(ResolveConflictScreenTest, APlanShowsNoComparisonButBothChoicesWork) {
    Plan plan;
    plan.model = PlanModel::parse("");
    const Uuid u = runUntilComplete(device->db->planDao().insert(plan));
    sync.putRow(kUser, "planInfos", u.toJson(), SyncJson::parse(R"({"json": "", "seq": 4})"), 3, "client-b");
    runUntilComplete(device->db->run([](Tx& tx) { tx.execute("UPDATE plan_infos SET sync_status = 'conflict'"); }));
    open("plan", u);
    ASSERT_TRUE(shows("This type doesn't support showing differences yet"));
    choose("Cloud overrides local", "Confirm");
    ASSERT_TRUE(spinUntil([&] { return router->current().path == "/"; }));
    const auto stored = runUntilComplete(device->db->planDao().getByUuid(u));
    EXPECT_EQ(stored->sync.syncStatus, SyncStatus::applied);
    EXPECT_EQ(stored->sync.version, 3);

    // In conflict again, now at the service's version: the local version is accepted.
    runUntilComplete(device->db->run([](Tx& tx) { tx.execute("UPDATE plan_infos SET sync_status = 'conflict'"); }));
    open("plan", u);
    ASSERT_TRUE(shows("This type doesn't support showing differences yet"));
    choose("Local overrides cloud", "Confirm");
    ASSERT_TRUE(spinUntil([&] { return router->current().path == "/"; }));
    EXPECT_EQ(runUntilComplete(device->db->planDao().getByUuid(u))->sync.syncStatus, SyncStatus::applied);
    EXPECT_EQ(sync.row(kUser, "planInfos", u.toJson())->version, 4);

    // Only the route's own kinds get this page; the root's "Unknown type" page takes the rest.
    router->start("/me/sync-resolve/ptask/" + u.toBase64Url());
    EXPECT_EQ((*findRoutePage("syncResolve"))(RoutePageContext{*container, *router, *device->db, router->current()}),
              nullptr);
}

// The fault: values this device cannot open written over readable local text.
TEST_F(ResolveConflictScreenTest, SealedCloudDataAsksForTheKey) {
    const Uuid u = conflictedTask(*device, 2, 2);
    const SecHelper other(generateMasterKey());
    SyncJson data = SyncJson::object();
    data["content"] = other.encryptValue("sealed");
    sync.putRow(kUser, "independentTasks", u.toJson(), data, 2, "client-b");
    open("task", u);
    ASSERT_TRUE(shows("local content"));
    choose("Cloud overrides local", "Confirm");
    ASSERT_TRUE(shows(sealedCloudDataText()));
    EXPECT_EQ(row(*device, u).content, "local content");
    EXPECT_EQ(row(*device, u).syncStatus, SyncStatus::conflict);
    EXPECT_FALSE(gtk_widget_is_sensitive(findButton(window, "Local overrides cloud")));
}

// The looks, in light and dark: the cards, the information banner and the two choices.
TEST_F(ResolveConflictScreenTest, LooksInLightAndDark) {
    AppTheme& theme = appTheme();
    const Uuid u = conflictedTask(*device, 2, 4);
    runUntilComplete(device->db->run([](Tx& tx) {
        tx.execute("UPDATE independent_tasks SET local_time = '09:30:00', tags_joined = 'home,errand'");
    }));
    for (bool dark : {false, true}) {
        theme.apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        open("task", u);
        ASSERT_TRUE(shows("cloud content"));
        choose("Local overrides cloud", "Confirm");
        ASSERT_TRUE(shows(cloudNewerText())) << "the service holds version 4";
        EXPECT_TRUE(resolvePageShows(window, "Start Time"));
        EXPECT_TRUE(resolvePageShows(window, "home, errand"));
        maybeSaveWindowScreenshot(window, "KSV_THEME_SCREENSHOT_DIR", std::string("resolve-conflict-") + (dark ? "dark" : "light"));
        // Back in conflict at the service's version, for the next round.
        runUntilComplete(device->db->run([](Tx& tx) { tx.execute("UPDATE independent_tasks SET version = 2"); }));
    }
}

}  // namespace
