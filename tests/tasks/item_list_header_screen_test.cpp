// The header row's generation area against the clock: in the hours before the day start My Day
// still shows the day before, and that day is the one whose tasks are due to be generated; the
// calendar date after it is a later day until the day start has passed.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "app/app_providers.hpp"
#include "app/logical_day.hpp"
#include "app/widget_tree.hpp"
#include "database/app_database.hpp"
#include "model/date_time.hpp"
#include "platform/event_loop.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "tasks/item_list_header.hpp"
#include "tasks/task_providers.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

// A fresh profile in UTC without automatic generation, and the providers over it without an
// inference service.
struct HeaderProfile {
    explicit HeaderProfile(const std::string& name)
        : dir(test::freshDir(name)), store(std::make_shared<PreferenceStore>(dir / "prefs.json")),
          db(AppDatabase::forPath(dir / "k.db")) {
        SettingsModel s;
        s.timezone = "UTC";
        s.autoGenerateTasks = false;
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(SettingsRepository(store).save(s)));
    }
    ProviderContainer container() {
        return ProviderContainer({sharedPreferencesProvider.overrideWithValue(store),
                                  settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
                                  loggerProvider.overrideWithValue(&Logger::instance()),
                                  planInferProvider.overrideWithValue(nullptr),
                                  databaseProvider.overrideWithValue(db.get())});
    }
    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    std::unique_ptr<AppDatabase> db;
};

}  // namespace

// Catches the shown day compared with the calendar today instead of the logical one: at 05:59
// the link would then be missing for the day My Day shows and offered for the day after it.
TEST(ItemListHeaderScreenTest, GenerationAreaFollowsTheLogicalToday) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
    Gtk::Main::init_gtkmm_internals();
    using A = ItemListHeaderArea;
    struct Case {
        int hour, minute;
        CivilDate shown;
        A expected;
    };
    // Day start 06:00 (the default), UTC; nothing is generated or planned in the database.
    const Case cases[] = {
        {5, 59, {2028, 2, 28}, A::generateLink},     // the logical today, before the day start
        {5, 59, {2028, 2, 29}, A::viewPlannedLink},  // the calendar date is still a later day
        {0, 30, {2028, 2, 28}, A::generateLink},
        {6, 0, {2028, 2, 29}, A::generateLink},      // the day start has passed
        {6, 0, {2028, 2, 28}, A::none},              // now the day before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << " showing " << c.shown.day);
        test::FakeClockScope clock{WallTime(Duration(DateTime::utc(2028, 2, 29, c.hour, c.minute).microsecondsSinceEpoch()))};
        HeaderProfile profile("item-list-header");
        {
            ProviderContainer container = profile.container();
            ItemListHeader header(container, WhichItem::task);
            header.update("Tasks", c.shown);
            // Both flags of the day loaded: what the area shows then is its answer.
            const DayInZone key{c.shown, std::string("UTC")};
            ASSERT_TRUE(test::spinUntil([&] {
                return container.read(notGenTasksProvider(key)).hasValue() &&
                       container.read(pTasksIsEmptyProvider(key)).hasValue();
            }, 10s));
            test::spinUntil([&] { return header.area() == c.expected; }, 2s);
            EXPECT_EQ(header.area(), c.expected);
        }
        EventLoop::instance().runUntilIdle();
    }
}

// Catches the link that started a pass leaving the window without a focus when the area shows
// its spinner and then its note (the root would give the focus to the page's first control, the
// drawer button): the control that took the link's place holds it and says what became of it.
TEST(ItemListHeaderScreenTest, WhatReplacesTheLinkTakesItsFocus) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "these tests need a display";
    Gtk::Main::init_gtkmm_internals();
    test::FakeClockScope clock{WallTime(Duration(DateTime::utc(2028, 2, 29, 7, 0).microsecondsSinceEpoch()))};
    HeaderProfile profile("item-list-header-focus");
    {
        // No inference service: the pass ends at once without tasks, and the note stands there.
        ProviderContainer container = profile.container();
        Gtk::Window window;
        ItemListHeader header(container, WhichItem::task);
        window.add(header.widget());
        header.update("Tasks", CivilDate{2028, 2, 29});
        window.show_all();
        ASSERT_TRUE(test::spinUntil([&] { return header.area() == ItemListHeaderArea::generateLink; }, 10s));
        GtkWidget* link = test::findButton(GTK_WIDGET(window.gobj()), "Generate today's tasks from plans");
        ASSERT_NE(link, nullptr);
        gtk_widget_grab_focus(link);
        ASSERT_EQ(gtk_window_get_focus(window.gobj()), link);
        gtk_button_clicked(GTK_BUTTON(link));
        ASSERT_TRUE(test::spinUntil([&] { return header.area() == ItemListHeaderArea::noTasksGenerated; }, 10s))
            << static_cast<int>(header.area());
        EventLoop::instance().runUntilIdle();
        GtkWidget* focus = gtk_window_get_focus(window.gobj());
        ASSERT_NE(focus, nullptr) << "the window was left without a focus";
        EXPECT_EQ(test::accessibleNameOf(focus), "No tasks generated");
    }
    EventLoop::instance().runUntilIdle();
}
