// The settings page in a real window under the test display, inside the main window's root:
// the latitude check and Save's message, the colour that recolours at once, Cancel, and Back on a
// dirty page asking first.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "app/app_providers.hpp"
#include "app/app_root.hpp"
#include "app/intro_state.hpp"
#include "app/route_table.hpp"
#include "app/theme/app_theme.hpp"
#include "database/app_database.hpp"
#include "platform/event_loop.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "widget_tree.hpp"

using namespace ksv;

namespace {

GtkWidget* findSettingsWidget(GtkWidget* w, const std::function<bool(GtkWidget*)>& match) {
    if (match(w)) return w;
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next) found = findSettingsWidget(GTK_WIDGET(c->data), match);
    g_list_free(children);
    return found;
}

bool shownNow(GtkWidget* w) {
    for (GtkWidget* p = w; p; p = gtk_widget_get_parent(p))
        if (!gtk_widget_get_visible(p)) return false;
    return true;
}

class SettingsPageScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        dir = test::freshDir("settings_screen");
        store = std::make_shared<PreferenceStore>(dir / "prefs.json");
        db = AppDatabase::forPath(dir / "k.db");
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store->setBool("intro_done", true)));
        runUntilComplete(loadIntroState(intro, store));
        router = buildRouter(intro);
        router->start("/");
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            sharedPreferencesProvider.overrideWithValue(store),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
            loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal)});
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
        root = createAppRoot(*container, *router, *db);
        gtk_container_add(GTK_CONTAINER(window), root);
        gtk_widget_show(window);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(root); }));
        router->push("/settings");
        ASSERT_TRUE(test::spinUntil([&] { return named("Latitude", GTK_TYPE_ENTRY) != nullptr; })) << "the settings page did not open";
    }
    void TearDown() override {
        if (window) gtk_widget_destroy(window);
        EventLoop::instance().runUntilIdle();
    }
    // The shown control of this kind with this accessible name (labels carry their text as a
    // name too, so the kind is part of the search).
    GtkWidget* named(const std::string& name, GType kind = GTK_TYPE_WIDGET) {
        return findSettingsWidget(root, [&](GtkWidget* w) {
            return G_TYPE_CHECK_INSTANCE_TYPE(w, kind) && !GTK_IS_LABEL(w) && shownNow(w) && test::accessibleNameOf(w) == name;
        });
    }
    bool showsLabel(const std::string& text) {
        return findSettingsWidget(root, [&](GtkWidget* w) {
                   return GTK_IS_LABEL(w) && shownNow(w) && text == gtk_label_get_text(GTK_LABEL(w));
               }) != nullptr;
    }
    void type(const std::string& field, const std::string& text) {
        GtkWidget* entry = named(field, GTK_TYPE_ENTRY);
        ASSERT_TRUE(entry && GTK_IS_ENTRY(entry)) << field;
        gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
        EventLoop::instance().runUntilIdle();
    }
    void press(const std::string& button) {
        GtkWidget* b = named(button, GTK_TYPE_BUTTON);
        ASSERT_TRUE(b && GTK_IS_BUTTON(b)) << button;
        gtk_button_clicked(GTK_BUTTON(b));
        EventLoop::instance().runUntilIdle();
    }
    // The dialog window with this title, once it is shown.
    GtkWidget* dialogTitled(const std::string& title) {
        GtkWidget* found = nullptr;
        test::spinUntil(
            [&] {
                GList* tops = gtk_window_list_toplevels();
                for (GList* t = tops; t; t = t->next) {
                    auto* w = GTK_WIDGET(t->data);
                    const char* wt = gtk_window_get_title(GTK_WINDOW(w));
                    if (gtk_widget_get_visible(w) && wt && title == wt) found = w;
                }
                g_list_free(tops);
                return found != nullptr;
            },
            std::chrono::seconds(5));
        return found;
    }

    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    std::unique_ptr<AppDatabase> db;
    IntroState intro;
    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    GtkWidget* window = nullptr;
    GtkWidget* root = nullptr;
};

// Latitude 95 shows "Invalid" at once and Save stays with the range message; nothing is stored.
TEST_F(SettingsPageScreenTest, LatitudeOutOfRangeBlocksSave) {
    EXPECT_FALSE(named("Save", GTK_TYPE_BUTTON)) << "a clean page offers no Save";
    GtkWidget* zone = named("Timezone", GTK_TYPE_BUTTON);
    ASSERT_NE(zone, nullptr);
    EXPECT_NE(findSettingsWidget(zone, [](GtkWidget* w) { return GTK_IS_LABEL(w) && std::string("None") == gtk_label_get_text(GTK_LABEL(w)); }),
              nullptr)
        << "no zone set reads None";
    type("Latitude", "95");
    EXPECT_TRUE(showsLabel("Invalid"));
    press("Save");
    EXPECT_TRUE(showsLabel("Latitude must be between -90 and 90"));
    EXPECT_EQ(router->current().path, "/settings");
    EXPECT_FALSE(store->containsKey("settings_location_lat"));
    type("Latitude", "45");
    press("Save");
    EXPECT_TRUE(test::spinUntil([&] { return router->current().path == "/"; }, std::chrono::seconds(5)));
    EXPECT_EQ(store->getDouble("settings_location_lat"), 45.0);
}

// A colour recolours the program at once and is stored without Save; the page stays clean.
TEST_F(SettingsPageScreenTest, ThemeColourAppliesAtOnce) {
    const auto before = currentColorScheme().primary.argb();
    press("Green");
    EXPECT_TRUE(test::spinUntil([&] { return currentColorScheme().primary.argb() != before; }, std::chrono::seconds(5)));
    EXPECT_EQ(store->getInt("settings_theme_color"), 0xFF4CAF50);
    EXPECT_FALSE(named("Save", GTK_TYPE_BUTTON));
}

// Cancel drops the edit without asking; Back on a dirty page asks, and Discard leaves.
TEST_F(SettingsPageScreenTest, CancelAndBackOnADirtyPage) {
    type("Auto-delete trashed tasks older than (days)", "9");
    ASSERT_TRUE(named("Cancel", GTK_TYPE_BUTTON));
    press("Cancel");
    EXPECT_TRUE(test::spinUntil([&] { return router->current().path == "/"; }, std::chrono::seconds(5)));
    EXPECT_EQ(SettingsRepository(store).load().trashCleanupDays, 180);

    router->push("/settings");
    ASSERT_TRUE(test::spinUntil([&] { return named("Latitude", GTK_TYPE_ENTRY) != nullptr; }));
    type("Auto-delete trashed tasks older than (days)", "9");
    GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
    key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    key->key.keyval = GDK_KEY_Escape;
    gtk_widget_event(root, key);
    gdk_event_free(key);
    GtkWidget* dialog = dialogTitled("Save Changes");
    ASSERT_NE(dialog, nullptr) << "Back on a dirty page did not ask";
    EXPECT_EQ(router->current().path, "/settings");
    GtkWidget* discard = findSettingsWidget(dialog, [](GtkWidget* w) {
        return GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) && std::string("Discard") == gtk_button_get_label(GTK_BUTTON(w));
    });
    ASSERT_NE(discard, nullptr);
    gtk_button_clicked(GTK_BUTTON(discard));
    EXPECT_TRUE(test::spinUntil([&] { return router->current().path == "/"; }, std::chrono::seconds(5)));
    EXPECT_EQ(SettingsRepository(store).load().trashCleanupDays, 180);
}

}  // namespace
