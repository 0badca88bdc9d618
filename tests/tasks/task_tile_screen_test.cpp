// Task rows in a real window under Xvfb: the context menu's items and what choosing one hands to
// the owner, the done toggle's callback and its name, a click that opens the entry, updates in
// place, the colours the row takes from its style colour, and the countdown ring that replaces
// the toggle while a countdown runs and ticks only while it is on screen. With
// KSV_THEME_SCREENSHOT_DIR set, the rows are saved in light and dark.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/main.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/theme/app_theme.hpp"
#include "app/widget_tree.hpp"
#include "engine/countdown_service.hpp"
#include "engine/task_countdown.hpp"
#include "model/task_date_time.hpp"
#include "platform/event_loop.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "platform/texts.hpp"
#include "support/day_values.hpp"
#include "support/fake_notification_service.hpp"
#include "support/test_env.hpp"
#include "support/test_times.hpp"
#include "support/widget_events.hpp"
#include "support/window_screenshot.hpp"
#include "tasks/countdown_ring.hpp"
#include "tasks/countdown_time_display.hpp"
#include "tasks/task_tile.hpp"
#include "app/widgets/swipe_row.hpp"

using namespace ksv;
using test::clockAt;
using test::uuidOf;

namespace {

struct TileRecorder {
    std::vector<std::string> opened, toggled;
    std::vector<std::pair<std::string, TaskRowActionItem>> acted;
    TaskTileHandlers handlers() {
        return {.open = [this](const TaskWrapper& e) { opened.push_back(e.content()); },
                .toggleDone = [this](const TaskWrapper& e) { toggled.push_back(e.content()); },
                .toggleSelected = {},
                .act = [this](const TaskWrapper& e, const TaskRowActionItem& item) { acted.emplace_back(e.content(), item); }};
    }
};

TaskModel tileScreenTask(int id, const std::string& content) {
    TaskModel t = TaskModel::create(wallDate({2026, 3, 10}), {.content = content});
    t.uuid = uuidOf(id);
    return t;
}

StyleModel tileScreenStyle(std::optional<Color> color, std::optional<int> minutes) {
    StyleModel s;
    s.color = color;
    if (minutes) s.timeTaken = std::chrono::minutes(*minutes);
    return s;
}

GtkMenu* tileMenuOf(TaskTile& tile) {
    GList* menus = gtk_menu_get_for_attach_widget(GTK_WIDGET(tile.widget().gobj()));
    return menus ? GTK_MENU(menus->data) : nullptr;
}

std::vector<std::string> tileMenuLabels(GtkMenu* menu) {
    std::vector<std::string> labels;
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* i = items; i; i = i->next) {
        EXPECT_EQ(test::accessibleNameOf(GTK_WIDGET(i->data)), gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)));
        labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)));
    }
    g_list_free(items);
    return labels;
}

GtkWidget* tileMenuItem(GtkMenu* menu, const std::string& label) {
    GtkWidget* found = nullptr;
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* i = items; i && !found; i = i->next)
        if (label == gtk_menu_item_get_label(GTK_MENU_ITEM(i->data))) found = GTK_WIDGET(i->data);
    g_list_free(items);
    return found;
}

void tileSendButton(GtkWidget* widget, GdkEventType type, guint button) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->button.button = button;
    event->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(widget, event);
    gdk_event_free(event);
}

void tileSendKey(GtkWidget* widget, guint keyval) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->key.keyval = keyval;
    event->key.send_event = TRUE;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(widget, event);
    gdk_event_free(event);
}

// A pointer drag over the widget by dx, as the toolkit delivers it: a press, motions with the
// button held, a release (positions on the screen, where the swipe reads them).
void tileSendSwipe(GtkWidget* widget, double dx) {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    const auto button = [&](GdkEventType type) {
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
        event->button.button = 1;
        event->button.x_root = 300 + (type == GDK_BUTTON_RELEASE ? dx : 0);
        event->button.y_root = 20;
        gdk_event_set_device(event, gdk_seat_get_pointer(seat));
        gtk_widget_event(widget, event);
        gdk_event_free(event);
    };
    button(GDK_BUTTON_PRESS);
    for (int i = 1; i <= 4; ++i) {
        GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
        event->motion.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
        event->motion.x_root = 300 + dx * i / 4;
        event->motion.y_root = 21;
        event->motion.state = GDK_BUTTON1_MASK;
        gdk_event_set_device(event, gdk_seat_get_pointer(seat));
        gtk_widget_event(widget, event);
        gdk_event_free(event);
    }
    button(GDK_BUTTON_RELEASE);
}

// A touchpad's two-finger scroll over the widget: smooth deltas, then the stop; whether the
// widget took each event.
std::vector<bool> tileSendScroll(GtkWidget* widget, const std::vector<std::pair<double, double>>& deltas) {
    std::vector<bool> taken;
    for (std::size_t i = 0; i <= deltas.size(); ++i) {
        GdkEvent* event = gdk_event_new(GDK_SCROLL);
        event->scroll.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
        event->scroll.direction = GDK_SCROLL_SMOOTH;
        if (i < deltas.size()) {
            event->scroll.delta_x = deltas[i].first;
            event->scroll.delta_y = deltas[i].second;
        } else {
            event->scroll.is_stop = TRUE;
        }
        gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        taken.push_back(gtk_widget_event(widget, event) != FALSE);
        gdk_event_free(event);
    }
    return taken;
}

std::vector<std::string> tilePaneNames(TaskTile& tile, SwipeSide side) {
    std::vector<std::string> out;
    for (Gtk::Widget* b : tile.swipe().paneButtons(side))
        if (gtk_widget_get_mapped(GTK_WIDGET(b->gobj()))) out.push_back(test::accessibleNameOf(GTK_WIDGET(b->gobj())));
    return out;
}

// The pane buttons anywhere under the widget, shown or not.
int tilePaneButtonsMade(GtkWidget* widget) {
    int made = GTK_IS_BUTTON(widget) &&
               gtk_style_context_has_class(gtk_widget_get_style_context(widget), "ksv-swipe-action");
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer sum) { *static_cast<int*>(sum) += tilePaneButtonsMade(child); }, &made);
    return made;
}

int tileChildCount(GtkWidget* widget) {
    int count = 0;
    gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget*, gpointer n) { ++*static_cast<int*>(n); }, &count);
    return count;
}

Color tileScreenColor(GtkWidget* widget, const char* property) {
    GtkStyleContext* context = gtk_widget_get_style_context(widget);
    GdkRGBA* rgba = nullptr;
    gtk_style_context_get(context, gtk_style_context_get_state(context), property, &rgba, nullptr);
    const GdkRGBA c = *rgba;
    gdk_rgba_free(rgba);
    const auto byte = [](double v) { return static_cast<int>(v * 255.0 + 0.5); };
    return Color::fromArgb(byte(c.alpha), byte(c.red), byte(c.green), byte(c.blue));
}

GtkWidget* tileStyled(GtkWidget* root, const char* styleClass) {
    return test::findWidget(root, [&](GtkWidget* w) {
        return gtk_style_context_has_class(gtk_widget_get_style_context(w), styleClass);
    });
}

void tileSettle(int ms) {
    const gint64 until = g_get_monotonic_time() + ms * 1000;
    test::spinUntil([&] { return g_get_monotonic_time() >= until; });
}

class TaskTileScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display";
        Gtk::Main::init_gtkmm_internals();
        AppLocalizations::setCurrent(Language::en);
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 520, 640);
        column = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
        column->set_margin_start(12);
        column->set_margin_end(12);
        column->set_margin_top(12);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(column->gobj()));
    }
    void TearDown() override {
        tiles.clear();
        if (window) {
            gtk_container_remove(GTK_CONTAINER(window), GTK_WIDGET(column->gobj()));
            gtk_widget_destroy(window);
        }
        column.reset();
    }
    TaskTile& addTile(const TaskWrapper& entry, TaskTileContext context, TaskTileHandlers handlers,
                      TaskTileOptions options = {}) {
        tiles.push_back(std::make_unique<TaskTile>(options, std::move(handlers)));
        tiles.back()->update(entry, context);
        column->pack_start(tiles.back()->widget(), Gtk::PACK_SHRINK);
        tiles.back()->widget().show();
        return *tiles.back();
    }
    void showWindow() {
        column->show();
        gtk_widget_show(window);
        ASSERT_TRUE(test::spinUntil([&] { return gtk_widget_get_mapped(window) != 0; }));
    }
    TaskTileContext today() const {
        TaskTileContext c;
        c.shownDay = CivilDate{2026, 3, 10};
        c.now = DateTime::utc(2026, 3, 10, 8, 0);
        return c;
    }

    GtkWidget* window = nullptr;
    std::unique_ptr<Gtk::Box> column;
    std::vector<std::unique_ptr<TaskTile>> tiles;
};

}  // namespace

// Catches a menu that opens empty or with other items than the view's, a menu item that hands
// the owner another entry or loses the move's target day, a done toggle that flips itself
// before the data changed (or does not call the owner), and a click that does not open.
TEST_F(TaskTileScreenTest, MenuToggleAndClickReachTheOwner) {
    TileRecorder recorder;
    TaskTile& plain = addTile(TaskWrapper::task(128, tileScreenTask(1, "Buy milk")), today(), recorder.handlers());
    PTask pTask;
    pTask.uuid = uuidOf(2);
    pTask.planPk = uuidOf(50);
    pTask.content = "Read a chapter";
    TaskTile& potential = addTile(TaskWrapper::pTask(256, pTask, test::dayPlan({.id = 50})), today(), recorder.handlers());
    showWindow();

    // The keyboard's menu key path (popup-menu) opens the row's menu at the row.
    gboolean handled = FALSE;
    auto mapped = [](GtkMenu* m) { return m && gtk_widget_get_mapped(GTK_WIDGET(m)) != 0; };
    ASSERT_TRUE(test::popUntilShown([&] { g_signal_emit_by_name(plain.widget().gobj(), "popup-menu", &handled); },
                                    [&] { return mapped(tileMenuOf(plain)); }));
    EXPECT_TRUE(handled);
    GtkMenu* menu = tileMenuOf(plain);
    EXPECT_EQ(tileMenuLabels(menu), (std::vector<std::string>{"Tomorrow", "Copy", "Abandon"}));
    gtk_menu_item_activate(GTK_MENU_ITEM(tileMenuItem(menu, "Tomorrow")));
    gtk_menu_popdown(menu);
    ASSERT_EQ(recorder.acted.size(), 1u);
    EXPECT_EQ(recorder.acted[0].first, "Buy milk");
    EXPECT_EQ(recorder.acted[0].second.action, TaskRowAction::moveToDay);
    EXPECT_EQ(recorder.acted[0].second.day, (CivilDate{2026, 3, 11}));

    // A right click opens it at the pointer.
    ASSERT_TRUE(test::popUntilShown(
        [&] { tileSendButton(GTK_WIDGET(potential.widget().gobj()), GDK_BUTTON_PRESS, 3); },
        [&] { return mapped(tileMenuOf(potential)); }));
    GtkMenu* potentialMenu = tileMenuOf(potential);
    // What drops the entry (Abandon, Cancel) stands after what keeps it.
    EXPECT_EQ(tileMenuLabels(potentialMenu), (std::vector<std::string>{"Materialize", "Abandon", "Cancel"}));
    gtk_menu_item_activate(GTK_MENU_ITEM(tileMenuItem(potentialMenu, "Materialize")));
    gtk_menu_popdown(potentialMenu);
    ASSERT_EQ(recorder.acted.size(), 2u);
    EXPECT_EQ(recorder.acted[1].first, "Read a chapter");
    EXPECT_EQ(recorder.acted[1].second.action, TaskRowAction::materialize);
    // A potential task has no done toggle.
    EXPECT_EQ(test::findWidget(GTK_WIDGET(potential.widget().gobj()), [](GtkWidget* w) { return GTK_IS_CHECK_BUTTON(w); }),
              nullptr);

    GtkWidget* toggle = test::findButton(GTK_WIDGET(plain.widget().gobj()), "Mark done: Buy milk");
    ASSERT_NE(toggle, nullptr);
    gtk_button_clicked(GTK_BUTTON(toggle));
    EXPECT_EQ(recorder.toggled, (std::vector<std::string>{"Buy milk"}));
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)));
    EXPECT_TRUE(recorder.opened.empty());

    tileSendButton(GTK_WIDGET(plain.widget().gobj()), GDK_BUTTON_PRESS, 1);
    tileSendButton(GTK_WIDGET(plain.widget().gobj()), GDK_BUTTON_RELEASE, 1);
    EXPECT_EQ(recorder.opened, (std::vector<std::string>{"Buy milk"}));

    // From the keyboard: Return opens the entry, the Menu key the menu.
    tileSendKey(GTK_WIDGET(plain.widget().gobj()), GDK_KEY_Return);
    EXPECT_EQ(recorder.opened.size(), 2u);
    ASSERT_TRUE(test::popUntilShown([&] { tileSendKey(GTK_WIDGET(plain.widget().gobj()), GDK_KEY_Menu); },
                                    [&] { return mapped(menu); }));
    gtk_menu_popdown(menu);
}

// Catches an update that builds the row again (the owner's list would lose focus and flicker) or
// leaves a part showing the old entry: the title, the toggle's state and name, the info line.
TEST_F(TaskTileScreenTest, UpdateRendersInPlace) {
    TileRecorder recorder;
    TaskModel task = tileScreenTask(1, "Buy milk");
    TaskTile& tile = addTile(TaskWrapper::task(128, task), today(), recorder.handlers());
    showWindow();
    GtkWidget* root = GTK_WIDGET(tile.widget().gobj());
    GtkWidget* toggle = test::findButton(root, "Mark done: Buy milk");
    ASSERT_NE(toggle, nullptr);
    GtkWidget* title = test::findWidget(root, [](GtkWidget* w) {
        return GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))) == "Buy milk";
    });
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(test::findWidget(root, [](GtkWidget* w) {
                  return GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))).find("09:") != std::string::npos;
              }),
              nullptr);

    task.content = "Buy oat milk";
    task.done = true;
    task.startTime = clockAt(9, 0);
    tile.update(TaskWrapper::task(128, task), today());
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(title))), "Buy oat milk");
    EXPECT_EQ(test::findButton(root, "Mark not done: Buy oat milk"), toggle);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)));
    const auto texts = test::shownTexts(root);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "09:00"), texts.end());
    EXPECT_TRUE(tile.view().done);
}

// Catches a row drawn in the theme colours although it has a style colour, and the done task's
// background not halved; then saves the row kinds in light and dark.
TEST_F(TaskTileScreenTest, RowsInLightAndDark) {
    // The program's one theme: the painted glyphs read its scheme, the style sheets its colours.
    AppTheme& theme = appTheme();
    TileRecorder recorder;
    const Color indigo(0xFF3F51B5);

    addTile(TaskWrapper::task(1, tileScreenTask(1, "Buy milk")), today(), recorder.handlers());
    TaskModel done = tileScreenTask(2, "Morning run");
    done.done = true;
    done.startTime = clockAt(7, 30);
    done.style = tileScreenStyle(std::nullopt, 30);
    addTile(TaskWrapper::task(2, done), today(), recorder.handlers());
    PTask pTask;
    pTask.uuid = uuidOf(3);
    pTask.planPk = uuidOf(50);
    pTask.content = "Read a chapter of the book that has been waiting on the shelf since the spring";
    pTask.startTime = clockAt(21, 0);
    addTile(TaskWrapper::pTask(3, pTask, test::dayPlan({.id = 50})), today(), recorder.handlers());
    TaskModel coloured = tileScreenTask(4, "Team meeting");
    coloured.style = tileScreenStyle(indigo, 45);
    coloured.startTime = clockAt(10, 0);
    coloured.notificationId = 7;
    TaskTile& colouredTile = addTile(TaskWrapper::task(4, coloured), today(), recorder.handlers());
    TaskModel late = tileScreenTask(5, "Call the bank");
    late.startTime = clockAt(9, 0);
    late.sync.syncStatus = SyncStatus::conflict;
    addTile(TaskWrapperTask{5, late, std::nullopt, clockAt(9, 40)}, today(), recorder.handlers());
    TaskModel parent = tileScreenTask(6, "Plan the trip\nwith the family");
    StyleModel hidden;
    hidden.hide = true;
    parent.style = hidden;
    std::vector<TaskWrapper> subs;
    for (int i = 0; i < 2; ++i) {
        TaskModel sub = tileScreenTask(60 + i, "step");
        sub.link.parentId = uuidOf(6);
        sub.style = tileScreenStyle(std::nullopt, 20);
        subs.push_back(TaskWrapper::task(60 + i, sub));
    }
    addTile(TaskWrapperTask{6, parent, subs, std::nullopt}, today(), recorder.handlers());
    TaskModel timed = tileScreenTask(7, "Write the report");
    timed.style = tileScreenStyle(std::nullopt, 25);
    TaskTileContext withCountdown = today();
    TaskCountdown::Options running;
    running.state = CountdownState::inProgress;
    running.startTime = toEpochMs(EventLoop::instance().clock().now());
    running.passed = std::chrono::minutes(4);
    withCountdown.countdown =
        std::make_shared<TaskCountdown>(uuidOf(7), std::chrono::minutes(25), "n", "d", false, running);
    TaskTile& timedTile = addTile(TaskWrapper::task(7, timed), withCountdown, recorder.handlers());
    showWindow();

    const auto texts = test::shownTexts(window);
    for (const char* expected : {"2 Sub Tasks", "Plan the trip…", "09:00 09:40", "45min", "30min", "40min"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    // The late entry's planned start, and only it, is struck through.
    GtkWidget* lateTime = test::findWidget(window, [](GtkWidget* w) {
        return GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))) == "09:00 09:40";
    });
    ASSERT_NE(lateTime, nullptr);
    std::vector<std::pair<int, int>> struck;
    PangoAttrIterator* it = pango_attr_list_get_iterator(pango_layout_get_attributes(gtk_label_get_layout(GTK_LABEL(lateTime))));
    do {
        PangoAttribute* a = pango_attr_iterator_get(it, PANGO_ATTR_STRIKETHROUGH);
        if (a && reinterpret_cast<PangoAttrInt*>(a)->value) struck.emplace_back(a->start_index, a->end_index);
    } while (pango_attr_iterator_next(it));
    pango_attr_iterator_destroy(it);
    EXPECT_EQ(struck, (std::vector<std::pair<int, int>>{{0, 5}}));
    EXPECT_EQ(timedTile.view().leading, TaskTileLeading::countdownRing);
    EXPECT_EQ(test::findButton(GTK_WIDGET(timedTile.widget().gobj()), "Mark done: Write the report"), nullptr);
    GtkWidget* ring = test::findWidget(GTK_WIDGET(timedTile.widget().gobj()), [](GtkWidget* w) {
        return test::accessibleNameOf(w).rfind("Countdown ", 0) == 0;
    });
    ASSERT_NE(ring, nullptr);
    // 21 minutes left when the row was made; the display may have ticked since.
    const std::string ringName = test::accessibleNameOf(ring);
    EXPECT_TRUE(ringName == "Countdown 21:00" || ringName == "Countdown 20:59" || ringName == "Countdown 20:58")
        << ringName;

    for (bool dark : {false, true}) {
        theme.apply(dark ? ThemeMode::dark : ThemeMode::light, 0xFF2196F3);
        tileSettle(400);
        const theme::ColorScheme s = theme::schemeFromSeed(Color(0xFF2196F3), dark);
        EXPECT_EQ(tileScreenColor(tileStyled(GTK_WIDGET(colouredTile.widget().gobj()), "ksv-tile"), "background-color"),
                  indigo);
        EXPECT_EQ(tileScreenColor(tileStyled(GTK_WIDGET(colouredTile.widget().gobj()), "ksv-tile-title"), "color"),
                  Color(0xFFFFFFFF));
        EXPECT_EQ(tileScreenColor(tileStyled(GTK_WIDGET(tiles[1]->widget().gobj()), "ksv-tile"), "background-color"),
                  Color::fromArgb(128, s.surfaceContainerHighest.red8(), s.surfaceContainerHighest.green8(),
                                  s.surfaceContainerHighest.blue8()));
        EXPECT_EQ(tileScreenColor(tileStyled(GTK_WIDGET(tiles[0]->widget().gobj()), "ksv-tile-title"), "color"),
                  s.onSurface);
        test::maybeSaveWindowScreenshot(window, "KSV_THEME_SCREENSHOT_DIR", std::string("task-tiles-") + (dark ? "dark" : "light"));
    }
    theme.apply(ThemeMode::light, 0xFF2196F3);

    // The countdown ends: the toggle comes back in place of the ring.
    withCountdown.countdown->end();
    EXPECT_EQ(timedTile.view().leading, TaskTileLeading::doneToggle);
    EXPECT_NE(test::findButton(GTK_WIDGET(timedTile.widget().gobj()), "Mark done: Write the report"), nullptr);
}

// Catches a ring whose display keeps ticking while it is not on screen (one timer per row of a
// long list), one that does not start again from the record when shown, and one that does not
// follow the record's changes.
TEST_F(TaskTileScreenTest, CountdownRingTicksOnlyWhileShown) {
    TaskCountdown::Options running;
    running.state = CountdownState::inProgress;
    running.startTime = toEpochMs(EventLoop::instance().clock().now());
    auto countdown = std::make_shared<TaskCountdown>(uuidOf(9), std::chrono::minutes(10), "n", "d", false, running);
    CountdownRing ring(countdown);
    column->pack_start(ring.widget(), Gtk::PACK_SHRINK);
    ring.widget().show();
    showWindow();
    ASSERT_NE(ring.display(), nullptr);
    EXPECT_TRUE(ring.display()->ticking());
    EXPECT_EQ(ring.display()->fields().mode, TimerDisplayMode::countDown);

    ring.widget().hide();
    EXPECT_FALSE(ring.display()->ticking());
    ring.widget().show();
    ASSERT_TRUE(test::spinUntil([&] { return ring.widget().get_mapped(); }));
    EXPECT_TRUE(ring.display()->ticking());

    countdown->pause();
    EXPECT_EQ(ring.display()->fields().mode, TimerDisplayMode::paused);
    EXPECT_FALSE(ring.display()->ticking());
    countdown->end();
    EXPECT_EQ(ring.display(), nullptr);
    column->remove(ring.widget());
}

// Catches a row that shows a countdown only when its owner hands one over: a countdown started
// from elsewhere (the task editor) reaches the row through the countdown store, and its end
// brings the toggle back.
TEST_F(TaskTileScreenTest, CountdownFromTheStoreReplacesTheToggle) {
    test::FakeNotificationScope notifications;
    auto prefs = std::make_shared<PreferenceStore>(test::freshDir("tile-countdowns") / "prefs.json");
    CountdownService& service = CountdownService::init(prefs, nullptr);
    TileRecorder recorder;
    TaskTile& tile = addTile(TaskWrapper::task(1, tileScreenTask(7, "Write the report")), today(), recorder.handlers());
    showWindow();
    EXPECT_EQ(tile.view().leading, TaskTileLeading::doneToggle);

    TaskCountdown::Options running;
    running.state = CountdownState::inProgress;
    running.startTime = toEpochMs(EventLoop::instance().clock().now());
    auto countdown = std::make_shared<TaskCountdown>(uuidOf(7), std::chrono::minutes(25), "n", "d", false, running);
    runUntilComplete(service.add(countdown));
    EXPECT_EQ(tile.view().leading, TaskTileLeading::countdownRing);
    EXPECT_EQ(test::findButton(GTK_WIDGET(tile.widget().gobj()), "Mark done: Write the report"), nullptr);

    countdown->end();
    EXPECT_EQ(tile.view().leading, TaskTileLeading::doneToggle);
    EXPECT_NE(test::findButton(GTK_WIDGET(tile.widget().gobj()), "Mark done: Write the report"), nullptr);
    tiles.clear();
    CountdownService::shutDown();
}

// Catches a selection circle that calls the done toggle's handler, flips itself, or leaves the
// row with a menu in selection mode.
TEST_F(TaskTileScreenTest, SelectionCircleCallsTheOwner) {
    int selectedCalls = 0;
    TileRecorder recorder;
    TaskTileHandlers handlers = recorder.handlers();
    handlers.toggleSelected = [&](const TaskWrapper&) { ++selectedCalls; };
    TaskTileContext selected = today();
    selected.selected = true;
    TaskTile& tile = addTile(TaskWrapper::task(1, tileScreenTask(1, "Buy milk")), selected, handlers,
                             {.selectionMode = true});
    showWindow();
    GtkWidget* circle = test::findButton(GTK_WIDGET(tile.widget().gobj()), "Deselect: Buy milk");
    ASSERT_NE(circle, nullptr);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(circle)));
    gtk_button_clicked(GTK_BUTTON(circle));
    EXPECT_EQ(selectedCalls, 1);
    EXPECT_TRUE(recorder.toggled.empty());
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(circle)));
    tile.update(tile.entry(), today());
    EXPECT_EQ(test::findButton(GTK_WIDGET(tile.widget().gobj()), "Select: Buy milk"), circle);
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(circle)));
    tile.openMenu();
    GtkMenu* none = tileMenuOf(tile);
    EXPECT_TRUE(none == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(none)));
}

// Catches a swipe taken for a click, a pane that does not show its actions (or shows them while
// closed), two rows of one list open at once, a pane action that does not reach the owner or
// leaves the pane open, and Space on the done toggle opening the entry instead of ticking it.
TEST_F(TaskTileScreenTest, SwipePanesAndTheDoneToggleKeys) {
    TileRecorder recorder;
    SwipeRowGroup group;
    TaskTile& first = addTile(TaskWrapper::task(128, tileScreenTask(1, "Buy milk")), today(), recorder.handlers());
    TaskTile& second = addTile(TaskWrapper::task(256, tileScreenTask(2, "Call the bank")), today(), recorder.handlers());
    first.setSwipeGroup(&group);
    second.setSwipeGroup(&group);
    showWindow();
    EXPECT_TRUE(tilePaneNames(first, SwipeSide::end).empty());

    tileSendSwipe(GTK_WIDGET(first.widget().gobj()), -260);
    test::spinUntil([&] { return !tilePaneNames(first, SwipeSide::end).empty(); });
    EXPECT_EQ(first.swipe().model().openSide(), SwipeSide::end);
    EXPECT_EQ(tilePaneNames(first, SwipeSide::end), (std::vector<std::string>{"Abandon", "Copy"}));
    EXPECT_TRUE(recorder.opened.empty()) << "a swipe opened the entry";

    tileSendSwipe(GTK_WIDGET(second.widget().gobj()), 200);
    test::spinUntil([&] { return !tilePaneNames(second, SwipeSide::start).empty(); });
    EXPECT_EQ(tilePaneNames(second, SwipeSide::start), (std::vector<std::string>{"Tomorrow"}));
    EXPECT_EQ(first.swipe().model().openSide(), SwipeSide::none) << "two panes open in one list";
    test::spinUntil([&] { return tilePaneNames(first, SwipeSide::end).empty(); });
    EXPECT_TRUE(tilePaneNames(first, SwipeSide::end).empty());

    gtk_button_clicked(GTK_BUTTON(second.swipe().paneButtons(SwipeSide::start).front()->gobj()));
    ASSERT_EQ(recorder.acted.size(), 1u);
    EXPECT_EQ(recorder.acted[0].first, "Call the bank");
    EXPECT_EQ(recorder.acted[0].second.action, TaskRowAction::moveToDay);
    EXPECT_EQ(recorder.acted[0].second.day, (CivilDate{2026, 3, 11}));
    EXPECT_EQ(second.swipe().model().openSide(), SwipeSide::none);

    // A touchpad: a vertical scroll is left to the list, a sideways one opens the end pane at its
    // stop, and back again closes it.
    GtkWidget* firstRoot = GTK_WIDGET(first.widget().gobj());
    // (A touchpad's deltas are pixels, rarely whole; whole ones from the pointer read as wheel clicks.)
    EXPECT_EQ(tileSendScroll(firstRoot, {{0.5, 4.25}, {0, 12.5}}), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(first.swipe().model().openSide(), SwipeSide::none);
    EXPECT_EQ(tileSendScroll(firstRoot, {{3.5, 0.5}, {40.25, 1.5}, {50.5, -2.25}}), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(first.swipe().model().openSide(), SwipeSide::end);
    tileSendScroll(firstRoot, {{-40.5, 0.25}, {-50.5, 0.25}});
    EXPECT_EQ(first.swipe().model().openSide(), SwipeSide::none);

    GtkWidget* toggle = test::findButton(GTK_WIDGET(first.widget().gobj()), "Mark done: Buy milk");
    ASSERT_NE(toggle, nullptr);
    gtk_widget_grab_focus(toggle);
    for (const guint key : {GDK_KEY_space, GDK_KEY_Return}) test::sendKeyTo(toggle, key);
    EXPECT_EQ(recorder.toggled, (std::vector<std::string>{"Buy milk", "Buy milk"}));
    EXPECT_TRUE(recorder.opened.empty()) << "a key on the done toggle opened the entry";
}

// Catches panes made up front (each row of a long list would pay for buttons it never shows), a
// pane made for the side that did not show, and a pane that shows the actions it had when it was
// first made after the row's actions changed, whether it was hidden or open meanwhile.
TEST_F(TaskTileScreenTest, PanesAreMadeWhenTheyFirstShow) {
    TileRecorder recorder;
    TaskModel task = tileScreenTask(1, "Buy milk");
    TaskTile& tile = addTile(TaskWrapper::task(128, task), today(), recorder.handlers());
    showWindow();
    GtkWidget* row = GTK_WIDGET(tile.swipe().widget().gobj());
    EXPECT_EQ(tileChildCount(row), 1) << "a pane was made before it showed";
    EXPECT_EQ(tilePaneButtonsMade(GTK_WIDGET(tile.widget().gobj())), 0);

    tile.swipe().open(SwipeSide::end);
    EXPECT_TRUE(test::spinUntil([&] { return !tilePaneNames(tile, SwipeSide::end).empty(); }));
    EXPECT_EQ(tilePaneNames(tile, SwipeSide::end), (std::vector<std::string>{"Abandon", "Copy"}));
    EXPECT_EQ(tileChildCount(row), 2) << "the face and the end pane alone";
    EXPECT_TRUE(tile.swipe().paneButtons(SwipeSide::start).empty());

    tile.swipe().close();
    EXPECT_TRUE(test::spinUntil([&] { return tilePaneNames(tile, SwipeSide::end).empty(); }));
    task.deleted = true;
    tile.update(TaskWrapper::task(128, task), today());
    tile.swipe().open(SwipeSide::end);
    EXPECT_TRUE(test::spinUntil([&] { return !tilePaneNames(tile, SwipeSide::end).empty(); }));
    EXPECT_EQ(tilePaneNames(tile, SwipeSide::end), (std::vector<std::string>{"Del Forever", "Restore"}));

    // Restored while its pane is open: the open pane follows at once.
    task.deleted = false;
    tile.update(TaskWrapper::task(128, task), today());
    EXPECT_TRUE(test::spinUntil([&] { return tilePaneNames(tile, SwipeSide::end).size() == 2 &&
                                             tilePaneNames(tile, SwipeSide::end)[0] == "Abandon"; }));
    EXPECT_EQ(tilePaneNames(tile, SwipeSide::end), (std::vector<std::string>{"Abandon", "Copy"}));
    EXPECT_EQ(tile.swipe().model().openSide(), SwipeSide::end);
    EXPECT_EQ(tilePaneButtonsMade(GTK_WIDGET(tile.widget().gobj())), 2) << "the replaced buttons were kept";
}
