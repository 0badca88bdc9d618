// The countdown page in a real window under the test display, both presentations over the
// process's countdown store, a database file and the injected clock: the buttons pressed by
// their accessible names, the time following the clock, Adjust through the duration picker, the
// sound and the alarm at zero, Complete keeping the measured time on the task, a count-up that
// arms nothing, and the compact strip that opens the full page. With KSV_THEME_SCREENSHOT_DIR set
// the window is saved in light and dark.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/main.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/app_providers.hpp"
#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "engine/countdown_service.hpp"
#include "engine/task_countdown.hpp"
#include "model/task_date_time.hpp"
#include "platform/event_loop.hpp"
#include "platform/preference_store.hpp"
#include "platform/provider.hpp"
#include "platform/run.hpp"
#include "platform/texts.hpp"
#include "support/fake_notification_service.hpp"
#include "support/recording_sound_player.hpp"
#include "support/test_env.hpp"
#include "support/window_screenshot.hpp"
#include "tasks/countdown_page.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

// The time is found by its style class because its text changes with every tick. The search stays
// below the given root, so the full page and the strip can be read apart while both sit in one
// window. It gives null when no such label is found.
GtkWidget* countdownTimeLabel(GtkWidget* root) {
    return test::findWidget(root, [](GtkWidget* w) {
        return GTK_IS_LABEL(w) && gtk_style_context_has_class(gtk_widget_get_style_context(w), "ksv-countdown-time");
    });
}

// A missing label becomes a text no countdown shows, so the comparison fails with a readable
// message and gtk_label_get_text is not called on null.
std::string countdownShownTime(GtkWidget* root) {
    GtkWidget* label = countdownTimeLabel(root);
    return label ? gtk_label_get_text(GTK_LABEL(label)) : "(no time shown)";
}

// Matches a label's whole text, not a part of it: "Rings at 00:01" must be exactly what one widget
// shows.
bool countdownShows(GtkWidget* root, const std::string& text) {
    const auto texts = test::shownTexts(root);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Waits in real time, in microseconds (400 ms is 400000), while the main loop runs. The injected
// clock stands still meanwhile, so GTK can redraw without the countdown moving on.
void countdownSettle(int ms) {
    const gint64 until = g_get_monotonic_time() + ms * 1000;
    test::spinUntil([&] { return g_get_monotonic_time() >= until; });
}

// Saves the window in light and dark when screenshots are asked for.
void countdownScreenshots(GtkWidget* window, const std::string& name) {
    // The theme change and the wait happen even when no picture is asked for; the environment
    // variable decides about the saving alone. "countdown-page" gives "countdown-page-light" and
    // "countdown-page-dark".
    for (bool dark : {false, true}) {
        appTheme().apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        countdownSettle(400);
        test::maybeSaveWindowScreenshot(window, "KSV_THEME_SCREENSHOT_DIR", name + (dark ? "-dark" : "-light"));
    }
    // The theme belongs to the whole process, so it goes back to light for the steps that follow.
    appTheme().apply(ThemeMode::light, 0xFF2196F3);
}

class CountdownPageScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here skips the test body, but TearDown still runs, which is why it
        // checks the window for null.
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        // gtk_init_check sets up GTK alone. The gtkmm wrappers need their own type registration
        // before the first Gtk::Box is made.
        Gtk::Main::init_gtkmm_internals();
        AppLocalizations::setCurrent(Language::en);
        CountdownService::init(prefs, nullptr);
        db = AppDatabase::forPath(dir / "k.db");
        TaskModel task = TaskModel::create(wallDate({2026, 3, 10}), {.content = "Write the report"});
        StyleModel style;
        // A known value to compare with: Stop must leave these 25 minutes alone, Complete must
        // replace them.
        style.timeTaken = 25min;
        task.style = style;
        // runUntilComplete can move the fake clock, so it is used here, before a countdown exists.
        // Later waits go through spinUntil.
        taskUuid = runUntilComplete(db->taskDao().insertTask(task));
        // The container gets a plain pointer to the database, so the database has to outlive it.
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{databaseProvider.overrideWithValue(db.get())});
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 480, 620);
        column = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
        column->set_margin_top(12);
        column->set_margin_bottom(12);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(column->gobj()));
    }
    void TearDown() override {
        // The pages go first because they were built on the container and their widgets are packed
        // in the column.
        pages.clear();
        if (window) {
            // Destroying a window destroys its children too. The column belongs to the unique_ptr,
            // so it is taken out beforehand.
            gtk_container_remove(GTK_CONTAINER(window), GTK_WIDGET(column->gobj()));
            gtk_widget_destroy(window);
        }
        column.reset();
        // Work the pages left in the loop runs here, while the container, the database and the
        // store still exist.
        EventLoop::instance().runUntilIdle();
        container.reset();
        CountdownService::shutDown();
    }

    // A countdown as "Start Countdown" makes it: prepared and in the store.
    std::shared_ptr<TaskCountdown> prepared(std::shared_ptr<TaskCountdown> c) {
        c->prepare();
        std::optional<Result<void>> added;
        Job job = start(CountdownService::instance().add(c), [&](Result<void> r) { added.emplace(std::move(r)); });
        // The callback writes into a local variable, so the function must not return before the
        // store has answered.
        EXPECT_TRUE(test::spinUntil([&] { return added.has_value(); }, 10s));
        return c;
    }
    // The pages of a test report into the same list and counters, so two pages closing raise
    // finished to 2.
    CountdownPage& addPage(std::shared_ptr<TaskCountdown> c, CountdownPresentation presentation) {
        CountdownPageHandlers handlers;
        handlers.completed = [this](Duration d) { completed.push_back(d); };
        handlers.finished = [this] { ++finished; };
        handlers.expand = [this] { ++expanded; };
        // Pages are held by pointer, so a reference returned earlier stays valid when the vector
        // grows.
        pages.push_back(std::make_unique<CountdownPage>(*container, std::move(c), presentation, std::move(handlers)));
        column->pack_start(pages.back()->widget(), Gtk::PACK_SHRINK);
        return *pages.back();
    }
    // The column and the window are shown one by one; gtk_widget_show_all would also reveal
    // widgets a page keeps hidden.
    void showWindow() {
        column->show();
        gtk_widget_show(window);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(window) != 0; }));
    }
    // Moving the clock alone changes nothing on screen. Running the loop until idle lets the ticks
    // now due update the pages before the next check.
    void advance(Duration by) {
        clock.clock().advance(by);
        EventLoop::instance().runUntilIdle();
    }
    // The assertion leaves this helper alone; the calling test goes on after the failure.
    void press(GtkWidget* root, const std::string& name) {
        GtkWidget* b = test::findButton(root, name);
        ASSERT_NE(b, nullptr) << "no button " << name;
        gtk_button_clicked(GTK_BUTTON(b));
        EventLoop::instance().runUntilIdle();
    }
    static GtkWidget* rootOf(CountdownPage& page) { return GTK_WIDGET(page.widget().gobj()); }
    // Reads the task from the database, not from the page. A missing task, a task without style
    // and a style without a time all give nullopt.
    std::optional<Duration> storedTimeTaken() {
        std::optional<Result<std::optional<TaskModel>>> read;
        Job job = start(db->taskDao().getTask(taskUuid), [&](auto r) { read.emplace(std::move(r)); });
        EXPECT_TRUE(test::spinUntil([&] { return read.has_value(); }, 10s));
        auto task = read->take();
        return task && task->style ? task->style->timeTaken : std::nullopt;
    }

    // The three scopes are declared first, so they are in place before the members below are built
    // and go away after them. Likewise dir must precede prefs, whose path is made from it.
    test::FakeClockScope clock;
    test::FakeNotificationScope notifications;
    test::RecordingSoundScope sound;
    std::filesystem::path dir = test::freshDir("countdown-page-screen");
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir / "prefs.json");
    std::unique_ptr<AppDatabase> db;
    Uuid taskUuid;
    std::unique_ptr<ProviderContainer> container;
    GtkWidget* window = nullptr;
    std::unique_ptr<Gtk::Box> column;
    std::vector<std::unique_ptr<CountdownPage>> pages;
    std::vector<Duration> completed;
    int finished = 0;
    int expanded = 0;
};

// Catches a lead-in that does not tick with the clock or start by itself, an Adjust that does
// not reach the start text, a strip that shows another time than the full page, a missing ring
// text, alarm or sound at zero, and a Complete whose minute-snapped time reaches neither the
// form nor the stored task, or that counts the minutes Adjust skipped as measured.
TEST_F(CountdownPageScreenTest, TheFullPageRunsACountdownToItsEnd) {
    auto countdown = prepared(std::make_shared<TaskCountdown>(taskUuid, 25min, "Write the report Countdown Finished",
                                                              "Write the report 25min Countdown Finished", false));
    // Both pages share one countdown object, so a press on one must show on the other.
    CountdownPage& full = addPage(countdown, CountdownPresentation::full);
    CountdownPage& strip = addPage(countdown, CountdownPresentation::compact);
    showWindow();
    GtkWidget* page = rootOf(full);
    EXPECT_EQ(countdownShownTime(page), "3");
    EXPECT_TRUE(countdownShows(page, "Will count down from 25min"));
    EXPECT_NE(test::findButton(page, "Switch to count up"), nullptr);
    EXPECT_NE(test::findButton(page, "Start Now"), nullptr);
    EXPECT_EQ(test::findButton(page, "Pause"), nullptr);
    countdownScreenshots(window, "countdown-page-lead-in");
    advance(1s);
    EXPECT_EQ(countdownShownTime(page), "2");
    EXPECT_EQ(countdownShownTime(rootOf(strip)), "2");

    press(page, "Adjust");
    GtkWidget* picker = nullptr;
    // The condition also stores the dialog: picker stays null until the dialog is shown.
    ASSERT_TRUE(test::spinUntil([&] { return (picker = test::shownDialog("Duration")) != nullptr; }));
    GtkWidget* minutes = test::findWidget(picker, [](GtkWidget* w) {
        return GTK_IS_SPIN_BUTTON(w) && test::accessibleNameOf(w) == "min";
    });
    ASSERT_NE(minutes, nullptr);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(minutes)), 25);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(minutes), 1);
    press(picker, "Confirm");
    ASSERT_TRUE(test::spinUntil([&] { return countdownShows(page, "Will count down from 1min"); }))
        << "the start text follows the chosen value";
    EXPECT_EQ(countdownShownTime(page), "2") << "the lead-in goes on from where it stood";

    advance(1s);
    EXPECT_EQ(countdownShownTime(page), "1");
    advance(1s);
    // Three fake seconds have passed, one before the picker and two after it, so the lead-in is
    // over and the countdown starts by itself.
    EXPECT_EQ(countdown->state, CountdownState::inProgress);
    EXPECT_EQ(countdownShownTime(page), "01:00");
    // 00:00:03 plus one minute is 00:01:03, shown without its seconds.
    EXPECT_TRUE(countdownShows(page, "Rings at 00:01")) << "started at 00:00:03Z";
    EXPECT_NE(test::findButton(page, "Pause"), nullptr);
    EXPECT_NE(test::findButton(page, "Stop"), nullptr);
    EXPECT_TRUE(countdownShows(page, "Modify Duration"));
    EXPECT_EQ(test::findButton(rootOf(strip), "Pause"), nullptr) << "the strip has no buttons";
    EventLoop::instance().runUntilIdle();
    const auto armed = notifications.service().armedOfKind(NotificationKind::countdownAlarm);
    ASSERT_EQ(armed.size(), 1u);
    // The clock has not moved since the start, so the end is still a full minute away.
    EXPECT_EQ(armed[0].at, clock.clock().now() + 1min);

    advance(20s);
    countdownScreenshots(window, "countdown-page");
    // 60 s less 20 s; below one minute the seconds stand alone, without "00:".
    EXPECT_EQ(countdownShownTime(page), "40");
    EXPECT_EQ(countdownShownTime(rootOf(strip)), "40");
    EXPECT_TRUE(sound.events().empty());

    advance(40s);
    EXPECT_EQ(sound.events(), (std::vector<std::string>{"alarm-clock-elapsed"})) << "once for both presentations";
    EXPECT_EQ(countdown->state, CountdownState::positiveTiming) << "continues after the countdown by default";
    // The label carries the original target of 25 minutes, not the one minute chosen in Adjust.
    EXPECT_TRUE(countdownShows(page, "+25:00")) << "the time past the target";
    advance(1s);
    press(page, "Complete");
    // 60 s of countdown and 1 s beyond make 61 s, which snaps to one minute. The 24 skipped
    // minutes are left out, and the list has a single entry because the strip hands over no time.
    EXPECT_EQ(completed, (std::vector<Duration>{1min}));
    EXPECT_EQ(finished, 2) << "both presentations report the end";
    EXPECT_FALSE(gtk_widget_get_visible(page));
    // The write may end after the press returns, so the database is read again until the new value
    // appears.
    EXPECT_TRUE(test::spinUntil([&] { return storedTimeTaken() == 1min; }, 10s))
        << "the measured time is on the stored task";
}

// Catches a count-up that shows a ring or a direction switch, or arms an alarm, and Stop that
// does not end the countdown and leave.
TEST_F(CountdownPageScreenTest, ACountUpArmsNoAlarm) {
    auto countdown = prepared(std::make_shared<TaskCountdown>(TaskCountdown::countUp("Read Timing Finished", taskUuid)));
    CountdownPage& full = addPage(countdown, CountdownPresentation::full);
    showWindow();
    GtkWidget* page = rootOf(full);
    EXPECT_TRUE(countdownShows(page, "Will start counting up"));
    EXPECT_EQ(test::findButton(page, "Switch to count up"), nullptr);
    press(page, "Start Now");
    EXPECT_EQ(countdown->state, CountdownState::positiveTiming);
    advance(90s);
    EXPECT_EQ(countdownShownTime(page), "01:30");
    EXPECT_FALSE(full.state().view().ring);
    press(page, "Pause");
    // A count-up has no countdown to resume, so its paused button reads Continue.
    EXPECT_NE(test::findButton(page, "Continue"), nullptr);
    EXPECT_EQ(test::findButton(page, "Resume"), nullptr);
    EventLoop::instance().runUntilIdle();
    // Checks requests of every kind, after the loop has run so that a late one would be seen.
    EXPECT_TRUE(notifications.service().scheduled.empty());
    press(page, "Stop");
    EXPECT_EQ(countdown->state, CountdownState::ended);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(completed.empty());
    EXPECT_EQ(storedTimeTaken(), 25min) << "Stop keeps no time";
}

// Catches a strip that stands still while the countdown runs, or whose tap does not ask for the
// full page.
TEST_F(CountdownPageScreenTest, TheStripFollowsTheClockAndOpensTheFullPage) {
    auto countdown = prepared(std::make_shared<TaskCountdown>(taskUuid, 10min, "n", "d", false));
    // Started before the page exists, so the strip opens on a running countdown and shows no
    // lead-in.
    countdown->start();
    CountdownPage& strip = addPage(countdown, CountdownPresentation::compact);
    showWindow();
    EXPECT_EQ(countdownShownTime(rootOf(strip)), "10:00");
    advance(5s);
    EXPECT_EQ(countdownShownTime(rootOf(strip)), "09:55");
    EXPECT_TRUE(test::shownTexts(rootOf(strip)).size() == 1u) << "the time alone";
    // The strip itself answers to this accessible name. The tap calls the expand handler, and
    // opening the full page is left to whoever supplied it.
    press(rootOf(strip), "Show countdown");
    EXPECT_EQ(expanded, 1);
}

}  // namespace
