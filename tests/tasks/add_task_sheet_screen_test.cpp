// The add sheet and the add bar in real windows under the test display, over a database file:
// a draft that survives Escape and goes with Cancel, Add that ignores blank text, a refused
// insert that keeps the sheet open with its error and the draft, the rows of a day sheet and of
// the undated list, the shortcut menu (choosing fills the draft, "Open Task" closes the sheet and
// opens the task), and the looks in light and dark.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "app/app_providers.hpp"
#include "app/draft_providers.hpp"
#include "app/intro_state.hpp"
#include "app/route_table.hpp"
#include "app/start_up.hpp"
#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "platform/event_loop.hpp"
#include "platform/preference_store.hpp"
#include "platform/router.hpp"
#include "platform/run.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/day_values.hpp"
#include "support/fake_notification_service.hpp"
#include "support/test_env.hpp"
#include "support/test_times.hpp"
#include "support/widget_events.hpp"
#include "support/window_screenshot.hpp"
#include "tasks/add_task_bar.hpp"
#include "tasks/add_task_sheet.hpp"
#include "tasks/task_shortcuts.hpp"

using namespace ksv;
using namespace std::chrono_literals;
using test::countOf;

namespace {

constexpr CivilDate kSheetDay{2026, 3, 10};

bool sheetShowsText(GtkWidget* root, const std::string& text) {
    const auto texts = test::shownTexts(root);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

GtkWidget* findSheetTextView(GtkWidget* root) {
    return test::findWidget(root, [](GtkWidget* w) { return GTK_IS_TEXT_VIEW(w); });
}

std::string sheetText(GtkWidget* sheet) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(findSheetTextView(sheet)));
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buffer, &a, &b);
    char* text = gtk_text_buffer_get_text(buffer, &a, &b, FALSE);
    std::string out = text;
    g_free(text);
    return out;
}

void typeIntoSheet(GtkWidget* sheet, const std::string& text) {
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(findSheetTextView(sheet))), text.c_str(), -1);
}

GtkWidget* findSwitchNamed(GtkWidget* root, const std::string& name) {
    return test::findWidget(root, [&](GtkWidget* w) { return GTK_IS_SWITCH(w) && test::accessibleNameOf(w) == name; });
}

class AddTaskSheetScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        Gtk::Main::init_gtkmm_internals();
        dir = test::freshDir("add-sheet");
        store = std::make_shared<PreferenceStore>(dir / "prefs.json");
        ensureUserPrefStore(store);
        db = AppDatabase::forPath(dir / "k.db");
        // Past the tour, so the router goes where the sheet sends it.
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store->setBool("intro_done", true)));
        runUntilComplete(loadIntroState(IntroState::instance(), store));
        router = buildRouter(IntroState::instance());
        router->start("/");
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            sharedPreferencesProvider.overrideWithValue(store),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
            loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal),
            databaseProvider.overrideWithValue(db.get())});
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 720, 760);
        gtk_widget_show_all(window);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(window) != 0; }));
    }
    void TearDown() override {
        bar.reset();
        if (GtkWidget* sheet = test::shownToplevel("add-task-sheet")) g_signal_emit_by_name(sheet, "close");
        EventLoop::instance().runUntilIdle();
        job.cancel();
        if (window) gtk_widget_destroy(window);
        container.reset();
        EventLoop::instance().runUntilIdle();
    }

    // Opens the sheet and waits for it; `result` holds its answer once it closed.
    GtkWidget* openSheet(AddTaskSheetOptions options = {.date = kSheetDay}) {
        result.reset();
        options.router = router.get();
        job = start(showAddTaskSheet(*container, *db, *Glib::wrap(GTK_WINDOW(window)), std::move(options)),
                    [this](Result<bool> r) { result = r.take(); });
        GtkWidget* sheet = nullptr;
        EXPECT_TRUE(test::spinUntil([&] { return (sheet = test::shownToplevel("add-task-sheet")) != nullptr; }));
        return sheet;
    }
    bool closedWith(bool added) {
        return test::spinUntil([&] { return result.has_value(); }, 10s) && *result == added &&
               test::shownToplevel("add-task-sheet") == nullptr;
    }
    void press(GtkWidget* root, const std::string& name) {
        GtkWidget* b = test::findButton(root, name);
        ASSERT_TRUE(b) << "no button " << name;
        gtk_button_clicked(GTK_BUTTON(b));
        EventLoop::instance().runUntilIdle();
    }
    TempItemState draft() { return container->read(tempTaskProvider); }
    std::int64_t taskCount() { return countOf(*db, "SELECT count(*) FROM independent_tasks"); }
    Uuid storeShortcutTask(const std::string& content) {
        TaskModel t = TaskModel::create(wallDate({2026, 2, 1}), {.startTime = test::clockAt(6, 30), .content = content});
        t.style = StyleModel{};
        t.style->timeTaken = 20min;
        const Uuid uuid = runUntilComplete(db->taskDao().insertTask(std::move(t)));
        runUntilComplete(container->read(taskShortcutRepositoryProvider)->add(uuid));
        return uuid;
    }

    test::FakeClockScope clock;  // 2026-01-01: the sheet's day lies ahead
    test::FakeNotificationScope notifications;
    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<AddTaskBar> bar;
    GtkWidget* window = nullptr;
    Job job;
    std::optional<bool> result;
};

}  // namespace

// Escape keeps what was typed, and the next sheet shows it again; Cancel throws it away.
TEST_F(AddTaskSheetScreenTest, EscapeKeepsTheDraftAndCancelClearsIt) {
    GtkWidget* sheet = openSheet();
    typeIntoSheet(sheet, "Buy milk");
    EXPECT_EQ(draft().content, "Buy milk");
    g_signal_emit_by_name(sheet, "close");  // what Escape does
    ASSERT_TRUE(closedWith(false));
    EXPECT_EQ(draft().content, "Buy milk");

    sheet = openSheet();
    EXPECT_EQ(sheetText(sheet), "Buy milk");
    press(sheet, "Cancel");
    ASSERT_TRUE(closedWith(false));
    EXPECT_EQ(draft(), TempItemState::taskDraft());
    EXPECT_EQ(taskCount(), 0);
}

// Add with blank text does nothing; Add with text stores the trimmed text on the sheet's day,
// closes the sheet and clears the draft.
TEST_F(AddTaskSheetScreenTest, AddIgnoresBlankTextAndStoresTheTrimmedText) {
    GtkWidget* sheet = openSheet();
    typeIntoSheet(sheet, "  \n ");
    press(sheet, "Add");
    EXPECT_TRUE(test::shownToplevel("add-task-sheet"));
    EXPECT_EQ(taskCount(), 0);
    typeIntoSheet(sheet, "  Buy milk \n");
    press(sheet, "Add");
    ASSERT_TRUE(closedWith(true));
    const auto day = runUntilComplete(db->taskOrderDao().taskWrappersOfDate(kSheetDay, std::nullopt, true));
    ASSERT_EQ(day.size(), 1u);
    EXPECT_EQ(day[0].content(), "Buy milk");
    EXPECT_EQ(draft(), TempItemState::taskDraft());
}

// A refused insert shows its error in the sheet, which stays open with the draft; once the
// insert goes through the sheet closes and the draft is cleared.
TEST_F(AddTaskSheetScreenTest, ARefusedInsertKeepsTheSheetAndTheDraft) {
    auto refuse = [](Tx& tx) {
        tx.execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON independent_tasks "
                   "BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    };
    runUntilComplete(db->run(refuse));
    GtkWidget* sheet = openSheet();
    typeIntoSheet(sheet, "Buy milk");
    press(sheet, "Add");
    ASSERT_TRUE(test::spinUntil([&] {
        const auto texts = test::shownTexts(sheet);
        return std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return t.find("disk says no") != std::string::npos; });
    }));
    EXPECT_TRUE(test::shownToplevel("add-task-sheet"));
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(draft().content, "Buy milk");
    EXPECT_EQ(taskCount(), 0);

    auto allow = [](Tx& tx) { tx.execute("DROP TRIGGER refuse"); };
    runUntilComplete(db->run(allow));
    press(sheet, "Add");
    ASSERT_TRUE(closedWith(true));
    EXPECT_EQ(taskCount(), 1);
    EXPECT_EQ(draft(), TempItemState::taskDraft());
}

// A day sheet offers reminder, start time, duration, date and sync; the undated list only the
// text and sync (and the account picker once an account exists). Switches write the draft.
TEST_F(AddTaskSheetScreenTest, RowsOfADaySheetAndOfTheUndatedList) {
    GtkWidget* sheet = openSheet();
    for (const char* row : {"Start Time", "Duration", "Date"}) EXPECT_TRUE(test::findButton(sheet, row)) << row;
    EXPECT_TRUE(sheetShowsText(sheet, "2026-03-10"));
    EXPECT_TRUE(sheetShowsText(sheet, "0s"));
    EXPECT_FALSE(test::findButton(sheet, "Progress Account"));
    GtkWidget* reminder = findSwitchNamed(sheet, "Reminder");
    ASSERT_TRUE(reminder);
    gtk_switch_set_active(GTK_SWITCH(reminder), TRUE);
    EXPECT_TRUE(draft().reminder);
    ASSERT_TRUE(findSwitchNamed(sheet, "Sync"));
    g_signal_emit_by_name(sheet, "close");
    ASSERT_TRUE(closedWith(false));

    runUntilComplete(db->run([this](Tx& tx) { test::insertProgressAccount(tx, *db, Uuid::generate()); }));
    sheet = openSheet({});
    ASSERT_TRUE(test::spinUntil([&] { return test::findButton(sheet, "Progress Account") != nullptr; }));
    for (const char* row : {"Start Time", "Duration", "Date"}) EXPECT_FALSE(test::findButton(sheet, row)) << row;
    EXPECT_FALSE(findSwitchNamed(sheet, "Reminder"));
    EXPECT_TRUE(findSwitchNamed(sheet, "Sync"));
    EXPECT_TRUE(sheetShowsText(sheet, "None"));
}

// With shortcuts the title is a menu: choosing an entry fills the draft; its context item
// "Open Task" closes the sheet with the draft kept and pushes the task's edit page.
TEST_F(AddTaskSheetScreenTest, ShortcutMenuFillsTheDraftAndOpensTheTask) {
    const Uuid shortcut = storeShortcutTask("Morning stretch");
    GtkWidget* sheet = openSheet();
    GtkWidget* menu = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (menu = test::findButton(sheet, "Task shortcuts")) != nullptr; }));
    gtk_button_clicked(GTK_BUTTON(menu));
    GtkWidget* popover = GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(menu)));
    ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(popover) != 0; }));
    press(popover, "Morning stretch");
    ASSERT_TRUE(test::spinUntil([&] { return draft().content == "Morning stretch"; }));
    EXPECT_EQ(draft().timeTaken, std::optional<Duration>(20min));
    EXPECT_EQ(draft().selectedTime, wallDateTime({{2026, 2, 1}, 6, 30, 0, 0}));
    EXPECT_EQ(sheetText(sheet), "Morning stretch");
    EXPECT_TRUE(sheetShowsText(sheet, "20min"));

    gtk_button_clicked(GTK_BUTTON(menu));
    ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(popover) != 0; }));
    GtkWidget* entry = test::findButton(popover, "Morning stretch");
    ASSERT_TRUE(entry);
    gboolean handled = FALSE;
    GtkWidget* open = nullptr;
    // The context key; a long press does the same.
    ASSERT_TRUE(test::popUntilShown([&] { g_signal_emit_by_name(entry, "popup-menu", &handled); }, [&] {
        GList* tops = gtk_window_list_toplevels();
        for (GList* t = tops; t && !open; t = t->next)
            open = test::findWidget(GTK_WIDGET(t->data), [](GtkWidget* w) {
                const char* label = GTK_IS_MENU_ITEM(w) ? gtk_menu_item_get_label(GTK_MENU_ITEM(w)) : nullptr;
                return label && std::string(label) == "Open Task";
            });
        g_list_free(tops);
        return open != nullptr;
    }));
    gtk_menu_item_activate(GTK_MENU_ITEM(open));
    ASSERT_TRUE(closedWith(false));
    EXPECT_EQ(router->current().location, "/task/" + shortcut.toBase64Url() + "/edit");
    EXPECT_EQ(draft().content, "Morning stretch");
}

// The bar shows the kept draft and opens the sheet for its day; Add there stores the task.
TEST_F(AddTaskSheetScreenTest, TheBarShowsTheDraftAndOpensTheSheet) {
    bar = std::make_unique<AddTaskBar>(*container, *db, router.get(), kSheetDay);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(bar->widget().gobj()));
    gtk_widget_show_all(window);
    EventLoop::instance().runUntilIdle();
    EXPECT_TRUE(test::findButton(window, "Add a Task"));
    container->notifier(tempTaskProvider).setContent("Call the bank");
    EventLoop::instance().runUntilIdle();
    ASSERT_TRUE(test::findButton(window, "Call the bank"));
    press(window, "Call the bank");
    GtkWidget* sheet = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (sheet = test::shownToplevel("add-task-sheet")) != nullptr; }));
    EXPECT_EQ(sheetText(sheet), "Call the bank");
    press(sheet, "Add");
    ASSERT_TRUE(test::spinUntil([&] { return test::shownToplevel("add-task-sheet") == nullptr; }));
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM independent_tasks WHERE local_date = '2026-03-10'"), 1);
    ASSERT_TRUE(test::spinUntil([&] { return test::findButton(window, "Add a Task") != nullptr; }));
}

// The sheet in light and dark, with a shortcut menu, a draft and an account linked.
TEST_F(AddTaskSheetScreenTest, LooksInLightAndDark) {
    AppTheme& theme = appTheme();
    storeShortcutTask("Morning stretch");
    const Uuid account = Uuid::generate();
    runUntilComplete(db->run([&](Tx& tx) { test::insertProgressAccount(tx, *db, account); }));
    auto& d = container->notifier(tempTaskProvider);
    d.setContent("Buy milk and bread");
    d.setTimeTaken(30min);
    d.setReminder(true);
    d.setSelectedTime(test::clockAt(9, 30));
    d.setProgressId(account);
    bar = std::make_unique<AddTaskBar>(*container, *db, router.get(), kSheetDay);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_end(GTK_BOX(column), GTK_WIDGET(bar->widget().gobj()), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);
    gtk_widget_show_all(window);
    for (bool dark : {false, true}) {
        theme.apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        EventLoop::instance().runUntilIdle();
        test::maybeSaveWindowScreenshot(window, "KSV_DIALOG_SCREENSHOT_DIR", std::string("add-bar-") + (dark ? "dark" : "light"));
        GtkWidget* sheet = openSheet();
        ASSERT_TRUE(test::spinUntil([&] { return test::findButton(sheet, "Task shortcuts") != nullptr; }));
        ASSERT_TRUE(test::spinUntil([&] { return sheetShowsText(sheet, "Running"); }));
        EXPECT_TRUE(sheetShowsText(sheet, "30min"));
        EXPECT_TRUE(sheetShowsText(sheet, "09:30:00"));
        EXPECT_TRUE(sheetShowsText(sheet, "Proposed"));
        test::spinUntil([] { return false; }, 300ms);
        test::maybeSaveWindowScreenshot(sheet, "KSV_DIALOG_SCREENSHOT_DIR", std::string("add-sheet-") + (dark ? "dark" : "light"));
        g_signal_emit_by_name(sheet, "close");
        ASSERT_TRUE(closedWith(false));
    }
    theme.apply(ThemeMode::light, 0xFF2196F3);
}

namespace {

GtkWidget* mappedDialogOtherThanTheSheet() {
    GtkWidget* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t; t = t->next) {
        auto* w = GTK_WIDGET(t->data);
        if (GTK_IS_DIALOG(w) && gtk_widget_get_mapped(w) && std::string(gtk_widget_get_name(w)) != "add-task-sheet")
            found = w;
    }
    g_list_free(tops);
    return found;
}

GtkSpinButton* sheetSpinNamed(GtkWidget* root, const std::string& name) {
    return GTK_SPIN_BUTTON(test::findWidget(root, [&](GtkWidget* w) {
        return GTK_IS_SPIN_BUTTON(w) && test::accessibleNameOf(w) == name;
    }));
}

void collectSheetSpins(GtkWidget* w, std::vector<GtkSpinButton*>& out) {
    if (GTK_IS_SPIN_BUTTON(w)) out.push_back(GTK_SPIN_BUTTON(w));
    if (!GTK_IS_CONTAINER(w)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* c = children; c; c = c->next) collectSheetSpins(GTK_WIDGET(c->data), out);
    g_list_free(children);
}

}  // namespace

// The whole quick add through the real pickers, as a user does it: a draft kept over Escape,
// 30 minutes on the duration wheels, the reminder, 09:30 in the time dialog and an account from
// its list; Add puts the task before the day's first open entry, books it on the account and
// arms its reminder. Each field button says the value it shows to a screen reader, the new one
// once picked (a value left out of the description, or one kept from before the pick, fails).
TEST_F(AddTaskSheetScreenTest, TheQuickAddThroughTheRealPickers) {
    const Uuid account = Uuid::generate();
    runUntilComplete(db->run([&](Tx& tx) { test::insertProgressAccount(tx, *db, account); }));
    TaskModel done = TaskModel::create(wallDate(kSheetDay), {.content = "Done early", .seq = 128});
    done.done = true;
    runUntilComplete(db->taskDao().insertTask(std::move(done)));
    runUntilComplete(db->taskDao().insertTask(TaskModel::create(wallDate(kSheetDay), {.content = "Open", .seq = 1152})));

    GtkWidget* sheet = openSheet();
    typeIntoSheet(sheet, "Buy milk");
    g_signal_emit_by_name(sheet, "close");
    ASSERT_TRUE(closedWith(false));
    sheet = openSheet();
    ASSERT_EQ(sheetText(sheet), "Buy milk");

    const auto said = [&](const char* field) {
        GtkWidget* button = test::findButton(sheet, field);
        return button ? test::accessibleDescriptionOf(button) : std::string("no button ") + field;
    };
    EXPECT_EQ(said("Duration"), "0s");
    EXPECT_EQ(said("Start Time"), "Select time");
    EXPECT_EQ(said("Date"), "2026-03-10");

    press(sheet, "Duration");
    GtkWidget* wheels = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (wheels = mappedDialogOtherThanTheSheet()) != nullptr; }));
    ASSERT_TRUE(sheetSpinNamed(wheels, "min"));
    gtk_spin_button_set_value(sheetSpinNamed(wheels, "min"), 30);
    press(wheels, "Confirm");
    ASSERT_TRUE(test::spinUntil([&] { return draft().timeTaken == std::optional<Duration>(30min); }));
    EXPECT_EQ(said("Duration"), "30min");

    gtk_switch_set_active(GTK_SWITCH(findSwitchNamed(sheet, "Reminder")), TRUE);

    press(sheet, "Start Time");
    GtkWidget* clock = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (clock = mappedDialogOtherThanTheSheet()) != nullptr; }));
    std::vector<GtkSpinButton*> spins;
    collectSheetSpins(clock, spins);
    ASSERT_EQ(spins.size(), 2u);
    gtk_spin_button_set_value(spins[0], 9);
    gtk_spin_button_set_value(spins[1], 30);
    gtk_dialog_response(GTK_DIALOG(clock), GTK_RESPONSE_OK);
    ASSERT_TRUE(test::spinUntil([&] { return draft().selectedTime.has_value(); }));
    EXPECT_TRUE(sheetShowsText(sheet, "09:30:00"));
    EXPECT_EQ(said("Start Time"), "09:30:00");

    ASSERT_TRUE(test::spinUntil([&] { return test::findButton(sheet, "Progress Account") != nullptr; }));
    press(sheet, "Progress Account");
    GtkWidget* accounts = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (accounts = mappedDialogOtherThanTheSheet()) != nullptr; }));
    GtkWidget* row = test::findListRow(accounts, "Running");
    ASSERT_TRUE(row);
    gtk_widget_activate(row);
    ASSERT_TRUE(test::spinUntil([&] { return draft().progressId == account; }));
    EXPECT_EQ(said("Progress Account"), "Running");

    press(sheet, "Add");
    ASSERT_TRUE(closedWith(true));
    const auto day = runUntilComplete(db->taskOrderDao().taskWrappersOfDate(kSheetDay, std::nullopt, true));
    EXPECT_EQ(test::contentsOf(day), (std::vector<std::string>{"Done early", "Buy milk", "Open"}));
    EXPECT_EQ(countOf(*db, "SELECT duration FROM task_progress_situations"), 30 * 60 * 1000);
    ASSERT_EQ(notifications.service().scheduled.size(), 1u);
    EXPECT_EQ(draft(), TempItemState::taskDraft());
}
