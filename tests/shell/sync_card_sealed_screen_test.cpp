// The sync card of a device without the key once the account's data is sealed on the user's
// other devices: it says why this device's changes wait, and offers Add Key; with the key the
// message goes. While it cannot tell whether the account is sealed, it says that instead.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "app/app_root.hpp"
#include "app/intro_state.hpp"
#include "app/route_table.hpp"
#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "engine/countdown_service.hpp"
#include "platform/event_loop.hpp"
#include "platform/master_key_text.hpp"
#include "platform/run.hpp"
#include "database/task_dao.hpp"
#include "model/task_model.hpp"
#include "shell/account_flows_fixture.hpp"
#include "sync/sync_engine.hpp"
#include "sync/sync_repository.hpp"
#include "support/widget_events.hpp"
#include "support/window_screenshot.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

class SyncCardSealedScreenTest : public test::AccountFlowsFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        Gtk::Main::init_gtkmm_internals();
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(prefs->setBool("intro_done", true)));
        SettingsModel s;
        s.autoGenerateTasks = false;
        s.locale = "en";
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(SettingsRepository(prefs).save(s)));
    }
    void TearDown() override {
        if (window) gtk_widget_destroy(window);
        EventLoop::instance().runUntilIdle();
        container.reset();
        CountdownService::shutDown();
    }
    void openAccountPage() {
        runUntilComplete(loadIntroState(IntroState::instance(), prefs));
        router = buildRouter(IntroState::instance());
        router->start("/");
        router->push("/me");
        std::vector<ProviderOverride> o = accountOverrides();
        o.push_back(appModeProvider.overrideWithValue(AppMode::normal));
        container = std::make_unique<ProviderContainer>(std::move(o));
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             static_cast<SyncCardSealedScreenTest*>(self)->window = nullptr;
                         }), this);
        gtk_window_set_default_size(GTK_WINDOW(window), 900, 900);
        root = createAppRoot(*container, *router, *db);
        gtk_container_add(GTK_CONTAINER(window), root);
        gtk_widget_show(window);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(root); }));
    }
    bool shows(const std::string& text) {
        const auto t = test::shownTexts(root);
        return std::find(t.begin(), t.end(), text) != t.end();
    }
    bool showsSoon(const std::string& text) { return test::spinUntil([&] { return shows(text); }, 10s); }
    std::string allTexts() {
        std::string s;
        for (const std::string& t : test::shownTexts(root)) s += "[" + t + "] ";
        return s;
    }
    GtkWidget* shownButton(const std::string& name) {
        GtkWidget* found = nullptr;
        test::spinUntil([&] {
            found = test::findButton(root, name);
            return found && gtk_widget_get_mapped(found);
        }, 10s);
        return found;
    }
    void screenshots(const std::string& name) {
        AppTheme& theme = appTheme();
        for (const bool dark : {false, true}) {
            theme.apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
            test::spinUntil([] { return false; }, 200ms);
            test::maybeSaveWindowScreenshot(window, "KSV_THEME_SCREENSHOT_DIR", name + (dark ? "-dark" : "-light"));
        }
        theme.apply(ThemeMode::light, 0xFF2196F3);
    }

    // The account page, signed in, with sync switched on through the card's own dialog.
    void enableSyncFromTheCard() {
        openAccountPage();
        signIn(*container);
        ASSERT_NE(shownButton("Enable Sync"), nullptr) << allTexts();
        gtk_button_clicked(GTK_BUTTON(shownButton("Enable Sync")));
        GtkWidget* dialog = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::shownDialog("Enable Sync")) != nullptr; }, 10s));
        gtk_entry_set_text(GTK_ENTRY(test::findEntry(dialog, "Password")), kPassword);
        gtk_button_clicked(GTK_BUTTON(test::findButton(dialog, "Enable")));
        ASSERT_TRUE(showsSoon("Start sync")) << allTexts();
    }

    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    GtkWidget* window = nullptr;
    GtkWidget* root = nullptr;
};

// Catches a card that says nothing while this device's changes wait for the key (the user would
// take them for sent), or that keeps saying it once the key is there.
TEST_F(SyncCardSealedScreenTest, TheCardSaysThatChangesWaitForTheKey) {
    ASSERT_NO_FATAL_FAILURE(enableSyncFromTheCard());
    EXPECT_FALSE(shows(sealedAccountText()));

    // As a download that brought values sealed on another device leaves it.
    AccountRecord sealed;
    sealed.account = kUser;
    sealed.found = AccountFound::sealed;
    sealed.rowsAccount = kUser;
    test::awaitOnLoop(db->deviceDao().saveAccountRecord(sealed));
    container->invalidate(tokenRepositoryProvider);
    ASSERT_TRUE(showsSoon(sealedAccountText())) << allTexts();
    EXPECT_NE(shownButton("Add Key"), nullptr) << allTexts();
    EXPECT_EQ(test::findButton(root, "Delete Key"), nullptr);
    screenshots("sync-card-waits-for-key");

    auto tokens = loadedTokens(*container);
    test::awaitOnLoop(tokens->setMasterKeyText(masterKeyToText(generateMasterKey())));
    container->invalidate(tokenRepositoryProvider);
    EXPECT_TRUE(test::spinUntil([&] { return !shows(sealedAccountText()); }, 10s)) << allTexts();
    EXPECT_NE(shownButton("Copy Key"), nullptr) << allTexts();
}

// Catches a card that says nothing, or that the account is encrypted, while this device's changes
// wait because the look at the account's data failed; and one that keeps saying so once a look
// has succeeded.
TEST_F(SyncCardSealedScreenTest, TheCardSaysWhenItCouldNotTellWhetherTheAccountIsSealed) {
    ASSERT_NO_FATAL_FAILURE(enableSyncFromTheCard());

    // The account's document down (a complete look: nothing sealed), a task written here, and
    // passes whose look at the others' changes fails (and so does their own download).
    const std::shared_ptr<SyncRepository> repository =
        test::awaitOnLoop(container->future(syncRepositoryProvider), 10s);
    ASSERT_TRUE(test::awaitOnLoop(repository->fullDownload(nullptr), 20s).success);
    sync.failDeltaDownloads(1000);
    TaskModel task = TaskModel::create(DateTime::now());
    task.content = "Waits for a look";
    const Uuid u = test::awaitOnLoop(db->taskDao().insertTask(task));
    // A pass asked for here, or the one the new task triggers, whichever runs.
    (void)test::awaitOnLoop(repository->syncNow(), 20s);
    ASSERT_TRUE(showsSoon(accountNotKnownText())) << allTexts();
    EXPECT_FALSE(shows(sealedAccountText()));
    EXPECT_FALSE(sync.row(kUser, "independentTasks", u.toJson()).has_value());
    screenshots("sync-card-could-not-look");

    sync.failDeltaDownloads(0);
    EXPECT_TRUE(test::spinUntil(
        [&] {
            (void)test::awaitOnLoop(repository->syncNow(), 20s);
            return sync.row(kUser, "independentTasks", u.toJson()).has_value();
        },
        20s));
    EXPECT_TRUE(test::spinUntil([&] { return !shows(accountNotKnownText()); }, 10s)) << allTexts();
}

}  // namespace
