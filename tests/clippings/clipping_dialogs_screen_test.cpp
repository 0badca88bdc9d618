// The clipping dialogs in real windows under the test display, over a database file: each is
// opened over a window, filled and confirmed as a user would, and what it stored is read back;
// Cancel (or closing) stores nothing. "Add Category" with its switches and a blank name;
// "New Clipping" filed by a rule word, by the user's pick, with Number and Sync, and kept open
// by a duplicate; its "Batch import" with the count in the message bar. With
// KSV_THEME_SCREENSHOT_DIR set, the dialogs are saved there in light and dark.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/main.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "clipping_test_db.hpp"
#include "clippings/clipping_catg_dialogs.hpp"
#include "clippings/new_clipping_dialog.hpp"
#include "platform/event_loop.hpp"
#include "platform/provider.hpp"
#include "platform/texts.hpp"
#include "support/window_screenshot.hpp"

using namespace ksv;
using namespace std::chrono_literals;

// Helper names carry a prefix: the batched build compiles this file together with others.
namespace {

// The shown widget of this type with the accessible name (or, for a button, the label).
GtkWidget* clipDlgFind(GtkWidget* root, GType type, const std::string& name) {
    if (type == GTK_TYPE_BUTTON) return test::findButton(root, name);
    return test::findWidget(root, [&](GtkWidget* w) {
        return G_TYPE_CHECK_INSTANCE_TYPE(w, type) && test::accessibleNameOf(w) == name;
    });
}

bool clipDlgShows(GtkWidget* root, const std::string& text) {
    const auto texts = test::shownTexts(root);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

void clipDlgSetText(GtkWidget* view, const std::string& text) {
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.c_str(), -1);
}

class ClipDlgMessages final : public MessageBarHost {
public:
    void showMessageBar(const std::string& text, Duration) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

class ClippingDialogsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        Gtk::Main::init_gtkmm_internals();
        AppLocalizations::setCurrent(Language::en);
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{databaseProvider.overrideWithValue(t.db.get())});
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 640, 600);
        body = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(body->gobj()));
        body->show();
        gtk_widget_show(window);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(window) != 0; }));
        appMessengerKey.mount(&messages);
    }
    void TearDown() override {
        appMessengerKey.unmount(&messages);
        job.cancel();
        EventLoop::instance().runUntilIdle();
        gtk_container_remove(GTK_CONTAINER(window), GTK_WIDGET(body->gobj()));
        gtk_widget_destroy(window);
        body.reset();
        EventLoop::instance().runUntilIdle();
        container.reset();
    }

    // Starts a dialog over the window and returns it once it is on screen.
    GtkWidget* open(Task<void> showing, const std::string& title) {
        done = false;
        job = start(std::move(showing), [this](Result<void> r) {
            EXPECT_FALSE(r.error()) << "the dialog failed";
            done = true;
        });
        GtkWidget* dialog = nullptr;
        EXPECT_TRUE(test::spinUntil([&] { return (dialog = test::shownDialog(title)) != nullptr; }, 10s))
            << "no dialog \"" << title << "\"";
        return dialog;
    }
    GtkWidget* openNewClipping(NewClippingDialogParams params = {}) {
        return open(showNewClippingDialog(body.get(), *container, *t.db, params), "New Clipping");
    }
    bool finished() {
        return test::spinUntil([&] { return done; }, 10s);
    }
    void press(GtkWidget* dialog, const std::string& name) {
        GtkWidget* b = clipDlgFind(dialog, GTK_TYPE_BUTTON, name);
        ASSERT_NE(b, nullptr) << "no button \"" << name << "\"";
        gtk_button_clicked(GTK_BUTTON(b));
    }
    GtkWidget* field(GtkWidget* dialog, GType type, const std::string& name) {
        GtkWidget* w = clipDlgFind(dialog, type, name);
        EXPECT_NE(w, nullptr) << "no field \"" << name << "\"";
        return w;
    }
    // The category drop-down once it lists `name`, set to it as a user's pick.
    void pickCategory(GtkWidget* dialog, const std::string& id) {
        GtkWidget* combo = field(dialog, GTK_TYPE_COMBO_BOX, "Category");
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_combo_box_set_active_id(GTK_COMBO_BOX(combo), id.c_str()); }, 10s))
            << "the drop-down never listed " << id;
    }
    std::string activeCategory(GtkWidget* dialog) {
        GtkWidget* combo = field(dialog, GTK_TYPE_COMBO_BOX, "Category");
        const char* id = combo ? gtk_combo_box_get_active_id(GTK_COMBO_BOX(combo)) : nullptr;
        return id ? id : "";
    }
    std::vector<Clipping> stored(const std::optional<Uuid>& category) {
        return runUntilComplete(t.db->clippingDao().listByCategory(category, true));
    }
    std::vector<ClippingCatg> categories() { return runUntilComplete(t.db->clippingCategoryDao().getAll()); }
    void screenshots(GtkWidget* dialog, const std::string& name) {
        for (bool dark : {false, true}) {
            appTheme().apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
            test::spinUntil([] { return false; }, 300ms);
            test::maybeSaveWindowScreenshot(dialog, "KSV_THEME_SCREENSHOT_DIR", name + (dark ? "-dark" : "-light"));
        }
        appTheme().apply(ThemeMode::light, 0xFF2196F3);
    }

    test::ClippingTestDb t{"clipping-dialogs"};
    std::unique_ptr<ProviderContainer> container;
    GtkWidget* window = nullptr;
    std::unique_ptr<Gtk::Box> body;
    ClipDlgMessages messages;
    Job job;
    bool done = false;
};

}  // namespace

// Catches a sheet that ignores its switches, stores a blank name or closes on one, and a Cancel
// that stores the typed name anyway.
TEST_F(ClippingDialogsScreenTest, AddCategoryStoresTheNameAndSwitchesAndCancelStoresNothing) {
    GtkWidget* sheet = open(showAddClippingCategoryDialog(body.get(), *t.db), "Add Category");
    ASSERT_NE(sheet, nullptr);
    GtkWidget* name = field(sheet, GTK_TYPE_ENTRY, "Name");
    ASSERT_NE(name, nullptr);
    GtkWidget* caption = test::shownCaptionOf(sheet, name);
    ASSERT_NE(caption, nullptr) << "the focused Name field shows no label";
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(caption)), "Name");
    gtk_entry_set_text(GTK_ENTRY(name), "   ");
    press(sheet, "Add");
    EventLoop::instance().runUntilIdle();
    test::spinUntil([] { return false; }, 200ms);
    EXPECT_NE(test::shownDialog("Add Category"), nullptr) << "a blank name closed the sheet";
    EXPECT_TRUE(categories().empty()) << "a blank name was stored";

    gtk_entry_set_text(GTK_ENTRY(name), "Reading");
    GtkWidget* dedup = field(sheet, GTK_TYPE_SWITCH, "Deduplicate");
    GtkWidget* sync = field(sheet, GTK_TYPE_SWITCH, "Sync");
    ASSERT_TRUE(dedup && sync);
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(dedup)));
    gtk_switch_set_active(GTK_SWITCH(dedup), FALSE);
    gtk_switch_set_active(GTK_SWITCH(sync), FALSE);
    screenshots(sheet, "add-category");
    press(sheet, "Add");
    ASSERT_TRUE(finished()) << "the sheet did not close after Add";
    const auto all = categories();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, "Reading");
    EXPECT_FALSE(all[0].dedup);
    EXPECT_TRUE(all[0].shouldProcess) << "Fetch title was left on";
    EXPECT_FALSE(all[0].sync.enableSync);

    sheet = open(showAddClippingCategoryDialog(body.get(), *t.db), "Add Category");
    ASSERT_NE(sheet, nullptr);
    gtk_entry_set_text(GTK_ENTRY(field(sheet, GTK_TYPE_ENTRY, "Name")), "Films");
    press(sheet, "Cancel");
    ASSERT_TRUE(finished());
    EXPECT_EQ(categories().size(), 1u) << "Cancel stored the category";
}

// Catches a clipping not filed by the rule word while it is typed, a user's pick that the rules
// override, Number and Sync not stored as set, and the dialog left open after Add.
TEST_F(ClippingDialogsScreenTest, NewClippingStoresWhatTheDialogShows) {
    const Uuid groceries = t.category("Groceries", {"milk"});
    const Uuid reading = t.category("Reading");
    struct Case {
        const char* what;
        const char* content;
        std::optional<Uuid> pick;  // the user's choice in the drop-down, none: left to the rules
        const char* number;
        bool sync;
        std::optional<Uuid> expectedCategory;
        std::int64_t expectedNumber;
    };
    const Case cases[] = {
        {"filed by the rule word", "buy milk", std::nullopt, "3", true, groceries, 3},
        {"picked over the rule word", "milk and honey, a novel", reading, "1", false, reading, 1},
        {"no rule matches", "call the plumber", std::nullopt, "12", true, std::nullopt, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GtkWidget* dialog = openNewClipping();
        ASSERT_NE(dialog, nullptr);
        GtkWidget* content = field(dialog, GTK_TYPE_TEXT_VIEW, "Content");
        ASSERT_NE(content, nullptr);
        clipDlgSetText(content, c.content);
        if (c.pick) {
            pickCategory(dialog, c.pick->toString());
        } else {
            const std::string expected = c.expectedCategory ? c.expectedCategory->toString() : "none";
            EXPECT_TRUE(test::spinUntil([&] { return activeCategory(dialog) == expected; }, 10s))
                << "the drop-down shows " << activeCategory(dialog);
        }
        gtk_entry_set_text(GTK_ENTRY(field(dialog, GTK_TYPE_ENTRY, "Number")), c.number);
        gtk_switch_set_active(GTK_SWITCH(field(dialog, GTK_TYPE_SWITCH, "Sync")), c.sync);
        if (c.pick == std::nullopt && c.expectedCategory) screenshots(dialog, "new-clipping");
        press(dialog, "Add");
        ASSERT_TRUE(finished()) << "the dialog did not close after Add";
        const auto in = stored(c.expectedCategory);
        const auto it = std::find_if(in.begin(), in.end(), [&](const Clipping& x) { return x.content == c.content; });
        ASSERT_NE(it, in.end()) << "not stored in the expected category";
        EXPECT_EQ(it->number, c.expectedNumber);
        EXPECT_EQ(it->sync.enableSync, c.sync);
    }
    EXPECT_EQ(stored(groceries).size() + stored(reading).size() + stored(std::nullopt).size(), 3u);
}

// Catches a duplicate stored in a deduplicating category, the dialog closing on it without its
// message, and a Cancel that stores the typed text.
TEST_F(ClippingDialogsScreenTest, DuplicateKeepsTheDialogOpenAndCancelStoresNothing) {
    const Uuid groceries = t.category("Groceries", {"milk"});
    t.clipping(groceries, "buy milk");
    GtkWidget* dialog = openNewClipping({.categoryId = groceries, .fixedCategory = true, .lockCategory = true});
    ASSERT_NE(dialog, nullptr);
    clipDlgSetText(field(dialog, GTK_TYPE_TEXT_VIEW, "Content"), "buy milk");
    press(dialog, "Add");
    const std::string duplicate = "A clipping with the same content already exists.";
    EXPECT_TRUE(test::spinUntil([&] { return clipDlgShows(dialog, duplicate); }, 10s)) << "no duplicate message";
    EXPECT_FALSE(done) << "the dialog closed on a duplicate";
    EXPECT_EQ(stored(groceries).size(), 1u);
    screenshots(dialog, "new-clipping-duplicate");

    clipDlgSetText(field(dialog, GTK_TYPE_TEXT_VIEW, "Content"), "buy more milk");
    EXPECT_FALSE(clipDlgShows(dialog, duplicate)) << "the message outlived the edit";
    press(dialog, "Cancel");
    ASSERT_TRUE(finished());
    EXPECT_EQ(stored(groceries).size(), 1u) << "Cancel stored the clipping";
    EXPECT_EQ(stored(std::nullopt).size(), 0u);
}

// Catches a batch import that ignores the category chosen in the dialog it came from, stores the
// blank lines, reports another count, and a closed import dialog that stores or reports anything.
TEST_F(ClippingDialogsScreenTest, BatchImportStoresTheLinesInTheChosenCategory) {
    const Uuid reading = t.category("Reading");
    GtkWidget* dialog = openNewClipping();
    ASSERT_NE(dialog, nullptr);
    pickCategory(dialog, reading.toString());
    press(dialog, "Batch import");
    GtkWidget* import = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (import = test::shownDialog("Batch import")) != nullptr; }, 10s));
    EXPECT_EQ(test::shownDialog("New Clipping"), nullptr) << "the first dialog stayed open under the import";
    clipDlgSetText(field(import, GTK_TYPE_TEXT_VIEW, "One clipping per line"),
                   "Dune\n\nThe Hobbit\n   \nMiddlemarch\n");
    screenshots(import, "batch-import");
    press(import, "Import");
    ASSERT_TRUE(finished()) << "the import did not end";
    std::vector<std::string> contents;
    for (const Clipping& c : stored(reading)) contents.push_back(c.content);
    EXPECT_EQ(contents, (std::vector<std::string>{"Dune", "The Hobbit", "Middlemarch"}));
    EXPECT_TRUE(stored(std::nullopt).empty());
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"Added 3 clippings"}));

    // Closed without importing: nothing stored, nothing said.
    messages.shown.clear();
    dialog = openNewClipping();
    ASSERT_NE(dialog, nullptr);
    press(dialog, "Batch import");
    ASSERT_TRUE(test::spinUntil([&] { return (import = test::shownDialog("Batch import")) != nullptr; }, 10s));
    clipDlgSetText(field(import, GTK_TYPE_TEXT_VIEW, "One clipping per line"), "Emma\nPersuasion");
    gtk_dialog_response(GTK_DIALOG(import), GTK_RESPONSE_DELETE_EVENT);
    ASSERT_TRUE(finished()) << "closing the import did not end it";
    EXPECT_TRUE(stored(std::nullopt).empty());
    EXPECT_EQ(stored(reading).size(), 3u);
    EXPECT_TRUE(messages.shown.empty());
}
