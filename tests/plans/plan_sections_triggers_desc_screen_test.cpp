// The plan page's trigger and description sections in a real window over a plan form and a
// database file: the add menu with its examples, a weekly trigger made in the easy editor and
// stored as the form says, the match chips from two triggers on, a pattern edit whose Save is
// refused with the message under the editor, a dynamic check opening its pattern editor, the
// description list's count and Expand, the source dialog writing a clipping source and the
// format field removing "format" when cleared. Screenshots in light and dark on request.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "app/app_providers.hpp"
#include "app/theme/app_theme.hpp"
#include "app/trigger_examples_provider.hpp"
#include "app/widget_tree.hpp"
#include "database/app_database.hpp"
#include "database/clipping_category_dao.hpp"
#include "engine/trigger_examples.hpp"
#include "plans/description_editor.hpp"
#include "plans/plan_edit_controller.hpp"
#include "plans/plan_triggers_section.hpp"
#include "platform/event_loop.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "support/widget_events.hpp"
#include "support/window_screenshot.hpp"

using namespace ksv;

namespace {

// Only a whole text counts, not a part of one: "Current" is not matched by a text that reads
// "Decrease Current". Since both the present and the absent case are tested with this, a changed
// wording can make an EXPECT_FALSE pass unnoticed.
bool sectionsShow(GtkWidget* root, const std::string& text) {
    const auto texts = test::shownTexts(root);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Searching backwards from position 0 can match only at the start, so this is a starts-with test.
// It suits sentences whose ending the test does not want to fix.
bool sectionsShowPrefix(GtkWidget* root, const std::string& prefix) {
    for (const std::string& t : test::shownTexts(root))
        if (t.rfind(prefix, 0) == 0) return true;
    return false;
}

// Finds a toplevel by its widget name, not by its title, and skips windows that exist but are not
// mapped. Returns null when there is none.
GtkWidget* sectionsWindowNamed(const std::string& name) {
    GtkWidget* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t && !found; t = t->next) {
        auto* w = GTK_WIDGET(t->data);
        if (GTK_IS_WINDOW(w) && gtk_widget_get_mapped(w) && name == gtk_widget_get_name(w)) found = w;
    }
    // The list belongs to the caller but its windows do not, so only the list is freed.
    g_list_free(tops);
    return found;
}

// Both the type and the accessible name must match. Callers pass GTK_TYPE_WIDGET when any kind of
// widget will do, and a narrower type when a label or another widget could carry the same name.
GtkWidget* sectionsNamed(GtkWidget* root, GType type, const std::string& name) {
    return test::findWidget(root, [&](GtkWidget* w) {
        return G_TYPE_CHECK_INSTANCE_TYPE(w, type) && test::accessibleNameOf(w) == name;
    });
}

// Replaces the whole content, and an empty string clears it. The buffer emits "changed" during the
// call, so what the format field writes to the form can be checked on the next line.
void sectionsSetText(GtkWidget* textView, const std::string& text) {
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(textView)), text.c_str(), -1);
}

// Each test gets its own window, preference store and database from SetUp. The plan is not opened
// there, because every test starts from a different model: the test body calls openForm first, and
// the form and both sections are null until then.
class PlanTriggerSectionsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        // gtk_init_check prepares only the C library. The sections are gtkmm widgets, and gtkmm's
        // type wrappers have to be registered before the first of them is made.
        Gtk::Main::init_gtkmm_internals();
        // The tests find buttons, fields and messages by their English wording, so the language is
        // fixed before any widget is built.
        AppLocalizations::setCurrent(Language::en);
        dir = test::freshDir("plan-trigger-desc-sections");
        store = std::make_shared<PreferenceStore>(dir / "prefs.json");
        db = AppDatabase::forPath(dir / "k.db");
        // The container receives the database as a plain pointer while the fixture keeps
        // ownership, so db has to outlive the container.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            sharedPreferencesProvider.overrideWithValue(store),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
            loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal),
            databaseProvider.overrideWithValue(db.get())});
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 640, 720);
        column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
        gtk_container_set_border_width(GTK_CONTAINER(column), 12);
        gtk_container_add(GTK_CONTAINER(window), column);
        gtk_widget_show_all(window);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(window) != 0; }));
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT can leave one of these open. Cancelling and then
        // running the loop lets the code waiting for the answer finish while the form, the
        // sections and the container still exist.
        for (const char* name : {"trigger-dialog", "add-trigger-menu", "description-source-dialog"})
            if (GtkWidget* open = sectionsWindowNamed(name)) gtk_dialog_response(GTK_DIALOG(open), GTK_RESPONSE_CANCEL);
        EventLoop::instance().runUntilIdle();
        // The sections were built on references to the form and the container, so they go first,
        // and the container goes last. The form's listener calls both sections, so the form must
        // not change any more from here on.
        triggers.reset();
        description.reset();
        // TearDown also runs when SetUp stopped early, and then there may be no window yet.
        if (window) gtk_widget_destroy(window);
        form.reset();
        container.reset();
        applyAppTheme(ThemeMode::light, 0xFF2196F3);
        EventLoop::instance().runUntilIdle();
    }

    // Call it once per test: the sections keep working on the form made here, and nothing takes
    // earlier ones out of the column. The model is taken by value, so the caller's copy stays
    // unchanged and can serve as the expected value later.
    void openForm(PlanModel model) {
        Plan plan;
        plan.uuid = Uuid::generate();
        plan.model = std::move(model);
        form = std::make_unique<PlanEditController>(plan);
        triggers = std::make_unique<PlanTriggersSection>(*container, *form);
        description = std::make_unique<DescriptionEditor>(*container, nullptr, *form);
        // Each change of the form refreshes both sections before the changing call returns. That
        // is why tests can check the shown texts directly after addTrigger or setValue, without
        // spinning the loop.
        form->addListener([this] {
            triggers->refresh();
            description->refresh();
        });
        gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(description->widget().gobj()), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(triggers->widget().gobj()), FALSE, FALSE, 0);
        gtk_widget_show_all(window);
        EventLoop::instance().runUntilIdle();
    }

    // Searches start at the column, so texts in dialogs, which are windows of their own, never
    // count as shown on the page.
    GtkWidget* root() { return column; }

    // Runs the event loop until the window is mapped, for at most five seconds. It does not fail
    // the test itself but returns null on a timeout, so the caller has to assert the result.
    GtkWidget* awaitWindow(const std::string& name) {
        GtkWidget* found = nullptr;
        test::spinUntil([&] { return (found = sectionsWindowNamed(name)) != nullptr; }, std::chrono::seconds(5));
        return found;
    }

    // Does nothing unless the environment variable is set. Otherwise it saves two pictures, for
    // example "weekly-editor-light" and "weekly-editor-dark".
    void screenshots(GtkWidget* w, const std::string& name) {
        if (!std::getenv("KSV_TRIGGER_SCREENSHOT_DIR")) return;
        for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            applyAppTheme(mode, 0xFF2196F3);
            // The new theme has to be applied and drawn before the window is captured.
            EventLoop::instance().runUntilIdle();
            test::maybeSaveWindowScreenshot(w, "KSV_TRIGGER_SCREENSHOT_DIR",
                                            name + (mode == ThemeMode::dark ? "-dark" : "-light"));
        }
        // The loop ends in dark mode, so light is put back for the rest of the test.
        applyAppTheme(ThemeMode::light, 0xFF2196F3);
    }

    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    // Members are destroyed in reverse order, so the declaration order matters: the sections go
    // before the form, the form before the container and the container before the database.
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<PlanEditController> form;
    std::unique_ptr<PlanTriggersSection> triggers;
    std::unique_ptr<DescriptionEditor> description;
    // Plain pointers, because GTK owns toplevel windows until they are destroyed. The column is a
    // child of the window and goes with it.
    GtkWidget* window = nullptr;
    GtkWidget* column = nullptr;
};

}  // namespace

// Catches a menu without the examples, a weekly trigger stored in another shape than the editor
// described, a Save that adds nothing, and match chips shown for one trigger or not wired.
TEST_F(PlanTriggerSectionsScreenTest, AddsAWeeklyTriggerFromTheMenuAndOffersTheMatchChips) {
    openForm(PlanModel{});
    EXPECT_FALSE(sectionsShow(root(), "Match any"));
    gtk_button_clicked(GTK_BUTTON(test::findButton(root(), "Add Trigger")));
    GtkWidget* menu = awaitWindow("add-trigger-menu");
    ASSERT_NE(menu, nullptr);
    // The expected examples come from the same provider instead of being written out, so the test
    // does not depend on their wording.
    const TriggerExample examples = container->read(triggerExamplesProvider("en"));
    ASSERT_FALSE(examples.daily.empty());
    const std::vector<std::string> dailyExamples{examples.daily, examples.daily2};
    const std::string dailyEntry = formatTriggerMenuLabel("Daily", "e.g., ", dailyExamples);
    // The expected label is made by a library function, so its fixed beginning is also compared
    // with a literal. Otherwise a change of the format could go unnoticed on both sides.
    EXPECT_EQ(dailyEntry.rfind("Daily — e.g., ", 0), 0u);
    EXPECT_NE(test::findButton(menu, dailyEntry), nullptr);
    screenshots(menu, "add-trigger-menu");
    GtkWidget* weeklyEntry = test::findWidget(menu, [](GtkWidget* w) {
        return GTK_IS_BUTTON(w) && test::accessibleNameOf(w).rfind("Weekly", 0) == 0;
    });
    ASSERT_NE(weeklyEntry, nullptr);
    gtk_button_clicked(GTK_BUTTON(weeklyEntry));

    GtkWidget* dialog = nullptr;
    // The title alone is not enough here: the widget name is checked too, since TearDown uses it
    // to find and close a dialog left open.
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::shownDialog("Add Trigger")) != nullptr &&
                                             gtk_widget_get_name(dialog) == std::string("trigger-dialog"); },
                                std::chrono::seconds(5)));
    EXPECT_EQ(test::findButton(dialog, "Delete"), nullptr);  // a new trigger has nothing to delete
    GtkWidget* interval = sectionsNamed(dialog, GTK_TYPE_WIDGET, "Interval");
    ASSERT_NE(interval, nullptr);
    test::sendKeyTo(interval, GDK_KEY_Up);    // 1 -> 2 weeks
    // All seven chips are set, the unwanted ones to off, so the result does not depend on which
    // day the editor preselects.
    for (const char* day : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"}) {
        GtkWidget* chip = sectionsNamed(dialog, GTK_TYPE_TOGGLE_BUTTON, day);
        ASSERT_NE(chip, nullptr) << day;
        const bool wanted = std::string(day) == "Monday" || std::string(day) == "Friday";
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(chip), wanted);
    }
    ASSERT_TRUE(test::spinUntil([&] { return sectionsShowPrefix(dialog, "every 2 weeks on Monday and Friday"); },
                                std::chrono::seconds(3)));
    screenshots(dialog, "weekly-editor");
    gtk_button_clicked(GTK_BUTTON(test::findButton(dialog, "Save")));
    ASSERT_TRUE(test::spinUntil([&] { return form->triggers().size() == 1; }, std::chrono::seconds(3)));
    // Traced through: one step up from 1 gives every "2week", and the chips Monday and Friday give
    // on {"Mon", "Fri"}. get_if returns null if the editor stored another kind of trigger, and the
    // failure then prints the trigger as JSON.
    const TriggerModel stored = form->triggers()[0];
    const auto* weekly = std::get_if<AdvancedRP>(&stored);
    ASSERT_NE(weekly, nullptr) << toJson(stored).dump();
    EXPECT_EQ(weekly->every, "2week");
    EXPECT_EQ(weekly->on, (TextList{"Mon", "Fri"}));
    EXPECT_TRUE(sectionsShow(root(), "weekly"));
    EXPECT_FALSE(sectionsShow(root(), "Match any"));

    // The second trigger is added through the form, without a dialog, since only the step from one
    // trigger to two matters here.
    form->addTrigger(DateRP{.every = TextList{"day"}});
    EXPECT_TRUE(sectionsShow(root(), "Match any"));
    EXPECT_TRUE(sectionsShow(root(), "Match all"));
    EXPECT_TRUE(sectionsShow(root(), "daily"));
    GtkWidget* all = test::findButton(root(), "Match all");
    ASSERT_NE(all, nullptr);
    // Setting the toggle emits its signal like a click would, and the form's match is expected to
    // have changed by the next line.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(all), TRUE);
    EXPECT_EQ(form->match(), "all");
    screenshots(window, "trigger-section");
}

// Catches a pattern Save that closes with an invalid trigger, a message not shown under the
// editor, a cancelled edit that still changes the plan, and a dynamic check opened in no editor.
TEST_F(PlanTriggerSectionsScreenTest, PatternEditorsRefuseAnInvalidSaveAndOpenDynamicChecks) {
    PlanModel model;
    // One trigger of each kind this test needs: the first is edited through its context menu, the
    // second by a plain click on its tile.
    model.trigger = {DependP{.ifValue = "rain", .after = "2day"},
                     DynCheckP{.ask = AskModel{"github_release", {{"repo", "x/y"}}, ""}}};
    openForm(model);
    EXPECT_TRUE(sectionsShow(root(), "whatIf"));
    EXPECT_TRUE(sectionsShow(root(), "DynCheckP"));

    GtkWidget* whatIfTile = test::findWidget(root(), [](GtkWidget* w) {
        return GTK_IS_BUTTON(w) && test::accessibleNameOf(w).rfind("whatIf", 0) == 0;
    });
    ASSERT_NE(whatIfTile, nullptr);
    gboolean handled = FALSE;
    // GTK emits this signal for the keyboard's menu key, so the menu is opened without a pointer
    // position. The signal returns a value, so the emit call needs a place to put it.
    g_signal_emit_by_name(whatIfTile, "popup-menu", &handled);
    GtkWidget* item = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        // A popup menu lives in a toplevel window of its own, so searching below the column would
        // not find the item.
        GList* tops = gtk_window_list_toplevels();
        for (GList* t = tops; t && !item; t = t->next)
            item = test::findWidget(GTK_WIDGET(t->data), [](GtkWidget* w) {
                return GTK_IS_MENU_ITEM(w) && gtk_menu_item_get_label(GTK_MENU_ITEM(w)) == std::string("Edit as pattern...");
            });
        g_list_free(tops);
        return item != nullptr;
    }, std::chrono::seconds(3)));
    // A menu hung on the tile's button is missing from the accessibility tree.
    EXPECT_FALSE(GTK_IS_BUTTON(gtk_menu_get_attach_widget(GTK_MENU(gtk_widget_get_parent(item)))));
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::shownDialog("Edit Trigger")) != nullptr; }, std::chrono::seconds(5)));
    GtkWidget* ifField = test::findEntry(dialog, "If Value (tag)");
    ASSERT_NE(ifField, nullptr);
    EXPECT_EQ(gtk_entry_get_text(GTK_ENTRY(ifField)), std::string("rain"));
    gtk_entry_set_text(GTK_ENTRY(ifField), "");
    gtk_button_clicked(GTK_BUTTON(test::findButton(dialog, "Save")));
    ASSERT_TRUE(test::spinUntil([&] { return sectionsShow(dialog, "\"if\" must not be an empty string"); },
                                std::chrono::seconds(3)));
    // The refused Save has to leave the dialog open with the user's input.
    EXPECT_NE(test::shownDialog("Edit Trigger"), nullptr);
    screenshots(dialog, "pattern-editor-error");
    gtk_button_clicked(GTK_BUTTON(test::findButton(dialog, "Cancel")));
    ASSERT_TRUE(test::spinUntil([&] { return test::shownDialog("Edit Trigger") == nullptr; }, std::chrono::seconds(3)));
    // The field was emptied before Cancel, so equality with the original list shows that the edit
    // stayed inside the dialog.
    EXPECT_EQ(form->triggers(), model.trigger);

    GtkWidget* checkTile = test::findWidget(root(), [](GtkWidget* w) {
        return GTK_IS_BUTTON(w) && test::accessibleNameOf(w).rfind("DynCheckP", 0) == 0;
    });
    ASSERT_NE(checkTile, nullptr);
    gtk_button_clicked(GTK_BUTTON(checkTile));
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::shownDialog("Edit Trigger")) != nullptr; }, std::chrono::seconds(5)));
    GtkWidget* that = test::findEntry(dialog, "That");
    ASSERT_NE(that, nullptr);
    // The check's map appears in a single text field as compact JSON, without spaces.
    EXPECT_EQ(gtk_entry_get_text(GTK_ENTRY(that)), std::string("{\"repo\":\"x/y\"}"));
    gtk_button_clicked(GTK_BUTTON(test::findButton(dialog, "Delete")));
    ASSERT_TRUE(test::spinUntil([&] { return form->triggers().size() == 1; }, std::chrono::seconds(3)));
    // Two triggers were there, and the remaining one must be the DependP. The count alone would
    // not show that the right one was deleted.
    EXPECT_TRUE(std::holds_alternative<DependP>(form->triggers()[0]));
}

// Catches an easy editor that rewrites the trigger it opened (a wheel reporting its first
// position, a stored count clamped to the wheel, February 29 turned into March 1) when the user
// saves without touching anything.
TEST_F(PlanTriggerSectionsScreenTest, OpeningAnEasyEditorAndSavingKeepsTheTrigger) {
    PlanModel model;
    // Values chosen to be hard for an editor to show: 2026 is not a leap year, so "2-29" has no
    // date in it; "40day" is beyond the end of any month; the third has a start and a before but
    // no after; and 150 is a large count.
    model.trigger = {DateRP{.from = "2026", .every = TextList{"2-29"}},
                     AdvancedRP{.every = "1month", .on = TextList{"40day"}},
                     DependP{.from = "2026-01-05", .ifValue = "rain", .before = "3day"},
                     AdvancedRP{.every = "150day"}};
    openForm(model);
    // In the same order as the triggers above. The index also selects the screenshots, so
    // reordering one list means adjusting the other and the checks on i.
    const char* titles[] = {"yearly", "monthly", "whatIf", "daily"};
    for (std::size_t i = 0; i < std::size(titles); ++i) {
        SCOPED_TRACE(titles[i]);
        const std::string title = titles[i];
        GtkWidget* tile = test::findWidget(root(), [&](GtkWidget* w) {
            // The added space makes the title match as a whole first word of the tile's name.
            return GTK_IS_BUTTON(w) && test::accessibleNameOf(w).rfind(title + " ", 0) == 0;
        });
        ASSERT_NE(tile, nullptr);
        gtk_button_clicked(GTK_BUTTON(tile));
        GtkWidget* dialog = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::shownDialog("Edit Trigger")) != nullptr; },
                                    std::chrono::seconds(5)));
        // Let the wheels lay out and settle, as a user looking at them would.
        test::spinUntil([] { return false; }, std::chrono::milliseconds(400));
        if (i == 0) {
            EXPECT_NE(sectionsNamed(dialog, GTK_TYPE_WIDGET, "Month"), nullptr);
            screenshots(dialog, "yearly-editor");
        }
        if (i == 2) screenshots(dialog, "what-if-editor");
        gtk_button_clicked(GTK_BUTTON(test::findButton(dialog, "Save")));
        ASSERT_TRUE(test::spinUntil([&] { return test::shownDialog("Edit Trigger") == nullptr; }, std::chrono::seconds(3)));
        // Lets work queued by the closing dialog reach the form before it is compared.
        EventLoop::instance().runUntilIdle();
        // The whole list is compared in each round, so a Save that writes to the wrong position or
        // reorders the triggers fails as well.
        EXPECT_EQ(form->triggers(), model.trigger);
    }
    // Four saves without an edit must also not mark the plan as changed.
    EXPECT_FALSE(form->isDirty());
}

// Catches a count or Expand shown for the wrong length, an Expand that does not toggle, and the
// Current row not following the index.
TEST_F(PlanTriggerSectionsScreenTest, DescriptionListShowsItsCountAndExpand) {
    PlanModel model;
    // Five entries are the longest list here without Expand, and the sixth, added below, makes it
    // appear, so the two cases fix the limit from both sides.
    model.desc = nlohmann::ordered_json::array({"a", "b", "c", "d", "e"});
    openForm(model);
    EXPECT_TRUE(sectionsShow(root(), "Total 5 items"));
    EXPECT_FALSE(sectionsShow(root(), "Expand"));
    EXPECT_TRUE(sectionsShow(root(), "Current"));

    // The form is changed by setting a complete model: copy the current one, alter the copy and
    // hand it back.
    PlanModel six = form->current();
    six.desc.push_back("f");
    six.index = 2;
    form->setValue(six);
    EXPECT_TRUE(sectionsShow(root(), "Total 6 items"));
    ASSERT_TRUE(sectionsShow(root(), "Expand"));
    // Must be the index in the Current row: the entries are letters, and "Total 6 items" does not
    // match because whole texts are compared.
    EXPECT_TRUE(sectionsShow(root(), "2"));
    screenshots(window, "description-list");
    gtk_button_clicked(GTK_BUTTON(test::findButton(root(), "Expand")));
    EXPECT_TRUE(sectionsShow(root(), "Collapse"));
    gtk_button_clicked(GTK_BUTTON(test::findButton(root(), "Decrease Current")));
    // One step down from the index 2 set above.
    EXPECT_EQ(form->current().index, 1);
}

// Catches the source dialog writing nothing or the wrong map, and a cleared format field that
// leaves an empty "format" behind.
TEST_F(PlanTriggerSectionsScreenTest, SourceDialogSavesAClippingSourceAndTheFormatFieldEditsIt) {
    ClippingCatg category;
    category.name = "Quotes";
    // The category has to be in the database before the dialog loads its list. The returned id is
    // compared with the stored source at the end.
    const Uuid id = runUntilComplete(db->clippingCategoryDao().insertCategory(category));
    PlanModel model;
    model.desc = "Read";
    openForm(model);
    EXPECT_TRUE(sectionsShow(root(), "Description"));

    // Stays empty until the dialog's coroutine has finished, which tells "still open" from
    // "answered false". It is shared because a failed ASSERT can end the test body while the
    // coroutine still holds it.
    auto result = std::make_shared<std::optional<bool>>();
    // Everything is passed as a parameter and nothing is captured. Parameters are kept in the
    // coroutine's frame, while captures would sit in the lambda object, which is gone after this
    // statement although the coroutine is still waiting for the dialog.
    spawn([](ProviderContainer& c, Gtk::Widget& anchor, PlanEditController& f,
             std::shared_ptr<std::optional<bool>> out) -> Task<void> {
        *out = co_await changeDescriptionSource(c, anchor, f);
    }(*container, description->widget(), *form, result));
    GtkWidget* dialog = awaitWindow("description-source-dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(sectionsShow(dialog, "Switch to Single Line"));
    gtk_button_clicked(GTK_BUTTON(test::findButton(dialog, "Clippings")));
    GtkWidget* confirm = test::findButton(dialog, "Confirm");
    // The categories may arrive only after the dialog is shown, so the test waits for the button.
    // Until one is picked, Confirm must stay disabled.
    ASSERT_TRUE(test::spinUntil([&] { return test::findButton(dialog, "Quotes") != nullptr; }, std::chrono::seconds(5)));
    EXPECT_FALSE(gtk_widget_get_sensitive(confirm));
    gtk_button_clicked(GTK_BUTTON(test::findButton(dialog, "Quotes")));
    ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_sensitive(confirm) != 0; }, std::chrono::seconds(3)));
    screenshots(dialog, "description-source-dialog");
    gtk_button_clicked(GTK_BUTTON(confirm));
    ASSERT_TRUE(test::spinUntil([&] { return result->has_value(); }, std::chrono::seconds(3)));
    EXPECT_EQ(*result, std::optional<bool>(true));
    const auto source = form->current().descSource();
    ASSERT_TRUE(source.has_value());
    EXPECT_EQ(source->source, "clipping");
    EXPECT_EQ(source->id, id);
    EXPECT_EQ(source->name, "Quotes");
    EXPECT_TRUE(sectionsShow(root(), "Clippings"));
    EXPECT_TRUE(sectionsShow(root(), "Format"));

    // Asking for a text view finds the editor itself and not the caption with the same text.
    GtkWidget* format = sectionsNamed(root(), GTK_TYPE_TEXT_VIEW, "Format");
    ASSERT_NE(format, nullptr);
    sectionsSetText(format, "> {{ content }}");
    EXPECT_EQ(form->current().desc["format"], "> {{ content }}");
    screenshots(window, "description-source");
    // An empty field has to remove the key: a "format" holding an empty string would still make
    // contains() true.
    sectionsSetText(format, "");
    EXPECT_FALSE(form->current().desc.contains("format"));
}
