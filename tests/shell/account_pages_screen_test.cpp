// The account page, the sign-in page, the sync card and the dashboard in a real window under the
// test display, through the main window's root, over the test services on 127.0.0.1 and a memory
// keyring: signed out, signing in, the card before and after Enable Sync, the card while the
// stored key cannot be read, and the dashboard's conflict list. With KSV_THEME_SCREENSHOT_DIR set, the pages are saved in light and dark.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "app/app_root.hpp"
#include "app/intro_state.hpp"
#include "app/route_table.hpp"
#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "database/clipping_category_dao.hpp"
#include "database/task_dao.hpp"
#include "engine/countdown_service.hpp"
#include "model/task_model.hpp"
#include "platform/event_loop.hpp"
#include "platform/run.hpp"
#include "shell/account_flows_fixture.hpp"
#include "sync/sync_repository.hpp"
#include "support/widget_events.hpp"
#include "support/window_screenshot.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

class AccountPagesScreenTest : public test::AccountFlowsFixture {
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
    void open(const std::string& route) {
        runUntilComplete(loadIntroState(IntroState::instance(), prefs));
        router = buildRouter(IntroState::instance());
        router->start("/");
        router->push(route);
        std::vector<ProviderOverride> o = accountOverrides();
        o.push_back(appModeProvider.overrideWithValue(AppMode::normal));
        container = std::make_unique<ProviderContainer>(std::move(o));
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             static_cast<AccountPagesScreenTest*>(self)->window = nullptr;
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
    bool showsStartingSoon(const std::string& prefix) {
        return test::spinUntil([&] {
            for (const auto& t : test::shownTexts(root))
                if (t.starts_with(prefix)) return true;
            return false;
        }, 10s);
    }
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
    void type(const std::string& entryName, const std::string& text) {
        GtkWidget* entry = test::findEntry(root, entryName);
        ASSERT_NE(entry, nullptr) << entryName;
        gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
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

    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    GtkWidget* window = nullptr;
    GtkWidget* root = nullptr;
};

}  // namespace

// Catches the signed-out page without its way in, a sign-in that leaves the page open or the
// header empty, and the card missing its closed-state controls or the device figures.
TEST_F(AccountPagesScreenTest, SignInFromTheAccountPageShowsTheCard) {
    sync.setAccountLimits(3, 1048576);
    open("/me");
    ASSERT_TRUE(showsSoon("Not logged in")) << allTexts();
    GtkWidget* signIn = shownButton("Sign in with Account");
    ASSERT_NE(signIn, nullptr) << allTexts();
    EXPECT_FALSE(shows("Logout"));
    screenshots("account-signed-out");

    gtk_button_clicked(GTK_BUTTON(signIn));
    ASSERT_TRUE(test::spinUntil([&] { return router->current().location == "/me/email-login"; }, 10s));
    ASSERT_TRUE(showsSoon("Don't have an account?")) << allTexts();
    GtkWidget* login = shownButton("Login");
    ASSERT_NE(login, nullptr);
    gtk_button_clicked(GTK_BUTTON(login));
    EXPECT_TRUE(showsSoon("Enter your password")) << allTexts();  // nothing typed: refused in place
    EXPECT_EQ(router->current().location, "/me/email-login");
    type("Username", kUser);
    type("Password", kPassword);
    screenshots("login-page");
    gtk_button_clicked(GTK_BUTTON(login));
    ASSERT_TRUE(test::spinUntil([&] { return router->current().location == "/me"; }, 10s));
    ASSERT_TRUE(showsSoon(std::string("Hi, ") + kUser + "!")) << allTexts();
    EXPECT_TRUE(shows("ada@example.com")) << allTexts();  // the account's address, not the empty field
    EXPECT_FALSE(shows("Email not verified"));
    ASSERT_NE(shownButton("Enable Sync"), nullptr) << allTexts();
    EXPECT_NE(shownButton("Decrypt Data"), nullptr);
    EXPECT_NE(shownButton("Add Key"), nullptr);
    EXPECT_TRUE(shows("0.0%"));
    EXPECT_FALSE(shows("Start sync"));
    screenshots("account-signed-in");

    // Enable Sync asks for the password only; the card then turns to the manual pass, the
    // dashboard entry and the panel, with the service's figures counting this device.
    gtk_button_clicked(GTK_BUTTON(shownButton("Enable Sync")));
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::shownDialog("Enable Sync")) != nullptr; }, 10s));
    EXPECT_EQ(test::findEntry(dialog, "Username"), nullptr);
    GtkWidget* password = test::findEntry(dialog, "Password");
    ASSERT_NE(password, nullptr);
    gtk_entry_set_text(GTK_ENTRY(password), kPassword);
    test::maybeSaveWindowScreenshot(dialog, "KSV_THEME_SCREENSHOT_DIR", "enable-sync-dialog");
    gtk_button_clicked(GTK_BUTTON(test::findButton(dialog, "Enable")));
    ASSERT_TRUE(showsStartingSoon("Client ID: ")) << allTexts();
    ASSERT_TRUE(showsSoon("Start sync")) << allTexts();
    EXPECT_TRUE(showsSoon("1/3")) << allTexts();
    EXPECT_TRUE(shows("0 KB / 1.0 GB")) << allTexts();
    EXPECT_NE(shownButton("Full Upload"), nullptr) << allTexts();
    EXPECT_NE(shownButton("Pause Sync"), nullptr);
    EXPECT_NE(shownButton("Sync Dashboard"), nullptr);
    EXPECT_FALSE(shows("Enable Sync"));
    screenshots("account-sync-enabled");

    // With no key stored yet, Full Upload offers to seal the upload and starts on that choice.
    gtk_button_clicked(GTK_BUTTON(shownButton("Full Upload")));
    GtkWidget* upload = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (upload = test::shownDialog("Full Upload")) != nullptr; }, 10s));
    GtkWidget* generate = test::findButton(upload, "Generate key and encrypt upload");
    GtkWidget* plain = test::findButton(upload, "Upload without encryption");
    ASSERT_NE(generate, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(generate)));
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(plain)));
    for (const bool dark : {false, true}) {
        appTheme().apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        test::spinUntil([] { return false; }, 200ms);
        test::maybeSaveWindowScreenshot(upload, "KSV_THEME_SCREENSHOT_DIR",
                                        dark ? "full-upload-dialog-dark" : "full-upload-dialog-light");
    }
    appTheme().apply(ThemeMode::light, 0xFF2196F3);
    gtk_button_clicked(GTK_BUTTON(test::findButton(upload, "Cancel")));
    ASSERT_TRUE(test::spinUntil([&] { return test::shownDialog("Full Upload") == nullptr; }, 10s));

    gtk_button_clicked(GTK_BUTTON(shownButton("Logout")));
    EXPECT_TRUE(showsSoon("Not logged in")) << allTexts();
    EXPECT_FALSE(shows("Start sync"));
}

// Catches a card that gives no word of why nothing syncs while the stored key cannot be read, or
// offers no way out (adding the key again, or deleting it).
TEST_F(AccountPagesScreenTest, TheCardSaysWhenTheKeyCannotBeRead) {
    open("/me");
    signIn(*container);
    ASSERT_NE(shownButton("Enable Sync"), nullptr) << allTexts();
    gtk_button_clicked(GTK_BUTTON(shownButton("Enable Sync")));
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::shownDialog("Enable Sync")) != nullptr; }, 10s));
    gtk_entry_set_text(GTK_ENTRY(test::findEntry(dialog, "Password")), kPassword);
    gtk_button_clicked(GTK_BUTTON(test::findButton(dialog, "Enable")));
    ASSERT_TRUE(showsSoon("Start sync")) << allTexts();
    EXPECT_FALSE(shows(keyUnreadableText()));

    awaitOnLoop(secrets->write(TokenRepository::kMasterKeyKey, "KSVA-NOT-A-KEY!"));
    container->invalidate(tokenRepositoryProvider);
    ASSERT_TRUE(showsSoon(keyUnreadableText())) << allTexts();
    EXPECT_NE(shownButton("Add Key"), nullptr) << allTexts();
    EXPECT_NE(shownButton("Delete Key"), nullptr) << allTexts();
    EXPECT_EQ(test::findButton(root, "Copy Key"), nullptr);
    screenshots("sync-card-key-unreadable");

    // Deleting the key lets sync go on (in clear, as the user chose): the message goes.
    gtk_button_clicked(GTK_BUTTON(shownButton("Delete Key")));
    GtkWidget* confirm = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (confirm = test::shownDialog("Delete Key")) != nullptr; }, 10s));
    gtk_button_clicked(GTK_BUTTON(test::findButton(confirm, "Delete")));
    EXPECT_TRUE(test::spinUntil([&] { return !shows(keyUnreadableText()); }, 10s)) << allTexts();
    EXPECT_EQ(secrets->items().count(TokenRepository::kMasterKeyKey), 0u);
}

// Catches a conflict list that never leaves its loading rows, a task in conflict missing from
// "Tasks", and "No conflicts" shown beside rows.
TEST_F(AccountPagesScreenTest, DashboardListsTheConflicts) {
    TaskModel task = TaskModel::create(DateTime::now());
    task.content = "edited on two devices";
    task.uuid = awaitOnLoop(db->taskDao().insertTask(task));
    awaitOnLoop(db->run([](Tx& tx) { tx.execute("UPDATE independent_tasks SET sync_status = 'conflict'", {}); }));
    // Rows without a page of their own: a rejected clipping category, a day record in conflict.
    ClippingCatg links;
    links.name = "Links";
    links.sync.enableSync = true;
    awaitOnLoop(db->clippingCategoryDao().insertCategory(links));
    awaitOnLoop(db->run([](Tx& tx) {
        tx.execute("UPDATE clipping_categories SET sync_status = 'rejected'", {});
        tx.execute("INSERT INTO events_in_day (uuid, date, timezone, plan_is_updated, updated_at, created_at, version,"
                   " sync_status, last_modified_by, enable_sync)"
                   " VALUES (randomblob(16), '2026-12-17', '', 0, 1, 1, 2, 'conflict', '', 1)",
                   {});
    }));
    open("/me/sync-dashboard");
    ASSERT_TRUE(showsSoon("edited on two devices")) << allTexts();
    EXPECT_TRUE(shows("Tasks"));
    EXPECT_TRUE(shows("Conflicts"));
    EXPECT_FALSE(shows("No conflicts"));
    EXPECT_NE(shownButton("Free up sync space"), nullptr);
    ASSERT_TRUE(showsSoon("Clipping Category: Links")) << allTexts();
    EXPECT_TRUE(shows("To Resolve Here"));
    EXPECT_TRUE(shows("Day: 2026-12-17"));
    EXPECT_TRUE(shows("Rejected"));
    EXPECT_NE(shownButton("Local overrides cloud: Clipping Category: Links"), nullptr) << allTexts();
    EXPECT_NE(shownButton("Cloud overrides local: Day: 2026-12-17"), nullptr) << allTexts();
    screenshots("sync-dashboard");

    // The row opens the task's edit page, whose frame offers the resolve page.
    GtkWidget* label = test::findWidget(root, [](GtkWidget* w) {
        return GTK_IS_LABEL(w) && gtk_widget_get_mapped(w) &&
               std::string(gtk_label_get_text(GTK_LABEL(w))) == "edited on two devices";
    });
    ASSERT_NE(label, nullptr);
    GtkWidget* row = label;
    while (row && !gtk_widget_get_can_focus(row)) row = gtk_widget_get_parent(row);
    ASSERT_NE(row, nullptr);
    test::sendKeyTo(row, GDK_KEY_Return);
    ASSERT_TRUE(test::spinUntil([&] { return router->current().location == "/task/" + task.uuid->toBase64Url() + "/edit"; },
                                10s))
        << router->current().location;
    GtkWidget* resolve = shownButton("Resolve Conflict");
    ASSERT_NE(resolve, nullptr) << allTexts();
    gtk_button_clicked(GTK_BUTTON(resolve));
    EXPECT_TRUE(test::spinUntil([&] { return router->current().location.starts_with("/me/sync-resolve/"); }, 10s))
        << router->current().location;
    router->pop();
    router->pop();
    ASSERT_TRUE(test::spinUntil([&] { return router->current().location == "/me/sync-dashboard"; }, 10s));

    awaitOnLoop(db->run([](Tx& tx) {
        for (const char* table : {"independent_tasks", "clipping_categories", "events_in_day"})
            tx.execute(std::string("UPDATE ") + table + " SET sync_status = 'applied'", {});
    }));
    GtkWidget* refresh = shownButton("Refresh");
    ASSERT_NE(refresh, nullptr) << allTexts();
    gtk_button_clicked(GTK_BUTTON(refresh));
    EXPECT_TRUE(showsSoon("No conflicts")) << allTexts();
    EXPECT_FALSE(shows("edited on two devices"));
}
