// The filter button and its popup in a real window: Confirm sets and saves the filter, Clear
// saves the empty one, dismissing changes nothing; the simple form and the tag picker inside it;
// the banner follows what was confirmed and clears it.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include <gtkmm/box.h>

#include "app/app_providers.hpp"
#include "app/filter_providers.hpp"
#include "app/widgets/filter_banner.hpp"
#include "app/widgets/filter_button.hpp"
#include "model/search_filter_saving.hpp"
#include "platform/event_loop.hpp"
#include "platform/preference_store.hpp"
#include "platform/provider.hpp"
#include "support/test_env.hpp"
#include "widget_tree.hpp"

using namespace ksv;

namespace {

class FilterPopupScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        Gtk::Main::init_gtkmm_internals();
        dir = test::freshDir("filter-popup");
        store = std::make_shared<PreferenceStore>(dir / "prefs.json");
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            sharedPreferencesProvider.overrideWithValue(store),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
            loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal)});
    }
    void TearDown() override {
        GtkWidget* popup = test::shownToplevel("filter-popup");
        if (popup) gtk_dialog_response(GTK_DIALOG(popup), GTK_RESPONSE_DELETE_EVENT);
        buttons.clear();
        if (window) gtk_widget_destroy(window);
        EventLoop::instance().runUntilIdle();
    }
    FilterButton& showButton(FilterPopupFields fields) {
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 600, 500);
        buttons.push_back(std::make_unique<FilterButton>(*container, std::move(fields)));
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(buttons.back()->widget().gobj()));
        gtk_widget_show(window);
        EXPECT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(window); }));
        return *buttons.back();
    }
    GtkWidget* openPopup() {
        GtkWidget* button = test::findButton(window, "Filter");
        EXPECT_NE(button, nullptr);
        if (!button) return nullptr;
        gtk_button_clicked(GTK_BUTTON(button));
        GtkWidget* popup = nullptr;
        EXPECT_TRUE(test::spinUntil([&] { return (popup = test::shownToplevel("filter-popup")) != nullptr; }));
        return popup;
    }
    bool popupClosed() {
        return test::spinUntil([] { return test::shownToplevel("filter-popup") == nullptr; });
    }
    void press(GtkWidget* root, const std::string& name) {
        GtkWidget* b = test::findButton(root, name);
        ASSERT_NE(b, nullptr) << name;
        gtk_button_clicked(GTK_BUTTON(b));
    }
    // What another process would read from the preference file.
    std::optional<SearchModel> savedFilter() {
        std::optional<SearchModel> found;
        test::spinUntil([&] {
            PreferenceStore other(dir / "prefs.json");
            if (!other.getString("ksv_filter")) return false;
            found = loadSavedFilter(other);
            return true;
        }, std::chrono::seconds(5));
        return found;
    }
    SearchModel active() { return container->read(filterProvider); }

    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    std::unique_ptr<ProviderContainer> container;
    std::vector<std::unique_ptr<FilterButton>> buttons;
    GtkWidget* window = nullptr;
};

// The road of the main window: a keyword and a switch confirmed reach the active filter and the
// preference file; the popup opened again starts from them; Clear saves the empty filter and
// closes at once.
TEST_F(FilterPopupScreenTest, ConfirmSavesAndClearSavesTheEmptyFilter) {
    showButton({});
    GtkWidget* popup = openPopup();
    ASSERT_NE(popup, nullptr);
    // My Day's form: no tag picker.
    EXPECT_EQ(test::findEntry(popup, "tags"), nullptr);
    GtkWidget* keyword = test::findEntry(popup, "Keyword...");
    ASSERT_NE(keyword, nullptr);
    EXPECT_EQ(test::findButton(popup, "Clear keyword"), nullptr) << "no clear mark on an empty field";
    gtk_entry_set_text(GTK_ENTRY(keyword), " read ");
    EXPECT_NE(test::findButton(popup, "Clear keyword"), nullptr);
    press(popup, "Show Children");
    press(popup, "Confirm");
    ASSERT_TRUE(popupClosed());
    SearchModel expected;
    expected.keyword = " read ";
    expected.includeChildren = true;
    EXPECT_EQ(active(), expected);
    EXPECT_EQ(savedFilter(), expected);

    popup = openPopup();
    ASSERT_NE(popup, nullptr);
    keyword = test::findEntry(popup, "Keyword...");
    ASSERT_NE(keyword, nullptr);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(keyword)), " read ");
    GtkWidget* children = test::findButton(popup, "Show Children");
    ASSERT_NE(children, nullptr);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(children)));
    press(popup, "Clear");
    ASSERT_TRUE(popupClosed());
    EXPECT_EQ(active(), SearchModel{});
    EXPECT_TRUE(test::spinUntil([&] {
        PreferenceStore other(dir / "prefs.json");
        return other.getString("ksv_filter") && loadSavedFilter(other) == SearchModel{};
    }, std::chrono::seconds(5)));
}

// Dismissing the popup (Escape, the window's close, a press beside it) leaves the filter and the
// file alone, also after edits in the form; the clear mark empties the field without confirming.
TEST_F(FilterPopupScreenTest, DismissingChangesNothing) {
    SearchModel start;
    start.keyword = "gym";
    container->notifier(filterProvider).setFilter(start);
    showButton({});
    GtkWidget* popup = openPopup();
    ASSERT_NE(popup, nullptr);
    press(popup, "Clear keyword");
    GtkWidget* keyword = test::findEntry(popup, "Keyword...");
    ASSERT_NE(keyword, nullptr);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(keyword)), "");
    press(popup, "Show Deleted");
    gtk_dialog_response(GTK_DIALOG(popup), GTK_RESPONSE_DELETE_EVENT);
    ASSERT_TRUE(popupClosed());
    EXPECT_EQ(active(), start);
    EXPECT_EQ(savedFilter(), start);
    // The button opens a popup again afterwards; a press on the popup keeps it, one on the
    // window below (which GTK hands to the modal popup) closes it without changes.
    popup = openPopup();
    ASSERT_NE(popup, nullptr);
    press(popup, "Show Hidden");
    // A press inside the target's body: the popup's own title bar, at its top, would start a move.
    auto pressOn = [](GtkWidget* target, GtkWidget* body) {
        GtkAllocation inside;
        gtk_widget_get_allocation(body, &inside);
        GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
        e->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(target)));
        e->button.button = 1;
        e->button.x = inside.x + 5;
        e->button.y = inside.y + 5;
        gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_main_do_event(e);
        gdk_event_free(e);
    };
    pressOn(popup, gtk_dialog_get_content_area(GTK_DIALOG(popup)));
    EventLoop::instance().runUntilIdle();
    EXPECT_NE(test::shownToplevel("filter-popup"), nullptr);
    pressOn(window, window);
    ASSERT_TRUE(popupClosed());
    EXPECT_EQ(active(), start);
}

// The simple form shows only "Show Deleted"; its Clear turns that off, keeps the rest and saves.
TEST_F(FilterPopupScreenTest, SimpleFormClearKeepsTheOtherFields) {
    SearchModel start;
    start.keyword = "gym";
    start.includeDeleted = true;
    start.includeChildren = true;
    container->notifier(filterProvider).setFilter(start);
    showButton({.simple = true, .showTags = true});
    GtkWidget* popup = openPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(test::findEntry(popup, "Keyword..."), nullptr);
    EXPECT_EQ(test::findEntry(popup, "tags"), nullptr);
    EXPECT_EQ(test::findButton(popup, "Show Children"), nullptr);
    GtkWidget* deleted = test::findButton(popup, "Show Deleted");
    ASSERT_NE(deleted, nullptr);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(deleted)));
    press(popup, "Clear");
    ASSERT_TRUE(popupClosed());
    SearchModel expected = start;
    expected.includeDeleted = false;
    EXPECT_EQ(active(), expected);
    EXPECT_EQ(savedFilter(), expected);
}

// With the tag picker: the filter's tags start as chips, a typed tag joins on Enter, a removed
// one goes, and Confirm saves the set; removing every chip confirms tags as none.
TEST_F(FilterPopupScreenTest, TagPickerInThePopup) {
    SearchModel start;
    start.tags = OrderedSet<std::string>{"health"};
    container->notifier(filterProvider).setFilter(start);
    showButton({.showTags = true});
    GtkWidget* popup = openPopup();
    ASSERT_NE(popup, nullptr);
    GtkWidget* more = test::findWidget(popup, [](GtkWidget* w) { return GTK_IS_EXPANDER(w); });
    ASSERT_NE(more, nullptr);
    EXPECT_FALSE(gtk_expander_get_expanded(GTK_EXPANDER(more))) << "\"More\" starts collapsed";
    gtk_expander_set_expanded(GTK_EXPANDER(more), TRUE);
    GtkWidget* tags = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (tags = test::findEntry(popup, "tags")) != nullptr; }));
    EXPECT_NE(test::findButton(popup, "Remove health"), nullptr);
    gtk_entry_set_text(GTK_ENTRY(tags), "  evening ");
    g_signal_emit_by_name(tags, "activate");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(tags)), "");
    EXPECT_TRUE(test::spinUntil([&] { return test::findButton(popup, "Remove evening") != nullptr; }));
    press(popup, "Confirm");
    ASSERT_TRUE(popupClosed());
    ASSERT_TRUE(active().tags.has_value());
    EXPECT_EQ(active().tags->items(), (std::vector<std::string>{"health", "evening"}));

    popup = openPopup();
    ASSERT_NE(popup, nullptr);
    more = test::findWidget(popup, [](GtkWidget* w) { return GTK_IS_EXPANDER(w); });
    gtk_expander_set_expanded(GTK_EXPANDER(more), TRUE);
    for (const char* tag : {"Remove health", "Remove evening"}) {
        GtkWidget* remove = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (remove = test::findButton(popup, tag)) != nullptr; })) << tag;
        gtk_button_clicked(GTK_BUTTON(remove));
        ASSERT_TRUE(test::spinUntil([&] { return test::findButton(popup, tag) == nullptr; })) << tag;
    }
    press(popup, "Confirm");
    ASSERT_TRUE(popupClosed());
    EXPECT_FALSE(active().tags.has_value());
    EXPECT_EQ(savedFilter(), SearchModel{});
}

// The banner names the confirmed filter and its close mark saves the empty filter.
TEST_F(FilterPopupScreenTest, BannerShowsAndClearsTheActiveFilter) {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    FilterBanner banner([this] { container->notifier(filterProvider).clear(); });
    SearchModel f;
    f.keyword = "gym";
    f.showHidden = true;
    container->notifier(filterProvider).setFilter(f);
    banner.setFilter(active());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(banner.widget().gobj()));
    gtk_widget_show(window);
    ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(window); }));
    auto texts = test::shownTexts(window);
    EXPECT_EQ(texts, (std::vector<std::string>{"Filter result for \"gym\""}));
    press(window, "Clear filter");
    EXPECT_EQ(active(), SearchModel{});
    EXPECT_EQ(savedFilter(), SearchModel{});
    banner.setFilter(active());
    EXPECT_TRUE(test::shownTexts(window).empty());
    EXPECT_EQ(test::findButton(window, "Clear filter"), nullptr);
    gtk_container_remove(GTK_CONTAINER(window), GTK_WIDGET(banner.widget().gobj()));
}

}  // namespace
