// The "Relationship" and "Sub Tasks" sections of the task page in a real window under the test
// display, over a database file and a task form: the summary following the form, a parent
// picked in the dialog reaching the form (and the picker gone once the task has sub-tasks),
// "Create Plan" storing a plan and linking it, a sub-task added through the add sheet showing
// up in the list (and the section gone with the last one), a reorder stored through the function
// the drop calls, a potential task's read-only rows and sub-entries, and the looks in light and
// dark.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "app/app_providers.hpp"
#include "app/intro_state.hpp"
#include "app/route_table.hpp"
#include "app/start_up.hpp"
#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "database/app_database.hpp"
#include "database/p_task_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "platform/event_loop.hpp"
#include "platform/preference_store.hpp"
#include "platform/router.hpp"
#include "platform/run.hpp"
#include "platform/texts.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/day_values.hpp"
#include "support/fake_notification_service.hpp"
#include "support/test_env.hpp"
#include "support/test_times.hpp"
#include "support/widget_events.hpp"
#include "support/window_screenshot.hpp"
#include "tasks/sub_task_section.hpp"
#include "tasks/task_actions.hpp"
#include "tasks/task_edit_controller.hpp"
#include "tasks/task_relation_actions.hpp"
#include "tasks/task_relations_section.hpp"
#include "tasks/task_relations_state.hpp"

using namespace ksv;
using namespace std::chrono_literals;
using test::countOf;

namespace {

constexpr CivilDate kSectionDay{2026, 3, 10};

bool sectionShowsText(GtkWidget* root, const std::string& text) {
    const auto texts = test::shownTexts(root);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

GtkWidget* sectionDialogNamed(const std::string& name) {
    GtkWidget* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t && !found; t = t->next) {
        auto* w = GTK_WIDGET(t->data);
        if (GTK_IS_WINDOW(w) && gtk_widget_get_mapped(w) && name == gtk_widget_get_name(w)) found = w;
    }
    g_list_free(tops);
    return found;
}

GtkWidget* sectionToggleNamed(GtkWidget* root, const std::string& name) {
    return test::findWidget(root, [&](GtkWidget* w) { return GTK_IS_TOGGLE_BUTTON(w) && test::accessibleNameOf(w) == name; });
}

class TaskSectionsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        Gtk::Main::init_gtkmm_internals();
        AppLocalizations::setCurrent(Language::en);
        dir = test::freshDir("task-sections");
        store = std::make_shared<PreferenceStore>(dir / "prefs.json");
        ensureUserPrefStore(store);
        db = AppDatabase::forPath(dir / "k.db");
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
        gtk_window_set_default_size(GTK_WINDOW(window), 640, 720);
        column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
        gtk_container_set_border_width(GTK_CONTAINER(column), 12);
        gtk_container_add(GTK_CONTAINER(window), column);
        gtk_widget_show_all(window);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(window) != 0; }));
    }
    void TearDown() override {
        for (const char* name : {"add-task-sheet", "select-dialog", "create-plan-dialog"})
            if (GtkWidget* open = sectionDialogNamed(name)) g_signal_emit_by_name(open, "close");
        EventLoop::instance().runUntilIdle();
        subTasks.reset();
        relations.reset();
        if (window) gtk_widget_destroy(window);
        form.reset();
        pForm.reset();
        container.reset();
        EventLoop::instance().runUntilIdle();
    }

    Uuid storeTask(const std::string& content, CivilDate day = kSectionDay, std::int64_t seq = 0) {
        TaskModel t = TaskModel::create(wallDate(day), {.content = content, .seq = seq});
        t.style = StyleModel{};
        t.style->timeTaken = 20min;
        return runUntilComplete(db->taskDao().insertTask(std::move(t)));
    }
    TaskModel storedTask(const Uuid& uuid) { return *runUntilComplete(db->taskDao().getTask(uuid)); }
    Uuid storeSubTask(const TaskModel& parent, const std::string& content) {
        TempItemState draft = TempItemState::taskDraft();
        draft.content = content;
        return runUntilComplete(addSubTaskFromDraft(*db, draft, parent, std::nullopt));
    }

    // The sections over a form of the stored task, in the window.
    void openSections(const Uuid& task) {
        form = std::make_unique<TaskEditController>(storedTask(task));
        form->addListener([this] { ++formChanges; });
        relations = std::make_unique<TaskRelationsSection>(*container, *db, router.get(), *form);
        subTasks = std::make_unique<SubTaskSection>(*container, *db, router.get(), *form);
        subTasks->setCountChanged([this](std::size_t n) { counts.push_back(n); });
        gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(relations->widget().gobj()), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(subTasks->widget().gobj()), FALSE, FALSE, 0);
        EventLoop::instance().runUntilIdle();
    }
    void press(GtkWidget* root, const std::string& name) {
        GtkWidget* b = test::findButton(root, name);
        ASSERT_TRUE(b) << "no button " << name;
        gtk_button_clicked(GTK_BUTTON(b));
        EventLoop::instance().runUntilIdle();
    }
    GtkWidget* waitForDialog(const std::string& name) {
        GtkWidget* dialog = nullptr;
        EXPECT_TRUE(test::spinUntil([&] { return (dialog = sectionDialogNamed(name)) != nullptr; })) << name;
        return dialog;
    }
    // The stored sub-tasks of `parent` in their order.
    std::vector<std::string> storedSubTasks(const Uuid& parent) {
        const auto day = runUntilComplete(db->taskOrderDao().taskWrappersOfDate(kSectionDay, std::nullopt, true));
        std::vector<std::string> out;
        for (const TaskWrapper& e : day)
            if (const auto* t = e.asTask(); t && t->task.link.parentId == parent) out.push_back(t->task.content);
        return out;
    }
    std::vector<std::string> shownSubTasks() {
        std::vector<std::string> out;
        for (const Uuid& uuid : subTasks->shownOrder()) out.push_back(storedTask(uuid).content);
        return out;
    }

    test::FakeClockScope clock;  // 2026-01-01: the section's day lies ahead
    test::FakeNotificationScope notifications;
    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<TaskEditController> form;
    std::unique_ptr<PTaskEditController> pForm;
    std::unique_ptr<TaskRelationsSection> relations;
    std::unique_ptr<SubTaskSection> subTasks;
    GtkWidget* window = nullptr;
    GtkWidget* column = nullptr;
    int formChanges = 0;
    std::vector<std::size_t> counts;
};

}  // namespace

// A summary that keeps showing the opened link after the form changed, names an account it does
// not know, or marks a proposed booking as planned.
TEST_F(TaskSectionsScreenTest, TheSummaryFollowsTheForm) {
    const Uuid account = Uuid::generate();
    runUntilComplete(db->run([&](Tx& tx) { test::insertProgressAccount(tx, *db, account); }));
    openSections(storeTask("Stretch"));
    ASSERT_TRUE(test::spinUntil([&] { return test::findButton(window, "Progress Account") != nullptr; }));
    EXPECT_TRUE(sectionShowsText(window, "Relationship"));
    EXPECT_FALSE(sectionShowsText(window, "progress: Running"));
    EXPECT_TRUE(sectionShowsText(window, "No corresponding plan, you can create one based on this task"));

    form->setLink({std::nullopt, account, PgReason::proposed});
    relations->refresh();
    EXPECT_TRUE(sectionShowsText(window, "progress: Running"));
    // A screen reader reaches the section by its name and hears the summary with it.
    GtkWidget* section = test::findWidget(window, [](GtkWidget* w) {
        return GTK_IS_EXPANDER(w) && test::accessibleNameOf(w) == "Relationship";
    });
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(test::accessibleDescriptionOf(section), "progress: Running");
    EXPECT_TRUE(sectionShowsText(window, "Proposed"));
    form->setLink({Uuid::generate(), account, PgReason::planned});
    relations->refresh();
    EXPECT_TRUE(sectionShowsText(window, "progress: Running(Planned), has parent task"));
    // A task with a parent gets no sub-tasks of its own.
    EXPECT_FALSE(test::findButton(window, "Sub Tasks"));
    form->setLink({std::nullopt, Uuid::generate(), PgReason::planned});
    relations->refresh();
    EXPECT_FALSE(sectionShowsText(window, "progress: Running(Planned)"));
    EXPECT_TRUE(test::findButton(window, "Sub Tasks"));
}

// A parent offered from another day, the task itself among its candidates, a pick that does not
// reach the form (or reaches it without telling its listeners), "None" that leaves the parent,
// and a picker still offered once the task has sub-tasks.
TEST_F(TaskSectionsScreenTest, AParentPickedFromTheDialogLandsInTheForm) {
    const Uuid edited = storeTask("Stretch");
    const Uuid run = storeTask("Run");
    storeTask("Elsewhere", {2026, 3, 11});
    openSections(edited);
    ASSERT_TRUE(test::spinUntil([&] { return test::findButton(window, "Parent Task") != nullptr; }));
    press(window, "Parent Task");
    GtkWidget* dialog = waitForDialog("select-dialog");
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(test::spinUntil([&] { return test::findListRow(dialog, "Run") != nullptr; }));
    EXPECT_FALSE(test::findListRow(dialog, "Stretch"));
    EXPECT_FALSE(test::findListRow(dialog, "Elsewhere"));
    const int before = formChanges;
    gtk_widget_activate(test::findListRow(dialog, "Run"));
    ASSERT_TRUE(test::spinUntil([&] { return form->parentId() == run; }));
    EXPECT_GT(formChanges, before);
    EXPECT_TRUE(test::spinUntil([&] { return sectionDialogNamed("select-dialog") == nullptr; }));
    EXPECT_TRUE(sectionShowsText(window, "has parent task"));
    EXPECT_FALSE(test::findButton(window, "Sub Tasks"));

    press(window, "Parent Task");
    dialog = waitForDialog("select-dialog");
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(test::findListRow(dialog, "None"));
    gtk_widget_activate(test::findListRow(dialog, "None"));
    ASSERT_TRUE(test::spinUntil([&] { return !form->parentId().has_value(); }));
    EXPECT_EQ(form->current().link, LinkModel{});
    EXPECT_TRUE(test::spinUntil([&] { return sectionDialogNamed("select-dialog") == nullptr; }));
    EXPECT_FALSE(sectionShowsText(window, "has parent task"));

    // A sub-task stored anywhere takes the picker away: nesting stays one level deep.
    storeSubTask(storedTask(edited), "Warm up");
    EXPECT_TRUE(test::spinUntil([&] { return test::findButton(window, "Parent Task") == nullptr; }));
}

// "Create Plan" that stores nothing, stores without asking, leaves the form without the plan
// (the row would offer to make another) or does not open the new plan.
TEST_F(TaskSectionsScreenTest, CreatePlanStoresAPlanAndLinksIt) {
    openSections(storeTask("Stretch"));
    press(window, "Plan");
    GtkWidget* confirm = waitForDialog("create-plan-dialog");
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(sectionShowsText(confirm, "Create a plan based on this task?"));
    press(confirm, "Cancel");
    EXPECT_TRUE(test::spinUntil([&] { return sectionDialogNamed("create-plan-dialog") == nullptr; }));
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM plan_infos"), 0);
    EXPECT_FALSE(form->current().planPk);

    press(window, "Plan");
    confirm = waitForDialog("create-plan-dialog");
    ASSERT_TRUE(confirm);
    press(confirm, "Add");
    ASSERT_TRUE(test::spinUntil([&] { return form->current().planPk.has_value(); }));
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM plan_infos"), 1);
    const std::optional<Plan> plan = runUntilComplete(db->planDao().getByUuid(*form->current().planPk));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->model.desc, "Stretch");
    EXPECT_EQ(router->current().location, planEditRoute(plan->uuid));
    EXPECT_TRUE(sectionShowsText(window, "has plan"));
    EXPECT_FALSE(sectionShowsText(window, "No corresponding plan, you can create one based on this task"));
}

// A sub-task added through the sheet that is not stored under the task, does not show up in the
// list by itself, or whose count the page is not told of.
TEST_F(TaskSectionsScreenTest, ASubTaskAddedThroughTheSheetAppearsInTheList) {
    const Uuid parent = storeTask("Run");
    openSections(parent);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(subTasks->widget().gobj())));
    ASSERT_TRUE(test::findButton(window, "Sub Tasks"));
    press(window, "Sub Tasks");
    GtkWidget* sheet = waitForDialog("add-task-sheet");
    ASSERT_TRUE(sheet);
    // A sub-item sheet offers no start time, reminder or date of its own.
    EXPECT_FALSE(test::findButton(sheet, "Start Time"));
    GtkWidget* text = test::findWidget(sheet, [](GtkWidget* w) { return GTK_IS_TEXT_VIEW(w); });
    ASSERT_TRUE(text);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), "Warm up", -1);
    press(sheet, "Add");
    ASSERT_TRUE(test::spinUntil([&] { return sectionDialogNamed("add-task-sheet") == nullptr; }));
    ASSERT_TRUE(test::spinUntil([&] { return subTasks->count() == 1; }));
    EXPECT_EQ(storedSubTasks(parent), (std::vector<std::string>{"Warm up"}));
    EXPECT_TRUE(sectionShowsText(window, "Warm up"));
    EXPECT_EQ(counts, (std::vector<std::size_t>{1}));
    EXPECT_TRUE(test::spinUntil([&] { return test::findButton(window, "Parent Task") == nullptr; }));

    // The list's own add button, now that it shows.
    press(window, "Add Sub Task");
    sheet = waitForDialog("add-task-sheet");
    ASSERT_TRUE(sheet);
    text = test::findWidget(sheet, [](GtkWidget* w) { return GTK_IS_TEXT_VIEW(w); });
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), "Cool down", -1);
    press(sheet, "Add");
    ASSERT_TRUE(test::spinUntil([&] { return subTasks->count() == 2; }));
    // A new sub-task goes before its open siblings, as a new task of a day does.
    EXPECT_EQ(storedSubTasks(parent), (std::vector<std::string>{"Cool down", "Warm up"}));
    EXPECT_EQ(shownSubTasks(), (std::vector<std::string>{"Cool down", "Warm up"}));
    EXPECT_FALSE(form->isDirty());

    // Deleting the last one takes the whole section away, header included, and gives the
    // picker back.
    for (const Uuid& uuid : subTasks->shownOrder()) runUntilComplete(deleteTaskForever(*db, uuid));
    ASSERT_TRUE(test::spinUntil([&] { return subTasks->count() == 0; }));
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(subTasks->widget().gobj())));
    EXPECT_EQ(counts.back(), 0u);
    EXPECT_TRUE(test::spinUntil([&] { return test::findButton(window, "Parent Task") != nullptr; }));
}

// A drop that is not stored, stored in the wrong place, puts a sub-task before its parent, or a
// list that does not follow; the list's height by its rows; a row's done toggle.
TEST_F(TaskSectionsScreenTest, AReorderIsStoredAndTheListFollows) {
    // A key of its own well above 0: a sub-task moved to the top without regard for its parent
    // would land below it.
    const Uuid parent = storeTask("Run", kSectionDay, 4096);
    const TaskModel stored = storedTask(parent);
    // Each new one goes before its open siblings.
    for (const char* name : {"C", "B", "A"}) storeSubTask(stored, name);
    openSections(parent);
    ASSERT_TRUE(test::spinUntil([&] { return subTasks->count() == 3; }));
    EXPECT_EQ(shownSubTasks(), (std::vector<std::string>{"A", "B", "C"}));
    GtkWidget* list = test::findWidget(GTK_WIDGET(subTasks->widget().gobj()), [](GtkWidget* w) { return GTK_IS_SCROLLED_WINDOW(w); });
    ASSERT_TRUE(list);
    int height = 0;
    gtk_widget_get_size_request(list, nullptr, &height);
    EXPECT_EQ(height, 3 * kSubTaskRowHeight);

    EXPECT_FALSE(subTasks->moveRow(1, 1));
    EXPECT_FALSE(subTasks->moveRow(0, 3));
    ASSERT_TRUE(subTasks->moveRow(0, 2));
    ASSERT_TRUE(test::spinUntil([&] { return storedSubTasks(parent) == std::vector<std::string>{"B", "C", "A"}; }));
    EXPECT_TRUE(test::spinUntil([&] { return shownSubTasks() == std::vector<std::string>{"B", "C", "A"}; }));
    ASSERT_TRUE(subTasks->moveRow(1, 0));
    ASSERT_TRUE(test::spinUntil([&] { return storedSubTasks(parent) == std::vector<std::string>{"C", "B", "A"}; }));
    // The parent still leads its day.
    const auto day = runUntilComplete(db->taskOrderDao().taskWrappersOfDate(kSectionDay, std::nullopt, true));
    ASSERT_FALSE(day.empty());
    EXPECT_EQ(day.front().content(), "Run");

    GtkWidget* toggle = sectionToggleNamed(window, "Mark done: B");
    ASSERT_TRUE(toggle);
    gtk_button_clicked(GTK_BUTTON(toggle));
    EXPECT_TRUE(test::spinUntil([&] { return countOf(*db, "SELECT count(*) FROM independent_tasks WHERE done = 1") == 1; }));
    EXPECT_TRUE(test::spinUntil([&] { return sectionToggleNamed(window, "Mark not done: B") != nullptr; }));
}

// A potential task: the plan row opens its plan and never offers to make one, its account (its
// plan's) cannot be changed here, and it has no parent picker nor add row.
TEST_F(TaskSectionsScreenTest, APotentialTaskShowsItsPlanReadOnly) {
    const Uuid account = Uuid::generate();
    runUntilComplete(db->run([&](Tx& tx) { test::insertProgressAccount(tx, *db, account); }));
    Plan plan;
    plan.uuid = Uuid::generate();
    plan.link = {std::nullopt, account, PgReason::planned};
    PTask p;
    p.uuid = Uuid::generate();
    p.planPk = plan.uuid;
    p.content = "Stretch";
    p.whichDay = wallDate(kSectionDay);
    pForm = std::make_unique<PTaskEditController>(p, plan);
    relations = std::make_unique<TaskRelationsSection>(*container, *db, router.get(), *pForm);
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(relations->widget().gobj()), FALSE, FALSE, 0);
    ASSERT_TRUE(test::spinUntil([&] { return test::findButton(window, "Progress Account") != nullptr; }));
    EXPECT_TRUE(sectionShowsText(window, "has plan, progress: Running"));
    EXPECT_FALSE(gtk_widget_get_sensitive(test::findButton(window, "Progress Account")));
    EXPECT_FALSE(test::findButton(window, "Parent Task"));
    EXPECT_FALSE(test::findButton(window, "Sub Tasks"));
    press(window, "Plan");
    EXPECT_EQ(router->current().location, planEditRoute(plan.uuid));
    EXPECT_EQ(sectionDialogNamed("create-plan-dialog"), nullptr);
}

// A potential task's sub-entries: offered an add button (they cannot be added to here), or a
// drop that is not stored.
TEST_F(TaskSectionsScreenTest, APotentialTasksSubEntriesReorderButAreNotAddedTo) {
    const Uuid planId = runUntilComplete(storePlanFromTask(*db, TaskModel::create(std::nullopt, {.content = "Yoga"})));
    const Plan plan = *runUntilComplete(db->planDao().getByUuid(planId));
    auto pTaskOf = [&](const std::string& content, std::int64_t seq, std::optional<Uuid> parent) {
        PTask p;
        p.planPk = planId;
        p.whichDay = wallDate(kSectionDay);
        p.seq = seq;
        p.content = content;
        if (parent) p.link = LinkModel{parent, std::nullopt, std::nullopt};
        return runUntilComplete(db->pTaskDao().insertPTasks({p})).front();
    };
    const Uuid parent = pTaskOf("Yoga", 128, std::nullopt);
    const Uuid first = pTaskOf("Sun salute", 256, parent);
    const Uuid second = pTaskOf("Rest", 384, parent);
    pForm = std::make_unique<PTaskEditController>(*runUntilComplete(db->pTaskDao().getPTask(parent)), plan);
    subTasks = std::make_unique<SubTaskSection>(*container, *db, router.get(), *pForm);
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(subTasks->widget().gobj()), FALSE, FALSE, 0);
    ASSERT_TRUE(test::spinUntil([&] { return subTasks->count() == 2; }));
    EXPECT_EQ(subTasks->shownOrder(), (std::vector<Uuid>{first, second}));
    EXPECT_TRUE(sectionShowsText(window, "Sun salute"));
    EXPECT_FALSE(test::findButton(window, "Add Sub Task"));
    ASSERT_TRUE(subTasks->moveRow(1, 0));
    EXPECT_TRUE(test::spinUntil([&] { return subTasks->shownOrder() == std::vector<Uuid>{second, first}; }));
    const auto day = runUntilComplete(db->taskOrderDao().pTaskWrappersOfDate(kSectionDay, std::nullopt, false));
    EXPECT_EQ(test::contentsOf(day), (std::vector<std::string>{"Yoga", "Rest", "Sun salute"}));
}

// The two sections in light and dark, with an account, a plan, a parent candidate and sub-tasks.
TEST_F(TaskSectionsScreenTest, LooksInLightAndDark) {
    AppTheme& theme = appTheme();
    const Uuid account = Uuid::generate();
    runUntilComplete(db->run([&](Tx& tx) { test::insertProgressAccount(tx, *db, account); }));
    const Uuid parent = storeTask("Morning run");
    storeTask("Read the paper");
    TaskModel t = storedTask(parent);
    for (const char* name : {"Warm up", "Intervals", "Cool down"}) storeSubTask(t, name);
    t.link = {std::nullopt, account, PgReason::planned};
    runUntilComplete(db->run([&](Tx& tx) { db->taskDao().updateTask(tx, t); }));
    openSections(parent);
    ASSERT_TRUE(test::spinUntil([&] { return subTasks->count() == 3; }));
    ASSERT_TRUE(test::spinUntil([&] { return sectionShowsText(window, "progress: Running(Planned)"); }));
    for (bool dark : {false, true}) {
        theme.apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        EventLoop::instance().runUntilIdle();
        test::spinUntil([] { return false; }, 300ms);
        test::maybeSaveWindowScreenshot(window, "KSV_DIALOG_SCREENSHOT_DIR",
                                        std::string("task-sections-") + (dark ? "dark" : "light"));
    }
    theme.apply(ThemeMode::light, 0xFF2196F3);
}
