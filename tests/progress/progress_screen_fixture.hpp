// The main window's root on a fixture database for the progress pages' screen tests: English,
// no day generation, the database override that the accounts list reads, the router started at
// "/progress" (and the page under test pushed over it).
#pragma once

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "app/app_providers.hpp"
#include "app/app_root.hpp"
#include "app/intro_state.hpp"
#include "app/route_table.hpp"
#include "app/widget_tree.hpp"
#include "database/app_database.hpp"
#include "database/progress_dao.hpp"
#include "engine/countdown_service.hpp"
#include "platform/event_loop.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

namespace ksv::test {

// Runs the real app root against a throwaway store and database so that tests can press its
// widgets and read both the screen and the stored rows. SetUp prepares preferences and the
// database, the test adds its accounts, and open() then builds router, provider container and
// window in that order. The lookup helpers search root unless given another widget, and most of
// them poll, because pages and dialogs appear only as the event loop runs. TearDown takes the
// widgets down before the container they were built from.
class ProgressScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        // No Gtk::Main object is created here, so gtkmm's wrapper tables are set up by hand; tests
        // need them for Glib::wrap(root).
        Gtk::Main::init_gtkmm_internals();
        dir = freshDir("progress-screen");
        store = std::make_shared<PreferenceStore>(dir / "prefs.json");
        db = AppDatabase::forPath(dir / "k.db");
        // Must be stored before open(), which loads the intro state from this store. The future is
        // a by-value parameter, so the coroutine keeps it alive while it is awaited.
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store->setBool("intro_done", true)));
        SettingsModel s;
        s.autoGenerateTasks = false;
        s.locale = "en";
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(SettingsRepository(store).save(s)));
    }
    void TearDown() override {
        for (GtkWidget* d : openDialogs()) gtk_widget_destroy(d);
        if (window) gtk_widget_destroy(window);
        // Lets work queued by the destroyed widgets finish while container, router and database
        // still exist.
        EventLoop::instance().runUntilIdle();
        container.reset();
        CountdownService::shutDown();
    }
    void open(const std::string& route) {
        runUntilComplete(loadIntroState(IntroState::instance(), store));
        router = buildRouter(IntroState::instance());
        router->start("/progress");
        // Pushed rather than started, so "/progress" stays underneath and a page that closes
        // itself, as the editor does after Save, has somewhere to return to.
        if (route != "/progress") router->push(route);
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            sharedPreferencesProvider.overrideWithValue(store),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
            loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal),
            databaseProvider.overrideWithValue(db.get()), planInferProvider.overrideWithValue(nullptr)});
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // Clears the pointer when the window goes by any route, so TearDown does not destroy it
        // twice.
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             static_cast<ProgressScreenTest*>(self)->window = nullptr;
                         }), this);
        gtk_window_set_default_size(GTK_WINDOW(window), 900, 800);
        root = createAppRoot(*container, *router, *db);
        gtk_container_add(GTK_CONTAINER(window), root);
        gtk_widget_show(window);
        // A failure here leaves only open(); the calling test carries on with its next line.
        ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(root); }));
    }
    static std::vector<GtkWidget*> openDialogs() {
        std::vector<GtkWidget*> out;
        GList* tops = gtk_window_list_toplevels();
        for (GList* t = tops; t; t = t->next)
            if (GTK_IS_DIALOG(t->data) && gtk_widget_get_mapped(GTK_WIDGET(t->data))) out.push_back(GTK_WIDGET(t->data));
        // Frees the list cells only; the widgets belong to GTK, and the returned pointers are
        // borrowed.
        g_list_free(tops);
        return out;
    }
    // Compares whole texts, so "5" is not found in "15" or "+5".
    bool shows(const std::string& text, GtkWidget* in = nullptr) {
        const auto t = shownTexts(in ? in : root);
        return std::find(t.begin(), t.end(), text) != t.end();
    }
    bool showsSoon(const std::string& text) { return spinUntil([&] { return shows(text); }, std::chrono::seconds(10)); }
    std::string allTexts(GtkWidget* in = nullptr) {
        std::string s;
        for (const std::string& t : shownTexts(in ? in : root)) s += "[" + t + "] ";
        return s;
    }
    // Gives the last poll's result, which is null if no such button turned up in ten seconds.
    GtkWidget* shownButton(const std::string& name, GtkWidget* in = nullptr) {
        GtkWidget* found = nullptr;
        spinUntil([&] {
            found = findButton(in ? in : root, name);
            return found && gtk_widget_get_mapped(found);
        }, std::chrono::seconds(10));
        return found;
    }
    GtkWidget* dialogNamed(const std::string& name) {
        GtkWidget* found = nullptr;
        spinUntil([&] {
            found = shownToplevel(name);
            return found && gtk_widget_get_mapped(found);
        }, std::chrono::seconds(10));
        return found;
    }
    GtkWidget* dialogTitled(const std::string& title) {
        GtkWidget* found = nullptr;
        spinUntil([&] { return (found = shownDialog(title)) != nullptr; }, std::chrono::seconds(10));
        return found;
    }
    Uuid add(const std::string& name, ProgressDebtMode mode) {
        return runUntilComplete(db->progressDao().addProgressAccount(name, mode, true));
    }
    // Reads the database, not the page, and expects the account to exist.
    ProgressDebtModel get(const Uuid& u) { return runUntilComplete(db->progressDao().getProgress(u)).value(); }

    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    // Declared before container, which holds a raw pointer to it and so is destroyed first.
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    GtkWidget* window = nullptr;
    GtkWidget* root = nullptr;
};

}  // namespace ksv::test
