// The task and potential-task pages in the main window's root under the test display: typing
// marks the title and Back asks, Save stores and closes, a save the database refuses keeps the
// page with its message, "Completed" stamps and shows "Completed at", a sub-task has no reminder
// or start time rows, Copy opens "Copy Task" whose Save stores the copy and closes both pages,
// the style section writes the form, "As preset task" writes the shortcut list, a countdown
// takes the body and comes back when the task is opened again, and "Task Details" of a
// potential task with its read-only duration and "Convert to real task".
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "app/app_providers.hpp"
#include "app/app_root.hpp"
#include "app/intro_state.hpp"
#include "app/logical_day.hpp"
#include "app/route_table.hpp"
#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "app/widgets/color_field_state.hpp"
#include "database/app_database.hpp"
#include "database/p_task_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/task_dao.hpp"
#include "engine/countdown_service.hpp"
#include "model/task_date_time.hpp"
#include "platform/event_loop.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "support/test_times.hpp"
#include "support/window_screenshot.hpp"
#include "tasks/task_actions.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

Task<void> awaitEditPageWrite(Future<void> f) { co_await f; }

// Every button of a window, shown or not, by label (a dialog's action area).
GtkWidget* editPageDialogButton(GtkWidget* root, const std::string& label) {
    GtkWidget* found = nullptr;
    std::function<void(GtkWidget*)> visit = [&](GtkWidget* w) {
        if (found) return;
        if (GTK_IS_BUTTON(w)) {
            const char* l = gtk_button_get_label(GTK_BUTTON(w));
            if ((l && label == l) || test::accessibleNameOf(w) == label) found = w;
        }
        if (!GTK_IS_CONTAINER(w)) return;
        std::vector<GtkWidget*> children;
        gtk_container_forall(
            GTK_CONTAINER(w), +[](GtkWidget* c, gpointer data) { static_cast<std::vector<GtkWidget*>*>(data)->push_back(c); },
            &children);
        for (GtkWidget* c : children) visit(c);
    };
    visit(root);
    return found;
}

class TaskEditPageScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        Gtk::Main::init_gtkmm_internals();
        dir = test::freshDir("task-edit-page");
        store = std::make_shared<PreferenceStore>(dir / "prefs.json");
        db = AppDatabase::forPath(dir / "k.db");
        runUntilComplete(awaitEditPageWrite(store->setBool("intro_done", true)));
        SettingsModel s;
        s.autoGenerateTasks = false;
        s.locale = "en";
        s.timezone = "UTC";
        runUntilComplete(awaitEditPageWrite(SettingsRepository(store).save(s)));
        today = wallNowInZone(std::string("UTC")).date;
    }
    void TearDown() override {
        if (window) gtk_widget_destroy(window);
        EventLoop::instance().runUntilIdle();
        container.reset();
        CountdownService::shutDown();
    }
    void open() {
        runUntilComplete(loadIntroState(IntroState::instance(), store));
        router = buildRouter(IntroState::instance());
        router->start("/");
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            sharedPreferencesProvider.overrideWithValue(store),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
            loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal),
            databaseProvider.overrideWithValue(db.get()), planInferProvider.overrideWithValue(nullptr)});
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             static_cast<TaskEditPageScreenTest*>(self)->window = nullptr;
                         }), this);
        gtk_window_set_default_size(GTK_WINDOW(window), 800, 900);
        root = createAppRoot(*container, *router, *db);
        gtk_container_add(GTK_CONTAINER(window), root);
        gtk_widget_show(window);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(root); }));
    }
    Uuid add(TaskModel t) { return runUntilComplete(db->taskDao().insertTask(std::move(t))); }
    TaskModel task(const std::string& content) {
        TaskCreation c;
        c.content = content;
        c.startTime = test::clockAt(9, 0);
        return TaskModel::create(wallDate(today), c);
    }
    // The live tasks' contents and plans, in the order of their rows.
    std::vector<IndependentTask> liveTasks() {
        return runUntilComplete(db->run([&](Tx& tx) { return db->independentTasks().select(tx, "deleted = 0"); }));
    }
    std::optional<TaskModel> stored(const Uuid& id) { return runUntilComplete(db->taskDao().getTask(id)); }
    void openTask(const Uuid& id) {
        router->push("/task/" + id.toBase64Url() + "/edit");
        ASSERT_TRUE(showsSoon("Edit Task")) << allTexts();
    }
    bool shows(const std::string& text) {
        const auto t = test::shownTexts(root);
        return std::find(t.begin(), t.end(), text) != t.end();
    }
    bool showsSoon(const std::string& text) { return test::spinUntil([&] { return shows(text); }, 10s); }
    std::string allTexts() {
        std::string s;
        for (const std::string& t : test::shownTexts(root)) s += "[" + t + "] ";
        return s;
    }
    GtkWidget* button(const std::string& name, GtkWidget* in = nullptr) {
        GtkWidget* found = nullptr;
        test::spinUntil([&] { return (found = test::findButton(in ? in : root, name)) != nullptr; }, 5s);
        return found;
    }
    void press(const std::string& name, GtkWidget* in = nullptr) {
        GtkWidget* b = button(name, in);
        ASSERT_NE(b, nullptr) << "no button " << name << "; shown: " << allTexts();
        gtk_button_clicked(GTK_BUTTON(b));
        EventLoop::instance().runUntilIdle();
    }
    GtkWidget* named(const std::string& accessibleName) {
        return test::findWidget(root, [&](GtkWidget* w) { return test::accessibleNameOf(w) == accessibleName; });
    }
    GtkSwitch* switchNamed(const std::string& name) {
        GtkWidget* w = test::findWidget(root, [&](GtkWidget* x) { return GTK_IS_SWITCH(x) && test::accessibleNameOf(x) == name; });
        return w ? GTK_SWITCH(w) : nullptr;
    }
    void typeContent(const std::string& text) {
        GtkWidget* view = test::findWidget(root, [](GtkWidget* w) { return GTK_IS_TEXT_VIEW(w) && test::accessibleNameOf(w) == "Task"; });
        ASSERT_NE(view, nullptr) << allTexts();
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.c_str(), -1);
        EventLoop::instance().runUntilIdle();
    }
    void expand(const std::string& name) {
        GtkWidget* e = test::findWidget(root, [&](GtkWidget* w) {
            return GTK_IS_EXPANDER(w) && (test::accessibleNameOf(w) == name ||
                                          (gtk_expander_get_label(GTK_EXPANDER(w)) && name == gtk_expander_get_label(GTK_EXPANDER(w))));
        });
        ASSERT_NE(e, nullptr) << name << ": " << allTexts();
        gtk_expander_set_expanded(GTK_EXPANDER(e), TRUE);
        EventLoop::instance().runUntilIdle();
    }
    GtkWidget* dialogSoon(const std::string& title) {
        GtkWidget* d = nullptr;
        test::spinUntil([&] { return (d = test::shownDialog(title)) != nullptr; }, 10s);
        return d;
    }
    void answer(const std::string& dialogTitle, const std::string& buttonLabel) {
        GtkWidget* d = dialogSoon(dialogTitle);
        ASSERT_NE(d, nullptr) << "no dialog " << dialogTitle;
        GtkWidget* b = editPageDialogButton(d, buttonLabel);
        ASSERT_NE(b, nullptr) << buttonLabel;
        gtk_button_clicked(GTK_BUTTON(b));
        EventLoop::instance().runUntilIdle();
    }
    // The window in light and dark, when the run names a directory for it.
    void saveScreenshots(const std::string& name) {
        for (bool dark : {false, true}) {
            applyAppTheme(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
            EventLoop::instance().runUntilIdle();
            test::maybeSaveWindowScreenshot(window, "KSV_THEME_SCREENSHOT_DIR", name + (dark ? "dark" : "light"));
        }
        applyAppTheme(ThemeMode::light, 0xFF2196F3);
    }
    bool backOnMyDaySoon() { return test::spinUntil([&] { return router->depth() == 1; }, 10s); }

    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    GtkWidget* window = nullptr;
    GtkWidget* root = nullptr;
    CivilDate today;
};

}  // namespace

// An edit that does not mark the title, Back that leaves without asking, Discard that writes, or
// Save that closes without storing (or stores and stays).
TEST_F(TaskEditPageScreenTest, TypingMarksTheTitleBackAsksAndSaveStores) {
    const Uuid id = add(task("Water the plants"));
    open();
    openTask(id);
    typeContent("Water the ferns");
    EXPECT_TRUE(showsSoon("Edit Task *")) << allTexts();
    press("Back");
    answer("Save Changes", "Discard");
    ASSERT_TRUE(backOnMyDaySoon());
    EXPECT_EQ(stored(id)->content, "Water the plants");

    openTask(id);
    typeContent("Water the ferns");
    press("Save");
    ASSERT_TRUE(backOnMyDaySoon()) << allTexts();
    EXPECT_EQ(stored(id)->content, "Water the ferns");
}

// A save the database refuses (the task was deleted for ever meanwhile) that closes the page
// anyway, or keeps it without saying why.
TEST_F(TaskEditPageScreenTest, RefusedSaveKeepsThePageWithItsMessage) {
    const Uuid id = add(task("Pay the rent"));
    open();
    openTask(id);
    typeContent("Pay the rent today");
    runUntilComplete(deleteTaskForever(*db, id));
    press("Save");
    EXPECT_TRUE(showsSoon("Task not found")) << allTexts();
    EXPECT_EQ(router->depth(), 2u);
    EXPECT_TRUE(shows("Edit Task *"));
}

// "Completed" that leaves the stamp out, "Completed at" shown for an open task or with another
// text than the stamp, and a reminder notice that does not list why a past task stays silent.
TEST_F(TaskEditPageScreenTest, CompletedStampsAndPastReminderExplainsItself) {
    TaskModel t = task("Morning run");
    t.date = wallDate(today.plusDays(-1));
    t.style = StyleModel{};
    t.style->reminder = true;
    const Uuid id = add(t);
    open();
    openTask(id);
    EXPECT_TRUE(shows("This task will not remind you because:")) << allTexts();
    EXPECT_TRUE(shows("• Start time has passed")) << allTexts();
    EXPECT_FALSE(shows("Completed at"));
    GtkSwitch* completed = switchNamed("Completed");
    ASSERT_NE(completed, nullptr) << allTexts();
    gtk_switch_set_active(completed, TRUE);
    EventLoop::instance().runUntilIdle();
    ASSERT_TRUE(showsSoon("Completed at")) << allTexts();
    EXPECT_TRUE(shows("• Task is already completed")) << allTexts();
    press("Save");
    ASSERT_TRUE(backOnMyDaySoon());
    const std::optional<TaskModel> after = stored(id);
    ASSERT_TRUE(after && after->done && after->completedAt);
    openTask(id);
    EXPECT_TRUE(shows(completionTimeText(*after->completedAt))) << allTexts();
    gtk_switch_set_active(switchNamed("Completed"), FALSE);
    EventLoop::instance().runUntilIdle();
    EXPECT_TRUE(test::spinUntil([&] { return !shows("Completed at"); }, 5s)) << allTexts();
}

// A sub-task offering its own reminder or start time.
TEST_F(TaskEditPageScreenTest, SubTaskHasNoReminderOrStartTime) {
    const Uuid parent = add(task("Move house"));
    TaskModel sub = task("Pack the books");
    sub.link.parentId = parent;
    const Uuid id = add(sub);
    open();
    openTask(parent);
    EXPECT_NE(switchNamed("Reminder"), nullptr) << allTexts();
    EXPECT_TRUE(shows("Start Time"));
    press("Back");
    ASSERT_TRUE(backOnMyDaySoon());
    openTask(id);
    EXPECT_EQ(switchNamed("Reminder"), nullptr) << allTexts();
    EXPECT_FALSE(shows("Start Time")) << allTexts();
}

// Copy that stores at once, opens a page offering a countdown or "More", or whose Save leaves
// the original page open or stores nothing.
TEST_F(TaskEditPageScreenTest, CopyOpensCopyTaskAndSaveStoresIt) {
    const Uuid id = add(task("Call the bank"));
    open();
    openTask(id);
    press("Copy");
    answer("Copy", "Confirm");
    ASSERT_TRUE(showsSoon("Copy Task *")) << allTexts();
    EXPECT_EQ(router->depth(), 3u);
    EXPECT_EQ(liveTasks().size(), 1u);
    EXPECT_EQ(test::findButton(root, "Start Countdown"), nullptr);
    EXPECT_EQ(test::findButton(root, "Delete Task"), nullptr);
    EXPECT_FALSE(shows("More")) << allTexts();
    saveScreenshots("copy-task-page-");
    press("Save");
    ASSERT_TRUE(backOnMyDaySoon()) << allTexts();
    const std::vector<IndependentTask> day = liveTasks();
    ASSERT_EQ(day.size(), 2u);
    EXPECT_EQ(day[0].content, "Call the bank");
    EXPECT_EQ(day[1].content, "Call the bank");
    EXPECT_NE(day[0].uuid, day[1].uuid);
}

// Leaving the copy page without saving that closes the original page too, or stores the copy.
TEST_F(TaskEditPageScreenTest, CopyLeftWithoutSavingKeepsTheOriginal) {
    const Uuid id = add(task("Call the bank"));
    open();
    openTask(id);
    press("Copy");
    answer("Copy", "Confirm");
    ASSERT_TRUE(showsSoon("Copy Task *")) << allTexts();
    press("Cancel");
    ASSERT_TRUE(showsSoon("Edit Task")) << allTexts();
    test::spinUntil([] { return false; }, 300ms);
    EXPECT_EQ(router->depth(), 2u);
    EXPECT_EQ(liveTasks().size(), 1u);
}

// The style section writing nothing, "Hide" not making a style, the summary not following, or a
// colour picked in "Select color" not reaching the form.
TEST_F(TaskEditPageScreenTest, StyleSectionWritesTheForm) {
    const Uuid id = add(task("Stretch"));
    open();
    openTask(id);
    expand("Style");
    GtkSwitch* hide = switchNamed("Hide");
    ASSERT_NE(hide, nullptr) << allTexts();
    gtk_switch_set_active(hide, TRUE);
    EventLoop::instance().runUntilIdle();
    EXPECT_TRUE(showsSoon("Edit Task *"));
    EXPECT_TRUE(shows("Hide")) << allTexts();
    press("Color");
    GtkWidget* dialog = dialogSoon("Select color");
    ASSERT_NE(dialog, nullptr);
    const Color first = colorDialogPalette().front();
    GtkWidget* circle = editPageDialogButton(dialog, colorWordText(first));
    ASSERT_NE(circle, nullptr);
    gtk_button_clicked(GTK_BUTTON(circle));
    EventLoop::instance().runUntilIdle();
    ASSERT_TRUE(test::spinUntil([&] { return test::shownDialog("Select color") == nullptr; }, 5s));
    press("Save");
    ASSERT_TRUE(backOnMyDaySoon());
    const std::optional<TaskModel> after = stored(id);
    ASSERT_TRUE(after && after->style);
    EXPECT_EQ(after->style->hide, true);
    EXPECT_EQ(after->style->color, first);
}

// "As preset task" that writes nothing, or shows off for a task on the list.
TEST_F(TaskEditPageScreenTest, PresetSwitchWritesTheShortcutList) {
    const Uuid id = add(task("Brew coffee"));
    open();
    openTask(id);
    expand("More");
    GtkSwitch* preset = switchNamed("As preset task");
    ASSERT_NE(preset, nullptr) << allTexts();
    EXPECT_FALSE(gtk_switch_get_active(preset));
    EXPECT_TRUE(shows("Create At")) << allTexts();
    gtk_switch_set_active(preset, TRUE);
    ASSERT_TRUE(test::spinUntil([&] {
        const auto ids = store->getStringList("ksvTaskShortcuts");
        return ids && ids->size() == 1 && ids->front() == id.toBase64Url();
    }, 5s));
    // Written at once: the form is unchanged, so leaving asks nothing.
    EXPECT_TRUE(shows("Edit Task")) << allTexts();
    press("Back");
    ASSERT_TRUE(backOnMyDaySoon());
    openTask(id);
    expand("More");
    ASSERT_TRUE(test::spinUntil([&] { return switchNamed("As preset task") && gtk_switch_get_active(switchNamed("As preset task")); }, 5s));
}

// Start Countdown that leaves the form in place, keeps Delete and Copy, loses the countdown when
// the page closes, or does not show a running countdown again when the task is reopened.
TEST_F(TaskEditPageScreenTest, CountdownTakesTheBodyAndComesBack) {
    CountdownService::init(store, nullptr);
    TaskModel t = task("Read a chapter");
    t.style = StyleModel{};
    t.style->timeTaken = 25min;
    const Uuid id = add(t);
    open();
    openTask(id);
    ASSERT_NE(switchNamed("Completed"), nullptr);
    press("Start Countdown");
    ASSERT_TRUE(test::spinUntil([&] { return button("Minimise countdown") != nullptr; }, 5s)) << allTexts();
    EXPECT_EQ(switchNamed("Completed"), nullptr) << allTexts();
    EXPECT_EQ(test::findButton(root, "Delete Task"), nullptr);
    EXPECT_EQ(test::findButton(root, "Copy"), nullptr);
    const std::shared_ptr<TaskCountdown> running = CountdownService::instance().get(id);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->state, CountdownState::preparation);
    EXPECT_EQ(running->name, "Read a chapter Countdown Finished");

    press("Minimise countdown");
    ASSERT_TRUE(test::spinUntil([&] { return switchNamed("Completed") != nullptr; }, 5s)) << allTexts();
    EXPECT_EQ(test::findButton(root, "Copy"), nullptr);

    press("Back");
    ASSERT_TRUE(backOnMyDaySoon());
    openTask(id);
    EXPECT_TRUE(test::spinUntil([&] { return button("Minimise countdown") != nullptr; }, 5s)) << allTexts();
}

// "Task Details" with an editable duration, a Copy button that could only fail, or a conversion
// that leaves the page open or stores nothing.
TEST_F(TaskEditPageScreenTest, PotentialTaskDetailsAndConvert) {
    Plan plan;
    plan.model.desc = "Stretch";
    plan.model.style = StyleModel{};
    plan.model.style->timeTaken = 45min;
    const Uuid planId = runUntilComplete(db->planDao().insertAll({plan})).front();
    PTask p;
    p.planPk = planId;
    p.content = "Stretch";
    p.whichDay = wallDate(today);
    const Uuid pId = runUntilComplete(db->pTaskDao().insertPTasks({p})).front();
    open();
    router->push("/ptask/" + pId.toBase64Url() + "/edit");
    ASSERT_TRUE(showsSoon("Task Details")) << allTexts();
    EXPECT_TRUE(shows("45min")) << allTexts();
    GtkWidget* duration = button("Duration");
    ASSERT_NE(duration, nullptr) << allTexts();
    EXPECT_FALSE(gtk_widget_is_sensitive(duration));
    EXPECT_EQ(test::findButton(root, "Copy"), nullptr);
    saveScreenshots("ptask-details-page-");
    press("Convert to real task");
    ASSERT_TRUE(backOnMyDaySoon()) << allTexts();
    const std::vector<IndependentTask> day = liveTasks();
    ASSERT_EQ(day.size(), 1u);
    EXPECT_EQ(day[0].content, "Stretch");
    EXPECT_EQ(day[0].planPk, planId);
}
