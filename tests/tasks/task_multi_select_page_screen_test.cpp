// The multi-select page in the real root under the test display, over a database file: the bar
// appears with the first tick, "No Date" asks with the counted text and leaves the page open with
// nothing ticked, select-all fills its toggle, delete asks and closes the page, a new visit starts
// empty, back clears the ticks; "Specify Date" moves the ticked tasks to the picked day; a write
// the database refuses shows its message in the bar and keeps the ticks. Screenshots in light and
// dark when KSV_THEME_SCREENSHOT_DIR names a folder.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/app_root.hpp"
#include "app/intro_state.hpp"
#include "app/logical_day.hpp"
#include "app/route_table.hpp"
#include "app/settings_repository.hpp"
#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "model/task_date_time.hpp"
#include "platform/event_loop.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "platform/texts.hpp"
#include "support/fake_notification_service.hpp"
#include "support/test_env.hpp"
#include "support/window_screenshot.hpp"
#include "tasks/task_providers.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

// Gives null when no such dialog shows up within ten seconds, so callers must check the result
// before using it.
GtkWidget* waitForMultiSelectDialog(const std::string& title) {
    GtkWidget* dialog = nullptr;
    test::spinUntil([&] { return (dialog = test::shownDialog(title)) != nullptr; }, 10s);
    return dialog;
}

// Compares whole texts, not parts of them, so a question with the wrong count or plural does not
// match.
bool multiSelectShowsText(GtkWidget* root, const std::string& text) {
    const auto texts = test::shownTexts(root);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Puts each shown text in brackets for the failure messages, so that a failed lookup tells what
// was on the screen.
std::string multiSelectJoined(GtkWidget* root) {
    std::string s;
    for (const auto& t : test::shownTexts(root)) s += "[" + t + "] ";
    return s;
}

class TaskMultiSelectPageScreenTest : public ::testing::Test {
protected:
    // The set-up is here and not in a constructor because the ASSERT macros return from the
    // function, which a constructor does not allow. After a fatal failure here the test body is
    // skipped, but TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        // GTK was started through its C function and no Gtk::Main object exists, so the gtkmm
        // wrapper types have to be registered separately.
        Gtk::Main::init_gtkmm_internals();
        dir = test::freshDir("multi-select-page");
        store = std::make_shared<PreferenceStore>(dir / "prefs.json");
        db = AppDatabase::forPath(dir / "k.db");
        SettingsModel s;
        s.timezone = "UTC";
        // Without generated tasks the lists hold just what a test adds, which the counted
        // questions and select-all depend on.
        s.autoGenerateTasks = false;
        // The small coroutine turns the Future into a Task that can be run to its end. It takes
        // the Future by value, so it lives in the coroutine's own frame.
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(SettingsRepository(store).save(s)));
        // The flag has to be stored before loadIntroState reads it, and the router is built from
        // the loaded state after that.
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store->setBool("intro_done", true)));
        runUntilComplete(loadIntroState(intro, store));
        router = buildRouter(intro);
        router->start("/");
        // The container gets the same store and database that the test holds, so what the page
        // writes can be read back directly through db.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            sharedPreferencesProvider.overrideWithValue(store),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
            loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal),
            databaseProvider.overrideWithValue(db.get()), planInferProvider.overrideWithValue(nullptr)});
        // No fake clock is set here, so today is the real day in the saved time zone. Tests must
        // derive their dates from it instead of writing fixed ones.
        today = container->read(dayClockProvider).calendarToday;
        container->notifier(selectedDateProvider).setDate(today);
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 720, 640);
        root = createAppRoot(*container, *router, *db);
        gtk_container_add(GTK_CONTAINER(window), root);
        gtk_widget_show(window);
        // Waits until the root is really on the screen, as the helpers look for shown widgets.
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(root) != 0; }));
    }
    void TearDown() override {
        // The window can still be null when SetUp stopped early. It goes first, and the idle run
        // then lets pending work finish while the container, router and database still exist.
        if (window) gtk_widget_destroy(window);
        EventLoop::instance().runUntilIdle();
        // The language is shared by the whole process, and the tests find buttons by their English
        // names.
        AppLocalizations::setCurrent(Language::en);
    }

    Uuid add(const std::string& content) {
        TaskCreation c;
        c.content = content;
        return runUntilComplete(db->taskDao().insertTask(TaskModel::create(wallDate(today), std::move(c))));
    }
    // Reads the row straight from the database and expects it to exist. A deleted task can still
    // be read, with its deleted flag set.
    TaskModel stored(const Uuid& u) { return *runUntilComplete(db->taskDao().getTask(u)); }
    std::optional<CivilDate> storedDay(const Uuid& u) {
        const TaskModel t = stored(u);
        if (!t.date) return std::nullopt;
        return t.date->civil().date;
    }
    // A failed ASSERT in this helper, as in click and answer, ends the helper but not the calling
    // test, which goes on with its next line.
    void openPage() {
        router->push("/my-day/multi-select");
        ASSERT_TRUE(test::spinUntil([&] { return button("Select all") != nullptr; }, 10s)) << multiSelectJoined(root);
    }
    // Looks once and gives null when the button is not there now, which suits checks for absence.
    // For a button that is still to come use buttonSoon.
    GtkWidget* button(const std::string& name) { return test::findButton(root, name); }
    GtkWidget* buttonSoon(const std::string& name) {
        GtkWidget* found = nullptr;
        test::spinUntil([&] { return (found = button(name)) != nullptr; }, 10s);
        return found;
    }
    // Looks the button up anew for each press instead of keeping a pointer, since the list and the
    // bar change between presses.
    void click(const std::string& name) {
        GtkWidget* b = buttonSoon(name);
        ASSERT_NE(b, nullptr) << "no button " << name << " in " << multiSelectJoined(root);
        gtk_button_clicked(GTK_BUTTON(b));
    }
    // Answers the dialog titled `title` with the button `answer`, after checking its question.
    void answer(const std::string& title, const std::string& question, const std::string& answer) {
        GtkWidget* dialog = waitForMultiSelectDialog(title);
        ASSERT_NE(dialog, nullptr) << "no dialog " << title;
        EXPECT_TRUE(multiSelectShowsText(dialog, question)) << multiSelectJoined(dialog);
        GtkWidget* b = test::findButton(dialog, answer);
        ASSERT_NE(b, nullptr) << multiSelectJoined(dialog);
        gtk_button_clicked(GTK_BUTTON(b));
        // Waits until the dialog is gone, so that a later wait for the same title cannot find this
        // one.
        ASSERT_TRUE(test::spinUntil([&] { return test::shownDialog(title) == nullptr; }, 10s));
    }
    bool onPage() { return router->current().location == "/my-day/multi-select"; }
    UuidSet ticked() { return container->read(selectedTasksProvider); }

    // Members are destroyed in reverse order, so the container goes before the router, the
    // database and the store.
    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    std::unique_ptr<AppDatabase> db;
    IntroState intro;
    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    test::FakeNotificationScope notifications;
    CivilDate today;
    GtkWidget* window = nullptr;
    GtkWidget* root = nullptr;
};

}  // namespace

// The steps build on each other: Alpha and Beta lose their date first, so Gamma alone is left on
// the day for select-all, and the delete question speaks of one task.
TEST_F(TaskMultiSelectPageScreenTest, TicksNoDateSelectAllDeleteAndBack) {
    const Uuid alpha = add("Alpha");
    const Uuid beta = add("Beta");
    const Uuid gamma = add("Gamma");
    openPage();
    // The page's own buttons can be there before the rows, so wait for a row before checking that
    // the bar is absent.
    ASSERT_NE(buttonSoon("Select: Gamma"), nullptr) << multiSelectJoined(root);
    EXPECT_EQ(button("No Date"), nullptr) << "no bar while nothing is ticked";
    EXPECT_EQ(button("Specify Date"), nullptr);

    click("Select: Alpha");
    click("Select: Beta");
    ASSERT_NE(buttonSoon("Specify Date"), nullptr);
    ASSERT_NE(button("Delete"), nullptr);
    click("No Date");
    answer("No Date", "Are you sure you want to set 2 tasks to no date?", "Confirm");
    // The dialog closes before the write is known to be done, so the rows are polled.
    ASSERT_TRUE(test::spinUntil([&] { return !storedDay(alpha) && !storedDay(beta); }, 10s));
    EXPECT_EQ(storedDay(gamma), today);
    EXPECT_TRUE(onPage()) << "a date action leaves the page open";
    EXPECT_TRUE(ticked().empty());
    // Both effects are waited for: the undated tasks leave the day's list, and the bar goes with
    // the last tick.
    EXPECT_TRUE(test::spinUntil([&] { return button("Select: Alpha") == nullptr && button("No Date") == nullptr; }, 10s));

    GtkWidget* all = button("Select all");
    ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(all));
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(all)));
    gtk_button_clicked(GTK_BUTTON(all));
    // The ticks change within the press itself, while the toggle's look follows later and is
    // waited for.
    EXPECT_EQ(ticked(), (UuidSet{gamma}));
    EXPECT_TRUE(test::spinUntil([&] { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(all)) != 0; }, 10s));
    ASSERT_NE(buttonSoon("Deselect: Gamma"), nullptr);

    click("Delete");
    answer("Delete Task", "Are you sure you want to delete 1 task?", "Delete");
    ASSERT_TRUE(test::spinUntil([&] { return router->current().location == "/"; }, 10s)) << "a delete closes the page";
    // A delete marks the row and keeps it, so it can still be read here. Alpha, undated by now,
    // was not part of select-all and stays.
    EXPECT_TRUE(stored(gamma).deleted);
    EXPECT_FALSE(stored(alpha).deleted);

    // A new visit starts empty; back leaves the mode and drops the ticks.
    add("Delta");
    // Delta is added while the page is closed, so this visit has a row to tick.
    openPage();
    EXPECT_TRUE(ticked().empty());
    click("Select: Delta");
    ASSERT_NE(buttonSoon("Specify Date"), nullptr);
    click("Back");
    ASSERT_TRUE(test::spinUntil([&] { return router->current().location == "/"; }, 10s));
    EXPECT_TRUE(ticked().empty());
}

TEST_F(TaskMultiSelectPageScreenTest, SpecifyDateMovesAndARefusedWriteShowsItsMessage) {
    const Uuid alpha = add("Alpha");
    const Uuid beta = add("Beta");
    openPage();
    click("Select: Alpha");
    click("Specify Date");
    GtkWidget* picker = waitForMultiSelectDialog("Select Date");
    ASSERT_NE(picker, nullptr);
    GtkWidget* calendar = test::findWidget(picker, [](GtkWidget* w) { return GTK_IS_CALENDAR(w); });
    ASSERT_NE(calendar, nullptr);
    guint y = 0, m = 0, d = 0;
    gtk_calendar_get_date(GTK_CALENDAR(calendar), &y, &m, &d);
    // GTK counts months from 0, so June comes back as 5 and needs the + 1. The selection below
    // takes the 1 away again.
    EXPECT_EQ((CivilDate{static_cast<std::int64_t>(y), static_cast<int>(m + 1), static_cast<int>(d)}), today)
        << "opens on the shown day";
    const CivilDate target = today.plusDays(2);
    // The month has to be set as well as the day, because two days ahead can lie in the next one:
    // 30 June gives 2 July.
    gtk_calendar_select_month(GTK_CALENDAR(calendar), static_cast<guint>(target.month - 1), static_cast<guint>(target.year));
    gtk_calendar_select_day(GTK_CALENDAR(calendar), static_cast<guint>(target.day));
    GtkWidget* confirm = test::findButton(picker, "Confirm");
    ASSERT_NE(confirm, nullptr);
    gtk_button_clicked(GTK_BUTTON(confirm));
    ASSERT_TRUE(test::spinUntil([&] { return storedDay(alpha) == target; }, 10s));
    EXPECT_EQ(storedDay(beta), today);
    EXPECT_TRUE(onPage());
    EXPECT_TRUE(ticked().empty());

    // This trigger refuses every update of a task, so it is created after Alpha's move has been
    // written. The delete runs into it because it updates the row.
    auto refuse = [](Tx& tx) {
        tx.execute("CREATE TRIGGER refuse_page_write BEFORE UPDATE ON independent_tasks BEGIN SELECT RAISE(ABORT, "
                   "'refused by the test'); END");
    };
    runUntilComplete(db->run(refuse));
    click("Select: Beta");
    click("Delete");
    answer("Delete Task", "Are you sure you want to delete 1 task?", "Delete");
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const auto texts = test::shownTexts(root);
            // Searches within each text, as the message may have other words around the database's
            // own.
            return std::any_of(texts.begin(), texts.end(),
                               [](const std::string& t) { return t.find("refused by the test") != std::string::npos; });
        },
        10s))
        << multiSelectJoined(root);
    EXPECT_TRUE(onPage()) << "a failed delete leaves the page open";
    EXPECT_EQ(ticked(), (UuidSet{beta}));
    EXPECT_FALSE(stored(beta).deleted);
    ASSERT_NE(buttonSoon("Delete"), nullptr) << "the bar takes presses again";
    // Checked separately because gtk_button_clicked emits the signal directly and would not show
    // that the button is greyed out.
    EXPECT_TRUE(gtk_widget_is_sensitive(button("Delete")));
}

// Without the screenshot folder the test still applies both themes and checks that the bar remains
// on the screen.
TEST_F(TaskMultiSelectPageScreenTest, LooksInLightAndDark) {
    AppTheme& theme = appTheme();
    for (const char* content : {"Water the plants", "Morning run", "Write the report", "Call the bank"}) add(content);
    openPage();
    // Two of the four rows are ticked, so a picture shows both kinds of row together with the bar.
    click("Select: Morning run");
    click("Select: Call the bank");
    ASSERT_NE(buttonSoon("No Date"), nullptr);
    for (bool dark : {false, true}) {
        theme.apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        // Lets the window take on the new theme before the picture is made.
        EventLoop::instance().runUntilIdle();
        test::maybeSaveWindowScreenshot(window, "KSV_THEME_SCREENSHOT_DIR",
                                        std::string("task-multi-select-") + (dark ? "dark" : "light"));
    }
    // The theme object is shared beyond this test, so it is put back to light.
    theme.apply(ThemeMode::light, 0xFF2196F3);
    EXPECT_TRUE(gtk_widget_get_mapped(button("No Date")));
}
