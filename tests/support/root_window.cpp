/*
 * Runs the whole application in a real GTK window over preferences and a database in a fresh
 * directory. The constructor prepares the storage and marks the intro as done; open then builds
 * the router, the provider container and the widget tree on top of it.
 */
#include "support/root_window.hpp"

#include <gtk/gtk.h>

#include "app/app_providers.hpp"
#include "app/app_root.hpp"
#include "app/route_table.hpp"
#include "database/app_database.hpp"
#include "platform/event_loop.hpp"
#include "platform/logger.hpp"
#include "platform/preference_store.hpp"
#include "platform/provider.hpp"
#include "platform/router.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

namespace ksv::test {

namespace {

// Wraps a future as a task for runUntilComplete. Taking it by value keeps it in the coroutine's
// frame while suspended.
Task<void> awaitRootWindowWrite(Future<void> f) { co_await f; }

}  // namespace

RootWindow::RootWindow(const std::string& name)
    : dir(freshDir(name)), store(std::make_shared<PreferenceStore>(dir / "prefs.json")),
      db(AppDatabase::forPath(dir / "k.db")) {
    runUntilComplete(awaitRootWindowWrite(store->setBool("intro_done", true)));
}

RootWindow::~RootWindow() {
    if (window) gtk_widget_destroy(window);
    // Work left queued by destroying the widgets runs now, while the container, router and
    // database members still exist.
    EventLoop::instance().runUntilIdle();
}

bool RootWindow::open(int width, int height) {
    // Reads the flag the constructor stored, and must finish before the router is built from this
    // state.
    runUntilComplete(loadIntroState(intro, store));
    router = buildRouter(intro);
    router->start("/");
    container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        sharedPreferencesProvider.overrideWithValue(store),
        settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
        loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal)});
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    root = createAppRoot(*container, *router, *db);
    gtk_container_add(GTK_CONTAINER(window), root);
    gtk_widget_show(window);
    // Mapping happens as the loop runs, so wait for it; false means the root was not mapped in
    // time.
    return spinUntil([&] { return gtk_widget_get_mapped(root); });
}

}  // namespace ksv::test
