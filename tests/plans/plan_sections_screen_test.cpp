// The "Relationship" and "Sub Plans" sections of the plan page in a real window under the test
// display, over a database file and a plan form: the summary following the form, an account and
// a parent picked in their dialogs reaching the form and nothing else, "View Related Tasks"
// leaving only through the page's check, "Create Task for Today" storing the edited plan's task
// (and a failure shown), sub-plans listed in their order, moved by the function a drop calls and
// by Alt+Up / Alt+Down, the order kept across a reload, a sub-plan added through the sheet, and
// the looks in light and dark.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/intro_state.hpp"
#include "app/route_table.hpp"
#include "app/start_up.hpp"
#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "database/app_database.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/task_dao.hpp"
#include "platform/event_loop.hpp"
#include "platform/preference_store.hpp"
#include "platform/router.hpp"
#include "platform/run.hpp"
#include "platform/texts.hpp"
#include "plans/plan_edit_controller.hpp"
#include "plans/plan_relations_section.hpp"
#include "plans/plan_relations_state.hpp"
#include "plans/sub_plans_section.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/fake_notification_service.hpp"
#include "support/test_env.hpp"
#include "support/widget_events.hpp"
#include "support/window_screenshot.hpp"
#include "tasks/advanced_search.hpp"
#include "tasks/task_relations_state.hpp"
#include "tasks/task_tile_model.hpp"

using namespace ksv;
using namespace std::chrono_literals;
using test::countOf;

namespace {

bool planSectionShows(GtkWidget* root, const std::string& text) {
    const auto texts = test::shownTexts(root);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

GtkWidget* planSectionDialog(const std::string& name) {
    GtkWidget* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t && !found; t = t->next) {
        auto* w = GTK_WIDGET(t->data);
        if (GTK_IS_WINDOW(w) && gtk_widget_get_mapped(w) && name == gtk_widget_get_name(w)) found = w;
    }
    g_list_free(tops);
    return found;
}

// The row of the sub-plan list that holds the tile named `title`.
GtkWidget* subPlanRowOf(GtkWidget* root, const std::string& title) {
    GtkWidget* tile = test::findWidget(root, [&](GtkWidget* w) {
        return gtk_widget_get_can_focus(w) && test::accessibleNameOf(w) == title &&
               gtk_widget_get_ancestor(w, GTK_TYPE_LIST_BOX_ROW) != nullptr;
    });
    return tile ? gtk_widget_get_ancestor(tile, GTK_TYPE_LIST_BOX_ROW) : nullptr;
}

void sendAltKey(GtkWidget* widget, guint keyval) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->key.keyval = keyval;
    event->key.state = GDK_MOD1_MASK;
    event->key.send_event = TRUE;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(widget, event);
    gdk_event_free(event);
}

class RecordingMessageBar : public MessageBarHost {
public:
    void showMessageBar(const std::string& text, Duration) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

class PlanSectionsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        Gtk::Main::init_gtkmm_internals();
        AppLocalizations::setCurrent(Language::en);
        dir = test::freshDir("plan-sections");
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
        appMessengerKey.mount(&messages);
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 640, 760);
        column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
        gtk_container_set_border_width(GTK_CONTAINER(column), 12);
        gtk_container_add(GTK_CONTAINER(window), column);
        gtk_widget_show_all(window);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(window) != 0; }));
        PlanCatg health;
        health.name = "Health";
        category = runUntilComplete(db->planCategoryDao().insertCategory(health));
    }
    void TearDown() override {
        for (const char* name : {"add-task-sheet", "select-dialog", "create-task-for-today-dialog"})
            if (GtkWidget* open = planSectionDialog(name)) g_signal_emit_by_name(open, "close");
        EventLoop::instance().runUntilIdle();
        closeSections();
        if (window) gtk_widget_destroy(window);
        form.reset();
        container.reset();
        appMessengerKey.unmount(&messages);
        EventLoop::instance().runUntilIdle();
    }

    Uuid storePlan(const std::string& desc, std::int64_t seq, std::optional<Uuid> parent = std::nullopt,
                   std::optional<Uuid> inCategory = std::nullopt) {
        Plan p;
        p.model.desc = desc;
        p.seq = seq;
        p.link.parentId = parent;
        p.category = inCategory;
        return runUntilComplete(db->planDao().insert(p));
    }
    Plan storedPlan(const Uuid& uuid) { return *runUntilComplete(db->planDao().getByUuid(uuid)); }
    std::vector<std::string> storedSubPlans(const Uuid& parent) {
        std::vector<std::string> out;
        for (const Plan& p : runUntilComplete(db->planDao().getSubPlans(parent))) out.push_back(p.model.resolvedDesc());
        return out;
    }
    std::vector<std::string> shownSubPlans() {
        std::vector<std::string> out;
        for (const Uuid& uuid : subPlans->shownOrder()) out.push_back(storedPlan(uuid).model.resolvedDesc());
        return out;
    }

    // The two sections over a form of the stored plan, in the window, as the page places them.
    void openSections(const Uuid& plan) {
        form = std::make_unique<PlanEditController>(storedPlan(plan));
        const std::size_t subCount = runUntilComplete(db->planDao().getSubPlans(plan)).size();
        relations = std::make_unique<PlanRelationsSection>(*container, *db, router.get(), *form, [this]() -> Task<bool> {
            ++leaveAsked;
            co_return leaveAnswer;
        });
        relations->setSubPlanCount(subCount);
        subPlans = std::make_unique<SubPlansSection>(*container, *db, router.get(), *form);
        subPlans->setCountChanged([this](std::size_t n) { relations->setSubPlanCount(n); });
        gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(relations->widget().gobj()), FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(subPlans->widget().gobj()), FALSE, FALSE, 0);
        EventLoop::instance().runUntilIdle();
    }
    void closeSections() {
        subPlans.reset();
        relations.reset();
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
        EXPECT_TRUE(test::spinUntil([&] { return (dialog = planSectionDialog(name)) != nullptr; })) << name;
        return dialog;
    }
    // Picks `entry` in the select dialog the button `picker` opens.
    void pickInDialog(const std::string& picker, const std::string& entry) {
        press(window, picker);
        GtkWidget* dialog = waitForDialog("select-dialog");
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(test::spinUntil([&] { return test::findListRow(dialog, entry) != nullptr; })) << entry;
        gtk_widget_activate(test::findListRow(dialog, entry));
        ASSERT_TRUE(test::spinUntil([&] { return planSectionDialog("select-dialog") == nullptr; }));
    }
    // "Create Task for Today" from the context menu of "View Related Tasks" (the Menu key).
    void chooseCreateTaskForToday() {
        GtkWidget* row = test::findButton(window, "View Related Tasks");
        ASSERT_TRUE(row);
        gboolean handled = FALSE;
        g_signal_emit_by_name(row, "popup-menu", &handled);
        ASSERT_TRUE(handled);
        // The menu hangs on the section rather than on the row's button (a button hides it from
        // the accessibility tree): found among the windows, as a user sees it.
        GtkWidget* item = nullptr;
        ASSERT_TRUE(test::spinUntil([&] {
            GList* tops = gtk_window_list_toplevels();
            for (GList* t = tops; t && !item; t = t->next)
                item = test::findWidget(GTK_WIDGET(t->data), [](GtkWidget* w) {
                    return GTK_IS_MENU_ITEM(w) && std::string("Create Task for Today") == gtk_menu_item_get_label(GTK_MENU_ITEM(w));
                });
            g_list_free(tops);
            return item != nullptr;
        }));
        GtkWidget* menu = gtk_widget_get_parent(item);
        ASSERT_TRUE(GTK_IS_MENU(menu));
        EXPECT_FALSE(GTK_IS_BUTTON(gtk_menu_get_attach_widget(GTK_MENU(menu))));
        gtk_menu_popdown(GTK_MENU(menu));
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
        EventLoop::instance().runUntilIdle();
    }

    test::FakeClockScope clock;
    test::FakeNotificationScope notifications;
    RecordingMessageBar messages;
    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<PlanEditController> form;
    std::unique_ptr<PlanRelationsSection> relations;
    std::unique_ptr<SubPlansSection> subPlans;
    GtkWidget* window = nullptr;
    GtkWidget* column = nullptr;
    Uuid category;
    int leaveAsked = 0;
    bool leaveAnswer = false;
};

}  // namespace

// A summary that does not follow the form, an account or parent pick that is stored at once or
// does not reach the form, a parent offered from another category or the plan itself, "None"
// that drops the account, and a plan with a parent still offered sub-plans.
TEST_F(PlanSectionsScreenTest, AccountAndParentPicksChangeTheFormOnly) {
    const Uuid account = Uuid::generate();
    runUntilComplete(db->run([&](Tx& tx) { test::insertProgressAccount(tx, *db, account); }));
    const Uuid edited = storePlan("Stretch", 1000, std::nullopt, category);
    const Uuid run = storePlan("Run", 2000, std::nullopt, category);
    storePlan("Elsewhere", 3000);
    const std::string storedBefore = test::textOf(*db, "SELECT group_concat(hex(ifnull(parent_id,'x')) || ifnull(json,''), ';') FROM plan_infos");
    openSections(edited);
    ASSERT_TRUE(test::spinUntil([&] { return test::findButton(window, "Progress Account") != nullptr; }));
    ASSERT_TRUE(test::spinUntil([&] { return test::findButton(window, "Parent Plan") != nullptr; }));
    EXPECT_TRUE(planSectionShows(window, "Relationship"));
    // A screen reader (and the real-window scenarios) reach the section by its name, and hear
    // the summary with it.
    GtkWidget* section = test::findWidget(window, [](GtkWidget* w) {
        return GTK_IS_EXPANDER(w) && test::accessibleNameOf(w) == "Relationship";
    });
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(gtk_widget_get_can_focus(section));
    EXPECT_TRUE(test::findButton(window, "View Related Tasks"));
    EXPECT_TRUE(test::findButton(window, "Sub Plans"));
    EXPECT_FALSE(planSectionShows(window, "progress: Running"));

    pickInDialog("Progress Account", "Running");
    EXPECT_EQ(form->progressId(), account);
    EXPECT_EQ(form->pgReason(), PgReason::planned);
    EXPECT_TRUE(planSectionShows(window, "progress: Running"));
    EXPECT_EQ(test::accessibleDescriptionOf(section), "progress: Running");
    // The reason chip switches a plan's booking; only a proposed one is marked.
    press(window, "Planned");
    EXPECT_EQ(form->pgReason(), PgReason::proposed);
    EXPECT_TRUE(planSectionShows(window, "progress: Running(Proposed)"));

    press(window, "Parent Plan");
    GtkWidget* dialog = waitForDialog("select-dialog");
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(test::spinUntil([&] { return test::findListRow(dialog, "Run") != nullptr; }));
    EXPECT_FALSE(test::findListRow(dialog, "Stretch"));
    EXPECT_FALSE(test::findListRow(dialog, "Elsewhere"));
    gtk_widget_activate(test::findListRow(dialog, "Run"));
    ASSERT_TRUE(test::spinUntil([&] { return form->parentId() == run; }));
    ASSERT_TRUE(test::spinUntil([&] { return planSectionDialog("select-dialog") == nullptr; }));
    EXPECT_EQ(form->progressId(), account);
    EXPECT_TRUE(planSectionShows(window, "progress: Running(Proposed), has parent plan"));
    // One level deep: a plan under a parent takes no sub-plans.
    EXPECT_FALSE(test::findButton(window, "Sub Plans"));

    pickInDialog("Parent Plan", "None");
    EXPECT_FALSE(form->parentId());
    EXPECT_EQ(form->progressId(), account);
    EXPECT_EQ(form->pgReason(), PgReason::proposed);
    pickInDialog("Progress Account", "None");
    EXPECT_FALSE(form->progressId());
    EXPECT_FALSE(form->pgReason());
    EXPECT_TRUE(test::findButton(window, "Sub Plans"));
    EXPECT_FALSE(planSectionShows(window, "progress: Running"));

    pickInDialog("Parent Plan", "Run");
    EXPECT_TRUE(form->isDirty());
    // Nothing reached the database: the page saves.
    EXPECT_EQ(test::textOf(*db, "SELECT group_concat(hex(ifnull(parent_id,'x')) || ifnull(json,''), ';') FROM plan_infos"),
              storedBefore);
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM plan_infos WHERE parent_id IS NOT NULL"), 0);
}

// "View Related Tasks" that leaves without asking, sets the query or leaves when refused, loses
// the keyword typed earlier, leaves the plan page under the search, or searches another plan.
TEST_F(PlanSectionsScreenTest, ViewRelatedTasksLeavesOnlyWhenThePageLetsIt) {
    const Uuid plan = storePlan("Stretch", 1000);
    router->push(planEditRoute(plan));
    const std::size_t depth = router->depth();
    SearchModel typed;
    typed.keyword = "morning";
    container->notifier(searchProvider).setQuery(typed);
    openSections(plan);

    leaveAnswer = false;
    press(window, "View Related Tasks");
    EXPECT_EQ(leaveAsked, 1);
    test::spinUntil([] { return false; }, 100ms);
    EXPECT_EQ(router->current().location, planEditRoute(plan));
    EXPECT_EQ(router->depth(), depth);
    EXPECT_EQ(container->read(searchProvider), typed);

    leaveAnswer = true;
    press(window, "View Related Tasks");
    EXPECT_EQ(leaveAsked, 2);
    ASSERT_TRUE(test::spinUntil([&] { return router->current().path == "/search"; }));
    // The plan page made way for the search; it is not left under it.
    EXPECT_EQ(router->depth(), depth);
    const SearchModel query = container->read(searchProvider);
    EXPECT_EQ(query.planPk, plan);
    EXPECT_EQ(query.keyword, "morning");
}

// "Create Task for Today" that stores without asking, stores the plan as saved instead of as
// edited, puts the task on another day or under no plan, does not open it, or fails silently.
TEST_F(PlanSectionsScreenTest, CreateTaskForTodayStoresTheEditedPlansTask) {
    const Uuid plan = storePlan("Stretch", 1000);
    openSections(plan);
    PlanModel edited = form->current();
    edited.desc = "Evening stretch";
    form->setValue(edited);

    chooseCreateTaskForToday();
    GtkWidget* confirm = waitForDialog("create-task-for-today-dialog");
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(planSectionShows(confirm, "Create a task for today based on this plan?"));
    press(confirm, "Cancel");
    EXPECT_TRUE(test::spinUntil([&] { return planSectionDialog("create-task-for-today-dialog") == nullptr; }));
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM independent_tasks"), 0);

    chooseCreateTaskForToday();
    confirm = waitForDialog("create-task-for-today-dialog");
    ASSERT_TRUE(confirm);
    press(confirm, "Add");
    ASSERT_TRUE(test::spinUntil([&] { return countOf(*db, "SELECT count(*) FROM independent_tasks") == 1; }));
    ASSERT_TRUE(test::spinUntil([&] { return router->current().route && router->current().route->name == "taskEdit"; }));
    const Uuid task = Uuid::fromBase64Url(router->current().params.at("taskPk"));
    const std::optional<TaskModel> stored = runUntilComplete(db->taskDao().getTask(task));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content, "Evening stretch");
    EXPECT_EQ(stored->planPk, plan);
    ASSERT_TRUE(stored->date);
    EXPECT_EQ(stored->date->civil().date, todayInZone(std::nullopt, DateTime::now()));
    EXPECT_FALSE(messages.texts.empty());
    // The form is still the page's: nothing was saved of it.
    EXPECT_EQ(storedPlan(plan).model.desc, "Stretch");

    // A write that fails is shown, and nothing is stored.
    test::execSql(*db, "CREATE TRIGGER refuse_tasks BEFORE INSERT ON independent_tasks BEGIN SELECT RAISE(ABORT, 'disk refused'); END");
    messages.texts.clear();
    chooseCreateTaskForToday();
    confirm = waitForDialog("create-task-for-today-dialog");
    ASSERT_TRUE(confirm);
    press(confirm, "Add");
    ASSERT_TRUE(test::spinUntil([&] { return !messages.texts.empty(); }));
    EXPECT_NE(messages.texts.back().find("disk refused"), std::string::npos) << messages.texts.back();
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM independent_tasks"), 1);
}

// Sub-plans shown out of their order, a move that is not stored or is stored in the wrong place,
// a sub-plan keyed before its parent, a keyboard move that does nothing, an order lost on a
// reload, a list box of the wrong height, a tile that does not open its plan.
TEST_F(PlanSectionsScreenTest, SubPlansReorderAndKeepTheirOrder) {
    // Keys close above the parent's: a sub-plan moved to the top without regard for its parent
    // would land before it.
    const Uuid parent = storePlan("Morning", 1000);
    for (auto [name, seq] : {std::pair{"A", 1001}, {"B", 1002}, {"C", 1003}}) storePlan(name, seq, parent);
    openSections(parent);
    ASSERT_TRUE(test::spinUntil([&] { return subPlans->count() == 3; }));
    EXPECT_EQ(shownSubPlans(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(planSectionShows(window, "Sub Plans"));
    // A plan with sub-plans gets no parent picker.
    EXPECT_FALSE(test::findButton(window, "Parent Plan"));
    GtkWidget* list = test::findWidget(GTK_WIDGET(subPlans->widget().gobj()), [](GtkWidget* w) { return GTK_IS_SCROLLED_WINDOW(w); });
    ASSERT_TRUE(list);
    int height = 0;
    gtk_widget_get_size_request(list, nullptr, &height);
    EXPECT_EQ(height, 3 * kSubPlanRowHeight);

    EXPECT_FALSE(subPlans->moveRow(1, 1));
    EXPECT_FALSE(subPlans->moveRow(0, 3));
    ASSERT_TRUE(subPlans->moveRow(0, 2));
    ASSERT_TRUE(test::spinUntil([&] { return storedSubPlans(parent) == std::vector<std::string>{"B", "C", "A"}; }));
    EXPECT_TRUE(test::spinUntil([&] { return shownSubPlans() == std::vector<std::string>{"B", "C", "A"}; }));
    ASSERT_TRUE(subPlans->moveRow(1, 0));
    ASSERT_TRUE(test::spinUntil([&] { return storedSubPlans(parent) == std::vector<std::string>{"C", "B", "A"}; }));
    ASSERT_TRUE(test::spinUntil([&] { return shownSubPlans() == std::vector<std::string>{"C", "B", "A"}; }));
    EXPECT_GT(storedPlan(subPlans->shownOrder().front()).seq, storedPlan(parent).seq);

    // Alt+Down and Alt+Up on a row, as the keyboard moves it.
    GtkWidget* rowB = subPlanRowOf(window, "B");
    ASSERT_TRUE(rowB);
    sendAltKey(rowB, GDK_KEY_Down);
    ASSERT_TRUE(test::spinUntil([&] { return storedSubPlans(parent) == std::vector<std::string>{"C", "A", "B"}; }))
        << ::testing::PrintToString(storedSubPlans(parent));
    ASSERT_TRUE(test::spinUntil([&] { return shownSubPlans() == std::vector<std::string>{"C", "A", "B"}; }));
    GtkWidget* rowC = subPlanRowOf(window, "C");
    ASSERT_TRUE(rowC);
    sendAltKey(rowC, GDK_KEY_Up);  // already first: stays
    sendAltKey(subPlanRowOf(window, "A"), GDK_KEY_Up);
    ASSERT_TRUE(test::spinUntil([&] { return storedSubPlans(parent) == std::vector<std::string>{"A", "C", "B"}; }));

    // The page opened again shows the stored order.
    closeSections();
    openSections(parent);
    ASSERT_TRUE(test::spinUntil([&] { return subPlans->count() == 3; }));
    EXPECT_EQ(shownSubPlans(), (std::vector<std::string>{"A", "C", "B"}));
    EXPECT_FALSE(form->isDirty());

    GtkWidget* tile = test::findWidget(window, [](GtkWidget* w) {
        return gtk_widget_get_can_focus(w) && test::accessibleNameOf(w) == "C" && gtk_widget_get_ancestor(w, GTK_TYPE_LIST_BOX_ROW);
    });
    ASSERT_TRUE(tile);
    gtk_widget_grab_focus(tile);
    test::sendKeyTo(tile, GDK_KEY_Return);
    EXPECT_EQ(router->current().location, planEditRoute(subPlans->shownOrder()[1]));
}

// A sub-plan added from the relations row or the list's button that is not stored under the
// plan, takes another category than the one it should, or does not show up in the list; and a
// list of many sub-plans that grows past its cap instead of scrolling.
TEST_F(PlanSectionsScreenTest, ASubPlanAddedThroughTheSheetAppearsInTheList) {
    const Uuid parent = storePlan("Morning", 1000, std::nullopt, category);
    openSections(parent);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(subPlans->widget().gobj())));
    // The row hangs it in the category the form has now, unsaved.
    form->setCategory(std::nullopt);
    relations->refresh();
    press(window, "Sub Plans");
    GtkWidget* sheet = waitForDialog("add-task-sheet");
    ASSERT_TRUE(sheet);
    GtkWidget* text = test::findWidget(sheet, [](GtkWidget* w) { return GTK_IS_TEXT_VIEW(w); });
    ASSERT_TRUE(text);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), "Warm up", -1);
    press(sheet, "Add");
    ASSERT_TRUE(test::spinUntil([&] { return planSectionDialog("add-task-sheet") == nullptr; }));
    ASSERT_TRUE(test::spinUntil([&] { return subPlans->count() == 1; }));
    EXPECT_EQ(storedSubPlans(parent), (std::vector<std::string>{"Warm up"}));
    EXPECT_FALSE(storedPlan(subPlans->shownOrder()[0]).category);
    EXPECT_TRUE(planSectionShows(window, "Warm up"));
    // Now that it has a sub-plan, the plan gets no parent picker.
    EXPECT_TRUE(test::spinUntil([&] { return test::findButton(window, "Parent Plan") == nullptr; }));

    // The list's own button keeps the stored plan's category.
    press(window, "Add Sub Plan");
    sheet = waitForDialog("add-task-sheet");
    ASSERT_TRUE(sheet);
    text = test::findWidget(sheet, [](GtkWidget* w) { return GTK_IS_TEXT_VIEW(w); });
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), "Cool down", -1);
    press(sheet, "Add");
    ASSERT_TRUE(test::spinUntil([&] { return subPlans->count() == 2; }));
    const Plan added = storedPlan(subPlans->shownOrder()[1]);
    EXPECT_EQ(added.model.resolvedDesc(), "Cool down");
    EXPECT_EQ(added.category, category);
    EXPECT_EQ(added.link.parentId, parent);

    for (int i = 0; i < 6; ++i) storePlan("More " + std::to_string(i), 5000 + i, parent);
    ASSERT_TRUE(test::spinUntil([&] { return subPlans->count() == 8; }));
    GtkWidget* list = test::findWidget(GTK_WIDGET(subPlans->widget().gobj()), [](GtkWidget* w) { return GTK_IS_SCROLLED_WINDOW(w); });
    ASSERT_TRUE(list);
    int height = 0;
    gtk_widget_get_size_request(list, nullptr, &height);
    EXPECT_EQ(height, 360);
}

// The two sections in light and dark, with an account, a reason and sub-plans.
TEST_F(PlanSectionsScreenTest, LooksInLightAndDark) {
    AppTheme& theme = appTheme();
    const Uuid account = Uuid::generate();
    runUntilComplete(db->run([&](Tx& tx) { test::insertProgressAccount(tx, *db, account); }));
    const Uuid parent = storePlan("Morning routine", 1000, std::nullopt, category);
    for (auto [name, seq] : {std::pair{"Warm up", 1001}, {"Intervals", 1002}, {"Cool down", 1003}})
        storePlan(name, seq, parent, category);
    openSections(parent);
    setLinkedProgress(*form, account);
    setLinkedPgReason(*form, PgReason::proposed);
    relations->refresh();
    ASSERT_TRUE(test::spinUntil([&] { return subPlans->count() == 3; }));
    ASSERT_TRUE(test::spinUntil([&] { return planSectionShows(window, "progress: Running(Proposed)"); }));
    for (bool dark : {false, true}) {
        theme.apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        EventLoop::instance().runUntilIdle();
        test::spinUntil([] { return false; }, 300ms);
        test::maybeSaveWindowScreenshot(window, "KSV_DIALOG_SCREENSHOT_DIR",
                                        std::string("plan-sections-") + (dark ? "dark" : "light"));
    }
    theme.apply(ThemeMode::light, 0xFF2196F3);
}
