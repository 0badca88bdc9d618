// The day list in a real window under the test display, over a database file: rows that stay
// the same widgets when their task changes, a keyword filter with its banner and plain rows and
// its close mark clearing it, the banner box, the header's generation link against a local
// inference service, the next-day question with Cancel and OK, keyboard reordering, and the
// list's looks in light and dark.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "app/app_messenger.hpp"
#include "app/app_providers.hpp"
#include "app/filter_providers.hpp"
#include "app/intro_state.hpp"
#include "app/logical_day.hpp"
#include "app/route_table.hpp"
#include "app/theme/app_theme.hpp"
#include "app/widgets/swipe_row.hpp"
#include "app/widget_tree.hpp"
#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "model/task_date_time.hpp"
#include "platform/event_loop.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "platform/texts.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/fake_notification_service.hpp"
#include "support/test_env.hpp"
#include "support/window_screenshot.hpp"
#include "tasks/day_list_model.hpp"
#include "tasks/day_task_list.hpp"
#include "tasks/item_list_header.hpp"
#include "tasks/select_date_confirm.hpp"
#include "tasks/task_deletion.hpp"
#include "tasks/task_providers.hpp"
#include "tasks/task_tile.hpp"
#include "tasks/task_tile_model.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

bool dayListShowsText(GtkWidget* root, const std::string& text) {
    const auto texts = test::shownTexts(root);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

struct DayListMessages : MessageBarHost {
    std::vector<std::string> shown;
    void showMessageBar(const std::string& text, Duration) override { shown.push_back(text); }
};

struct DayListTaskValues {
    std::string content;
    bool banner = false;
    bool hidden = false;
    bool done = false;
    std::optional<int> startHour{};
    std::optional<int> minutes{};
};

class DayTaskListScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
        Gtk::Main::init_gtkmm_internals();
        dir = test::freshDir("day-list");
        store = std::make_shared<PreferenceStore>(dir / "prefs.json");
        db = AppDatabase::forPath(dir / "k.db");
        SettingsModel s;
        s.autoGenerateTasks = false;  // the header's link is the one that generates
        s.timelinePosition = TimelinePosition::left;
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(SettingsRepository(store).save(s)));
    }
    void TearDown() override {
        list.reset();
        if (window) gtk_widget_destroy(window);
        container.reset();
        EventLoop::instance().runUntilIdle();
        AppLocalizations::setCurrent(Language::en);
    }

    void makeContainer(std::shared_ptr<InferClient> client = nullptr) {
        runUntilComplete(loadIntroState(IntroState::instance(), store));
        router = buildRouter(IntroState::instance());
        router->start("/");
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            sharedPreferencesProvider.overrideWithValue(store),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
            loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal),
            databaseProvider.overrideWithValue(db.get()), planInferProvider.overrideWithValue(std::move(client))});
        // The logical today, the day My Day opens on (also in the hours before the day start).
        today = container->read(dayClockProvider).logicalToday;
        container->notifier(selectedDateProvider).setDate(today);
    }

    void open(std::shared_ptr<InferClient> client = nullptr, DayTaskListOptions options = {}) {
        if (!container) makeContainer(std::move(client));
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 720, 640);
        list = std::make_unique<DayTaskList>(*container, *router, *db, options);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(list->widget().gobj()));
        gtk_widget_show_all(window);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(window) != 0; }));
    }

    // A new list in a new window over the same container.
    void reopen(DayTaskListOptions options = {}) {
        list.reset();
        if (window) gtk_widget_destroy(window);
        window = nullptr;
        open(nullptr, options);
    }

    Uuid addTask(const DayListTaskValues& v) {
        const std::optional<DateTime> start =
            v.startHour ? std::optional<DateTime>(wallDateTime({today, *v.startHour, 0, 0, 0})) : std::nullopt;
        TaskModel t = TaskModel::create(wallDate(today), {.startTime = start, .content = v.content});
        if (v.banner || v.hidden || v.minutes) {
            StyleModel style;
            if (v.banner) style.showInBanner = true;
            if (v.hidden) style.hide = true;
            if (v.minutes) style.timeTaken = std::chrono::minutes(*v.minutes);
            t.style = style;
        }
        t.done = v.done;
        return runUntilComplete(db->taskDao().insertTask(std::move(t)));
    }

    // `n` open tasks named "<prefix> <i>", in that order, in one transaction.
    std::vector<Uuid> addTasks(int n, const std::string& prefix) {
        std::vector<Uuid> ids;
        auto body = [&](Tx& tx) {
            for (int i = 0; i < n; ++i) {
                TaskModel t = TaskModel::create(wallDate(today), {.content = prefix + " " + std::to_string(i)});
                t.seq = 1024LL * (i + 1);
                ids.push_back(db->taskDao().insertTask(tx, t));
            }
        };
        runUntilComplete(db->transaction(body));
        return ids;
    }

    GtkAdjustment* listAdjustment() {
        GtkWidget* scroller = test::findWidget(GTK_WIDGET(list->widget().gobj()),
                                               [](GtkWidget* w) { return GTK_IS_SCROLLED_WINDOW(w); });
        return scroller ? gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller)) : nullptr;
    }

    // Lets the loop run until nothing is pending: rows made, laid out and drawn.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            EventLoop::instance().runUntilIdle();
            test::spinUntil([] { return g_main_context_pending(nullptr) == FALSE; }, 2s);
        }
    }

    // The top of a made row in the window.
    int rowY(const Uuid& id) {
        int x = 0, y = 0;
        Gtk::Widget* row = list->rowWidgetOf(id);
        if (!row || !row->translate_coordinates(list->widget(), 0, 0, x, y)) return -1;
        return y;
    }

    // The row that holds the keyboard focus, by its place in the shown list; -1 for none.
    int focusedPlace() {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
        GtkWidget* row = focus ? (GTK_IS_LIST_BOX_ROW(focus) ? focus : gtk_widget_get_ancestor(focus, GTK_TYPE_LIST_BOX_ROW))
                               : nullptr;
        const std::vector<Uuid> order = list->shownOrder();
        for (std::size_t i = 0; row && i < order.size(); ++i)
            if (Gtk::Widget* w = list->rowWidgetOf(order[i]); w && GTK_WIDGET(w->gobj()) == row) return static_cast<int>(i);
        return -1;
    }

    void pressKey(guint keyval) {
        GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
        ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
        ev->key.send_event = TRUE;
        ev->key.time = GDK_CURRENT_TIME;
        ev->key.keyval = keyval;
        // The toolkit's key bindings look keys up by their hardware code.
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &count) &&
            count > 0)
            ev->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        g_free(keys);
        gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(ev->key.window))));
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    }

    void storeIntroDone() {
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store->setBool("intro_done", true)));
        runUntilComplete(loadIntroState(IntroState::instance(), store));
    }

    std::size_t rowCount() { return list->model() ? list->model()->rows.size() : 0; }
    bool rowsSoon(std::size_t n) { return test::spinUntil([&] { return rowCount() == n; }, 10s); }

    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<DayTaskList> list;
    GtkWidget* window = nullptr;
    CivilDate today;
    test::FakeNotificationScope notifications;
};

}  // namespace

// A write changes the rows it touches and no other: the changed task keeps its row and tile
// objects, a new task gets one new row, a deleted one loses only its own.
TEST_F(DayTaskListScreenTest, RowsAreUpdatedInPlace) {
    makeContainer();
    const Uuid a = addTask({.content = "Alpha"});
    const Uuid b = addTask({.content = "Bravo"});
    const Uuid c = addTask({.content = "Charlie"});
    open();
    ASSERT_TRUE(rowsSoon(3));
    EXPECT_EQ(list->model()->title, "3 Tasks");
    Gtk::Widget* rowA = list->rowWidgetOf(a);
    Gtk::Widget* rowB = list->rowWidgetOf(b);
    TaskTile* tileB = list->tileOf(b);
    ASSERT_NE(rowB, nullptr);
    ASSERT_NE(tileB, nullptr);

    TaskModel changed = runUntilComplete(db->taskDao().getTask(b)).value();
    changed.content = "Bravo, changed";
    runUntilComplete(db->taskDao().updateTask(changed));
    ASSERT_TRUE(test::spinUntil([&] { return list->tileOf(b)->entry().content() == "Bravo, changed"; }, 10s));
    EXPECT_EQ(list->rowWidgetOf(b), rowB);
    EXPECT_EQ(list->tileOf(b), tileB);
    EXPECT_EQ(list->rowWidgetOf(a), rowA);
    EXPECT_EQ(list->shownOrder(), (std::vector<Uuid>{a, b, c}));

    const Uuid d = addTask({.content = "Delta"});
    ASSERT_TRUE(rowsSoon(4));
    EXPECT_EQ(list->rowWidgetOf(b), rowB);
    EXPECT_EQ(list->rowWidgetOf(a), rowA);
    ASSERT_NE(list->rowWidgetOf(d), nullptr);
    // A row that joins a list already on the timeline has its rail on the same side as the others
    // (it was once packed after its tile, so its rail stood on the right).
    EventLoop::instance().runUntilIdle();
    ASSERT_TRUE(test::spinUntil([&] { return list->tileOf(d)->widget().get_allocated_width() > 1; }, 10s));
    int ax = 0, ay = 0, dx = 0, dy = 0;
    ASSERT_TRUE(list->tileOf(a)->widget().translate_coordinates(list->widget(), 0, 0, ax, ay));
    ASSERT_TRUE(list->tileOf(d)->widget().translate_coordinates(list->widget(), 0, 0, dx, dy));
    EXPECT_GT(ax, 10);
    EXPECT_EQ(dx, ax);

    runUntilComplete(deleteTaskById(*db, false, c));
    ASSERT_TRUE(rowsSoon(3));
    EXPECT_EQ(list->rowWidgetOf(c), nullptr);
    EXPECT_EQ(list->rowWidgetOf(b), rowB);
    EXPECT_EQ(list->model()->title, "3 Tasks");
}

// The row's done control checks its task off in the database and the same row shows it done;
// in selection mode the circle adds the entry to the selection instead, banner entries included.
TEST_F(DayTaskListScreenTest, DoneToggleAndSelectionCircle) {
    makeContainer();
    const Uuid a = addTask({.content = "Alpha"});
    const Uuid banner = addTask({.content = "Notice", .banner = true});
    open();
    ASSERT_TRUE(rowsSoon(1));
    Gtk::Widget* row = list->rowWidgetOf(a);
    GtkWidget* done = test::findButton(window, "Mark done: Alpha");
    ASSERT_NE(done, nullptr);
    gtk_button_clicked(GTK_BUTTON(done));
    ASSERT_TRUE(test::spinUntil([&] { return runUntilComplete(db->taskDao().getTask(a))->done; }, 10s));
    ASSERT_TRUE(test::spinUntil([&] { return test::findButton(window, "Mark not done: Alpha") != nullptr; }, 10s));
    EXPECT_EQ(list->rowWidgetOf(a), row);

    reopen({.selectionMode = true});
    ASSERT_TRUE(rowsSoon(2)) << "the banner entry has a row of its own here";
    EXPECT_FALSE(list->header().widget().get_mapped());
    GtkWidget* select = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (select = test::findButton(window, "Select: Notice")) != nullptr; }, 10s));
    gtk_button_clicked(GTK_BUTTON(select));
    EXPECT_EQ(container->read(selectedTasksProvider), (UuidSet{banner}));
    EXPECT_TRUE(test::spinUntil([&] { return test::findButton(window, "Deselect: Notice") != nullptr; }, 10s));
}

// A keyword filter shows its banner and plain rows of the matching entries, and stops
// reordering; the banner's close mark clears the filter and the timeline comes back.
TEST_F(DayTaskListScreenTest, KeywordFilterShowsItsBannerAndItsCloseClearsIt) {
    makeContainer();
    addTask({.content = "Buy milk", .startHour = 9, .minutes = 30});
    addTask({.content = "Walk the dog", .startHour = 10, .minutes = 30});
    open();
    ASSERT_TRUE(rowsSoon(2));
    EXPECT_TRUE(list->model()->timeline);
    EXPECT_FALSE(list->filterBanner().get_mapped());

    SearchModel filter;
    filter.keyword = "milk";
    container->notifier(filterProvider).setFilter(filter);
    ASSERT_TRUE(rowsSoon(1));
    ASSERT_TRUE(test::spinUntil([&] { return list->filterBanner().get_mapped(); }, 5s));
    EXPECT_FALSE(list->model()->timeline);
    EXPECT_FALSE(list->model()->reorderable);
    EXPECT_FALSE(list->moveRow(0, 0));
    EXPECT_EQ(list->model()->rows[0].entry.content(), "Buy milk");
    EXPECT_FALSE(list->model()->rows[0].timeline.has_value());

    GtkWidget* close = test::findButton(GTK_WIDGET(list->filterBanner().gobj()), "Clear filter");
    ASSERT_NE(close, nullptr);
    gtk_button_clicked(GTK_BUTTON(close));
    EXPECT_EQ(container->read(filterProvider), SearchModel{});
    ASSERT_TRUE(rowsSoon(2));
    EXPECT_TRUE(test::spinUntil([&] { return !list->filterBanner().get_mapped(); }, 5s));
    EXPECT_TRUE(list->model()->timeline);
}

// Banner entries stand in the box above the rows and are not counted; hidden entries are
// counted but get no row. The header follows a change of the language.
TEST_F(DayTaskListScreenTest, BannerBoxAndHiddenRows) {
    makeContainer();
    addTask({.content = "Pay rent", .banner = true});
    addTask({.content = "Secret", .hidden = true});
    addTask({.content = "Read"});
    open();
    ASSERT_TRUE(test::spinUntil([&] { return list->model() && list->model()->dayEntries.size() == 2; }, 10s));
    EXPECT_TRUE(list->bannerBox().get_mapped());
    EXPECT_TRUE(dayListShowsText(GTK_WIDGET(list->bannerBox().gobj()), "Pay rent"));
    EXPECT_EQ(rowCount(), 1u);
    EXPECT_EQ(list->model()->title, "2 Tasks");
    EXPECT_TRUE(dayListShowsText(GTK_WIDGET(list->header().widget().gobj()), "2 Tasks"));
    AppLocalizations::setCurrent(Language::es);
    list->languageChanged();
    EXPECT_TRUE(dayListShowsText(GTK_WIDGET(list->header().widget().gobj()), "2 tareas"));
    // The link follows the day's own queries, whose results may come a few turns after the list's.
    EXPECT_TRUE(test::spinUntil(
        [&] {
            return dayListShowsText(GTK_WIDGET(list->header().widget().gobj()),
                                    "Generar las tareas de hoy a partir de los planes");
        },
        5s));
}

// The header's arrow asks before showing the next day: Cancel keeps the day, OK shows the next
// one and arms the first-view scroll again.
TEST_F(DayTaskListScreenTest, NextDayArrowAsksFirst) {
    open();
    ASSERT_TRUE(test::spinUntil([&] { return list->model() != nullptr; }, 10s));
    container->notifier(isFirstViewMyDayProvider).set(false);
    const CivilDate next = today.nextDay();
    for (const std::string answer : {"Cancel", "OK"}) {
        GtkWidget* arrow = test::findButton(GTK_WIDGET(list->header().widget().gobj()), "Show the next day");
        ASSERT_NE(arrow, nullptr);
        gtk_button_clicked(GTK_BUTTON(arrow));
        GtkWidget* dialog = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::shownToplevel("select-date-dialog")) != nullptr; }, 10s));
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Select Date");
        EXPECT_TRUE(dayListShowsText(dialog, "查看 " + formatDate(next) + " 的任务？"));
        GtkWidget* button = test::findButton(dialog, answer);
        ASSERT_NE(button, nullptr) << answer;
        gtk_button_clicked(GTK_BUTTON(button));
        ASSERT_TRUE(test::spinUntil([&] { return test::shownToplevel("select-date-dialog") == nullptr; }, 10s));
        EventLoop::instance().runUntilIdle();
        if (answer == "Cancel") {
            EXPECT_EQ(container->read(selectedDateProvider), today);
            EXPECT_FALSE(container->read(isFirstViewMyDayProvider));
        } else {
            EXPECT_EQ(container->read(selectedDateProvider), next);
            EXPECT_TRUE(container->read(isFirstViewMyDayProvider));
        }
    }
}

// The date question in the other languages keeps its Chinese sentence and has its own buttons.
TEST_F(DayTaskListScreenTest, DateQuestionInSpanish) {
    open();
    AppLocalizations::setCurrent(Language::es);
    Task<bool> asked = selectDateWithConfirm(&list->widget(), CivilDate{2026, 2, 28}, *container);
    std::optional<bool> answer;
    Job job = start(std::move(asked), [&](Result<bool> r) { answer = r.take(); });
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::shownToplevel("select-date-dialog")) != nullptr; }, 10s));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Seleccionar fecha");
    EXPECT_TRUE(dayListShowsText(dialog, "查看 2026-02-28 的任务？"));
    EXPECT_NE(test::findButton(dialog, "Cancelar"), nullptr);
    GtkWidget* ok = test::findButton(dialog, "Aceptar");
    ASSERT_NE(ok, nullptr);
    gtk_button_clicked(GTK_BUTTON(ok));
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }, 10s));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(container->read(selectedDateProvider), (CivilDate{2026, 2, 28}));
}

// Today's list before its generation offers the link; the link runs a forced pass against the
// inference service, the plan's task appears and the area goes.
TEST_F(DayTaskListScreenTest, HeaderLinkGeneratesTheDay) {
    test::ensureInferCore();
    test::DayPlanRow plan;
    plan.model = test::everyDayPlanModel("Water the plants");
    auto body = [&](Tx& tx) { test::insertDayPlan(tx, *db, plan); };
    runUntilComplete(db->transaction(body));
    test::FakeInferService service;
    open(service.client("UTC"));
    ASSERT_TRUE(test::spinUntil([&] { return list->header().area() == ItemListHeaderArea::generateLink; }, 10s));
    GtkWidget* link = test::findButton(GTK_WIDGET(list->header().widget().gobj()), "Generate today's tasks from plans");
    ASSERT_NE(link, nullptr);
    gtk_button_clicked(GTK_BUTTON(link));
    ASSERT_TRUE(rowsSoon(1)) << "the generated task";
    EXPECT_EQ(list->model()->rows[0].entry.content(), "Water the plants");
    EXPECT_TRUE(test::spinUntil([&] { return list->header().area() == ItemListHeaderArea::none; }, 10s));
    EXPECT_GE(service.server.requests().size(), 1u);
}

// Alt+Down on a focused row moves its task one place down, through the stored order; the
// rows are the same widgets afterwards, and they stand on screen in the new order at once.
TEST_F(DayTaskListScreenTest, KeyboardReorder) {
    makeContainer();
    const Uuid a = addTask({.content = "First"});
    const Uuid b = addTask({.content = "Second"});
    const Uuid c = addTask({.content = "Third"});
    open();
    ASSERT_TRUE(rowsSoon(3));
    const std::vector<Uuid> before = list->shownOrder();
    ASSERT_EQ(before, (std::vector<Uuid>{a, b, c}));
    Gtk::Widget* rowA = list->rowWidgetOf(a);
    rowA->grab_focus();
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    ev->key.send_event = TRUE;
    ev->key.time = GDK_CURRENT_TIME;
    ev->key.keyval = GDK_KEY_Down;
    ev->key.state = GDK_MOD1_MASK;
    gdk_event_set_device(ev, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(ev->key.window))));
    gtk_main_do_event(ev);
    gdk_event_free(ev);
    ASSERT_TRUE(test::spinUntil([&] { return list->shownOrder() == std::vector<Uuid>{b, a, c}; }, 10s));
    EXPECT_EQ(list->rowWidgetOf(a), rowA);
    const auto index = [&](const Uuid& u) { return gtk_list_box_row_get_index(GTK_LIST_BOX_ROW(list->rowWidgetOf(u)->gobj())); };
    EXPECT_LT(index(b), index(a)) << "the moved row kept its old place in the list";
    EXPECT_LT(index(a), index(c));
    EXPECT_FALSE(list->moveRow(0, 3)) << "out of range";
}

// Catches a row that leaves by its own action (Tomorrow, Abandon; from its menu or its pane) and
// leaves the focus to fall to the top of the page: the next row takes it, the previous one when
// the row was the last, and the header's control when no row is left.
TEST_F(DayTaskListScreenTest, ARowThatLeavesHandsTheFocusOn) {
    makeContainer();
    const Uuid a = addTask({.content = "Morning run"});
    const Uuid b = addTask({.content = "Write the report"});
    const Uuid c = addTask({.content = "Call the bank"});
    open();
    ASSERT_TRUE(rowsSoon(3));
    settle();
    const auto item = [&](const Uuid& id, TaskRowAction action) {
        for (const TaskRowActionItem& i : list->tileOf(id)->view().menu)
            if (i.action == action) return i;
        ADD_FAILURE() << "the row offers no such action";
        return TaskRowActionItem{};
    };
    const auto focusName = [&] {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
        return focus ? test::accessibleNameOf(focus) : std::string("(none)");
    };
    struct Step {
        const char* what;
        Uuid leaving;
        TaskRowAction action;
        SwipeSide pane;  // none: from the menu
        std::size_t left;
        std::string takes;
    } steps[] = {
        {"Tomorrow on a middle row: the next row", b, TaskRowAction::moveToDay, SwipeSide::none, 2, "Call the bank"},
        {"Abandon from the last row's pane: the previous row", c, TaskRowAction::abandon, SwipeSide::end, 1,
         "Morning run"},
        {"Abandon on the only row: the header's first control", a, TaskRowAction::abandon, SwipeSide::none, 0,
         "Generate today's tasks from plans"},
    };
    for (const Step& s : steps) {
        list->rowWidgetOf(s.leaving)->grab_focus();
        if (s.pane == SwipeSide::none) {
            ASSERT_TRUE(list->act(s.leaving, item(s.leaving, s.action))) << s.what;
        } else {
            SwipeRow& swipe = list->tileOf(s.leaving)->swipe();
            swipe.open(s.pane);
            // The pane's buttons are made as it slides into view.
            test::spinUntil([&] { return !swipe.paneButtons(s.pane).empty(); }, 10s);
            const TaskRowActionItem wanted = item(s.leaving, s.action);
            ASSERT_EQ(wanted.pane, s.pane) << s.what;
            const std::vector<Gtk::Widget*> buttons = swipe.paneButtons(s.pane);
            ASSERT_LT(static_cast<std::size_t>(wanted.paneSlot), buttons.size()) << s.what;
            gtk_button_clicked(GTK_BUTTON(buttons[static_cast<std::size_t>(wanted.paneSlot)]->gobj()));
        }
        ASSERT_TRUE(rowsSoon(s.left)) << s.what;
        settle();
        EXPECT_EQ(focusName(), s.takes) << s.what;
    }
}

// A row's tap opens the edit page of its kind, named by the uuid in URL-safe base64.
TEST_F(DayTaskListScreenTest, OpenTaskEditorPushesTheEditPageOfItsKind) {
    makeContainer();
    storeIntroDone();
    TaskModel task = TaskModel::create(wallDate(today), {.content = "A task"});
    task.uuid = Uuid::generate();
    PTask pTask;
    pTask.uuid = Uuid::generate();
    pTask.content = "A virtual task";
    struct Case {
        TaskWrapper entry;
        std::string path;
    };
    for (const Case& c : std::vector<Case>{{TaskWrapper::task(1, task), "/task/" + task.uuid->toBase64Url() + "/edit"},
                                           {TaskWrapper::pTask(2, pTask, Plan{}), "/ptask/" + pTask.uuid->toBase64Url() + "/edit"}}) {
        openTaskEditor(*router, c.entry);
        EXPECT_EQ(router->current().path, c.path);
        router->pop();
    }
}

// A day list that cannot be read says why in place of the rows.
TEST_F(DayTaskListScreenTest, UnreadableListShowsItsError) {
    std::filesystem::create_directories(dir / "a-folder.db");
    db = AppDatabase::forPath(dir / "a-folder.db");
    open();
    std::string shown;
    ASSERT_TRUE(test::spinUntil([&] {
        for (const std::string& t : test::shownTexts(window))
            if (t.rfind("Error: ", 0) == 0) shown = t;
        return !shown.empty();
    }, 10s)) << "no error text";
    EXPECT_EQ(list->model(), nullptr);
}

// The first look at today scrolls near the first open task once and clears the first-view
// flag; a past day goes to its end; a future day stays at the top and keeps the flag.
TEST_F(DayTaskListScreenTest, ScrollsOnceOnTheFirstLook) {
    makeContainer();
    const CivilDate yesterday = today.plusDays(-1);
    for (int i = 0; i < 24; ++i) {
        addTask({.content = "Task " + std::to_string(i), .done = i < 12});
        TaskModel past = TaskModel::create(wallDate(yesterday), {.content = "Past " + std::to_string(i)});
        runUntilComplete(db->taskDao().insertTask(std::move(past)));
    }
    struct Case {
        std::string name;
        CivilDate day;
        bool scrolls;
    };
    for (const Case& c : std::vector<Case>{{"today", today, true}, {"future", today.nextDay(), false}, {"past", yesterday, true}}) {
        container->notifier(selectedDateProvider).setDate(c.day);
        reopen();
        ASSERT_TRUE(test::spinUntil([&] { return list->model() != nullptr; }, 10s)) << c.name;
        if (!c.scrolls) {
            test::spinUntil([] { return false; }, std::chrono::milliseconds(300));
            EXPECT_TRUE(container->read(isFirstViewMyDayProvider)) << c.name;
            EXPECT_EQ(list->scrollOffset(), 0) << c.name;
            continue;
        }
        ASSERT_TRUE(rowsSoon(24)) << c.name;
        ASSERT_TRUE(test::spinUntil([&] { return !container->read(isFirstViewMyDayProvider); }, 10s)) << c.name;
        EXPECT_GT(list->scrollOffset(), 0) << c.name;
        GtkWidget* scroller = gtk_widget_get_ancestor(GTK_WIDGET(list->rowWidgetOf(list->shownOrder()[0])->gobj()),
                                                      GTK_TYPE_SCROLLED_WINDOW);
        ASSERT_NE(scroller, nullptr);
        GtkAdjustment* adj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
        const double end = gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj);
        if (c.day == yesterday)
            EXPECT_DOUBLE_EQ(list->scrollOffset(), end) << c.name;
        else
            EXPECT_LT(list->scrollOffset(), end) << "today stops near its first open task";
    }
}

// "Del Forever" asks first: Cancel keeps the task, the confirm button deletes it with its row.
// An action that fails says so in the message bar.
TEST_F(DayTaskListScreenTest, DeleteForeverAsksFirstAndFailuresReachTheMessageBar) {
    DayListMessages messages;
    appMessengerKey.mount(&messages);
    makeContainer();
    const Uuid gone = addTask({.content = "Old errand"});
    const Uuid kept = addTask({.content = "Copy me"});
    runUntilComplete(deleteTaskById(*db, false, gone));
    SearchModel withDeleted;
    withDeleted.includeDeleted = true;
    container->notifier(filterProvider).setFilter(withDeleted);
    open();
    ASSERT_TRUE(rowsSoon(2));
    const TaskRowActionItem forever{TaskRowAction::deleteForever, "Del Forever", std::nullopt};
    for (const std::string answer : {"Cancel", "Del Forever"}) {
        ASSERT_TRUE(list->act(gone, forever));
        GtkWidget* dialog = nullptr;
        ASSERT_TRUE(test::spinUntil([&] {
            GList* tops = gtk_window_list_toplevels();
            for (GList* l = tops; l; l = l->next) {
                const char* t = gtk_window_get_title(GTK_WINDOW(l->data));
                if (GTK_IS_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)) && t && std::string(t) == "Delete Forever")
                    dialog = GTK_WIDGET(l->data);
            }
            g_list_free(tops);
            return dialog != nullptr;
        }, 10s)) << answer;
        EXPECT_EQ(test::countOf(*db, "SELECT COUNT(*) FROM independent_tasks"), 2) << "nothing before the answer";
        GtkWidget* button = test::findButton(dialog, answer);
        ASSERT_NE(button, nullptr) << answer;
        gtk_button_clicked(GTK_BUTTON(button));
        if (answer == "Cancel") {
            test::spinUntil([] { return false; }, std::chrono::milliseconds(300));
            EXPECT_EQ(test::countOf(*db, "SELECT COUNT(*) FROM independent_tasks"), 2);
        } else {
            ASSERT_TRUE(rowsSoon(1)) << "the row goes with the task";
            EXPECT_EQ(test::countOf(*db, "SELECT COUNT(*) FROM independent_tasks"), 1);
        }
    }
    EXPECT_TRUE(messages.shown.empty());

    // The task goes for ever before the copy, queued behind it, finds it.
    Job purge = start(db->taskDao().deleteForever(kept));
    ASSERT_TRUE(list->act(kept, {TaskRowAction::copy, "Copy", std::nullopt}));
    ASSERT_TRUE(test::spinUntil([&] { return !messages.shown.empty(); }, 10s));
    EXPECT_EQ(messages.shown.front(), "Task not found");
    appMessengerKey.unmount(&messages);
}

// The list with a banner, timed entries on the rail and a done one, in light and dark; saved
// when KSV_THEME_SCREENSHOT_DIR names a folder.
TEST_F(DayTaskListScreenTest, LooksInLightAndDark) {
    // The program's one theme: rows paint their glyphs from its scheme, as in the running program.
    AppTheme& theme = appTheme();
    makeContainer();
    addTask({.content = "Pay rent", .banner = true});
    addTask({.content = "Morning run", .done = true, .startHour = 7, .minutes = 45});
    addTask({.content = "Write the report", .startHour = 9, .minutes = 120});
    addTask({.content = "Call the bank", .startHour = 10, .minutes = 30});
    addTask({.content = "Lunch", .startHour = 13, .minutes = 60});
    addTask({.content = "Read a chapter"});
    open();
    ASSERT_TRUE(rowsSoon(5));
    for (bool dark : {false, true}) {
        theme.apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        EventLoop::instance().runUntilIdle();
        test::maybeSaveWindowScreenshot(window, "KSV_THEME_SCREENSHOT_DIR",
                                        std::string("day-task-list-") + (dark ? "dark" : "light"));
    }
    // The same list made under the dark theme, as a program started dark makes it.
    theme.apply(ThemeMode::dark, 0xFF2196F3);
    reopen();
    ASSERT_TRUE(rowsSoon(5));
    test::maybeSaveWindowScreenshot(window, "KSV_THEME_SCREENSHOT_DIR", "day-task-list-dark-fresh");
    theme.apply(ThemeMode::light, 0xFF2196F3);
    EXPECT_TRUE(list->bannerBox().get_mapped());
}

// A long day makes only the rows near the view: a row far below is no widget until it is asked
// for, and then stands where the placeholders said it would (all rows here are of one height);
// scrolled to the end, the first rows are let go and the made rows stay few; back at the top the
// first row is a tile again.
TEST_F(DayTaskListScreenTest, LongDayMakesOnlyTheRowsNearTheView) {
    makeContainer();
    container->notifier(isFirstViewMyDayProvider).set(false);
    const std::vector<Uuid> ids = addTasks(300, "Errand");
    open();
    ASSERT_TRUE(rowsSoon(300));
    settle();
    ASSERT_NE(list->tileOf(ids[0]), nullptr);
    EXPECT_EQ(list->tileOf(ids[250]), nullptr);
    EXPECT_EQ(list->rowWidgetOf(ids[250]), nullptr);
    EXPECT_LT(list->madeRowCount(), 100u);
    EXPECT_EQ(list->shownOrder(), ids) << "placeholders are no rows of their own";
    const int top = rowY(ids[0]);
    const int height = list->rowWidgetOf(ids[0])->get_allocated_height();
    ASSERT_GT(height, 20);

    ASSERT_TRUE(list->ensureShown(ids[250]));
    ASSERT_NE(list->tileOf(ids[250]), nullptr) << "made at once";
    EXPECT_EQ(list->tileOf(ids[250])->entry().content(), "Errand 250");
    settle();
    GtkAdjustment* adj = listAdjustment();
    ASSERT_NE(adj, nullptr);
    // The scroll to the row happens at a layout an idle loop on a loaded display may not reach.
    test::spinUntil([&] { return list->scrollOffset() > 0 && rowY(ids[250]) >= 0; }, 10s);
    const double offset = list->scrollOffset();
    EXPECT_GT(offset, 200.0 * height);
    EXPECT_EQ(rowY(ids[250]) + offset, top + 250.0 * height) << "the rows above are as tall as they say";
    EXPECT_EQ(list->tileOf(ids[0]), nullptr) << "the top of the day is let go";

    std::size_t mostMade = 0;
    for (double v = 0; v <= gtk_adjustment_get_upper(adj); v += gtk_adjustment_get_page_size(adj) / 2) {
        gtk_adjustment_set_value(adj, v);
        settle();
        mostMade = std::max(mostMade, list->madeRowCount());
        const double inView = list->scrollOffset() + gtk_adjustment_get_page_size(adj) / 2;
        const std::size_t middle = std::min<std::size_t>(299, static_cast<std::size_t>(std::max(0.0, inView - top) / height));
        EXPECT_NE(list->tileOf(ids[middle]), nullptr) << "the row in the middle of the view at " << v;
    }
    EXPECT_LT(mostMade, 100u) << "rows far out of view go back to placeholders";
    EXPECT_NE(list->tileOf(ids[299]), nullptr);
    EXPECT_EQ(list->tileOf(ids[0]), nullptr);

    gtk_adjustment_set_value(adj, 0);
    settle();
    EXPECT_NE(list->tileOf(ids[0]), nullptr);
    EXPECT_EQ(list->tileOf(ids[299]), nullptr);
}

// A write to an entry whose row is not made reaches the row when it comes into view; a refresh
// keeps the view on the row it stood on, also when a row above it goes.
TEST_F(DayTaskListScreenTest, OffScreenUpdatesAndTheViewSurviveARefresh) {
    makeContainer();
    container->notifier(isFirstViewMyDayProvider).set(false);
    const std::vector<Uuid> ids = addTasks(200, "Chore");
    open();
    ASSERT_TRUE(rowsSoon(200));
    settle();
    ASSERT_EQ(list->tileOf(ids[180]), nullptr);
    TaskModel far = runUntilComplete(db->taskDao().getTask(ids[180])).value();
    far.content = "Chore 180, changed";
    runUntilComplete(db->taskDao().updateTask(far));
    ASSERT_TRUE(test::spinUntil([&] { return list->model()->rows[180].entry.content() == "Chore 180, changed"; }, 10s));
    ASSERT_TRUE(list->ensureShown(ids[180]));
    settle();
    ASSERT_NE(list->tileOf(ids[180]), nullptr);
    EXPECT_EQ(list->tileOf(ids[180])->view().title, "Chore 180, changed");
    EXPECT_TRUE(dayListShowsText(GTK_WIDGET(list->rowWidgetOf(ids[180])->gobj()), "Chore 180, changed"));

    // In the middle of the day: a write to another row leaves the view where it is.
    ASSERT_TRUE(list->ensureShown(ids[100]));
    settle();
    const double offset = list->scrollOffset();
    const int y100 = rowY(ids[100]);
    ASSERT_GT(offset, 0);
    TaskModel other = runUntilComplete(db->taskDao().getTask(ids[20])).value();
    other.content = "Chore 20, changed";
    runUntilComplete(db->taskDao().updateTask(other));
    ASSERT_TRUE(test::spinUntil([&] { return list->model()->rows[20].entry.content() == "Chore 20, changed"; }, 10s));
    settle();
    EXPECT_EQ(list->scrollOffset(), offset);
    EXPECT_EQ(rowY(ids[100]), y100);

    // A row above the view goes: the row at the top of the view stays there.
    runUntilComplete(deleteTaskById(*db, false, ids[10]));
    ASSERT_TRUE(rowsSoon(199));
    // The list keeps its anchor at the layout after the row has gone, which an idle loop on a
    // loaded display may not have reached yet.
    EXPECT_TRUE(test::spinUntil([&] { return list->scrollOffset() < offset && rowY(ids[100]) == y100; }, 10s))
        << "offset " << list->scrollOffset() << " (was " << offset << "), row at " << rowY(ids[100]) << " (was "
        << y100 << ")";
}

// The keyboard walks past the made rows: Down moves the focus row by row and the list scrolls
// and makes the rows ahead; End goes to the last row of the day and Home back to the first.
TEST_F(DayTaskListScreenTest, KeyboardFocusWalksThroughALongDay) {
    makeContainer();
    container->notifier(isFirstViewMyDayProvider).set(false);
    const std::vector<Uuid> ids = addTasks(150, "Step");
    open();
    ASSERT_TRUE(rowsSoon(150));
    settle();
    const std::size_t madeAtFirst = list->madeRowCount();
    list->rowWidgetOf(ids[0])->grab_focus();
    ASSERT_EQ(focusedPlace(), 0);
    int presses = 0;
    while (list->tileOf(ids[0]) && presses < 140) {
        pressKey(GDK_KEY_Down);
        settle();
        ++presses;
        ASSERT_EQ(focusedPlace(), presses) << "after " << presses << " presses";
    }
    EXPECT_EQ(list->tileOf(ids[0]), nullptr) << "let go behind the focus";
    EXPECT_GT(presses, static_cast<int>(madeAtFirst)) << "the focus went on past the rows made at first";
    EXPECT_GT(list->scrollOffset(), 0);

    pressKey(GDK_KEY_End);
    settle();
    EXPECT_EQ(focusedPlace(), 149);
    GtkAdjustment* adj = listAdjustment();
    EXPECT_DOUBLE_EQ(list->scrollOffset(), gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj));
    pressKey(GDK_KEY_Home);
    settle();
    EXPECT_EQ(focusedPlace(), 0);
    EXPECT_EQ(list->scrollOffset(), 0);
}

// A long day in the middle, in light and dark; saved when KSV_THEME_SCREENSHOT_DIR names a folder.
TEST_F(DayTaskListScreenTest, LongDayLooksInLightAndDark) {
    AppTheme& theme = appTheme();
    makeContainer();
    container->notifier(isFirstViewMyDayProvider).set(false);
    for (int i = 0; i < 120; ++i)
        addTask({.content = "Task " + std::to_string(i), .done = i % 7 == 3, .startHour = 6 + i / 8, .minutes = 15 + (i % 4) * 15});
    open();
    ASSERT_TRUE(rowsSoon(120));
    settle();
    ASSERT_TRUE(list->ensureShown(list->shownOrder()[60]));
    for (bool dark : {false, true}) {
        theme.apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        settle();
        test::maybeSaveWindowScreenshot(window, "KSV_THEME_SCREENSHOT_DIR",
                                        std::string("day-task-list-long-") + (dark ? "dark" : "light"));
    }
    theme.apply(ThemeMode::light, 0xFF2196F3);
    EXPECT_NE(list->tileOf(list->shownOrder()[60]), nullptr);
    EXPECT_GT(list->scrollOffset(), 0);
}
