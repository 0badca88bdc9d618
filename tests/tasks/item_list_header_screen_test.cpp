// The header row's generation area against the clock: in the hours before the day start My Day
// still shows the day before, and that day is the one whose tasks are due to be generated; the
// calendar date after it is a later day until the day start has passed.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm.h>

#include "app/app_providers.hpp"
#include "app/logical_day.hpp"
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
        const std::filesystem::path dir = test::freshDir("item-list-header");
        auto store = std::make_shared<PreferenceStore>(dir / "prefs.json");
        std::unique_ptr<AppDatabase> db = AppDatabase::forPath(dir / "k.db");
        SettingsModel s;
        s.timezone = "UTC";
        s.autoGenerateTasks = false;
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(SettingsRepository(store).save(s)));
        {
            ProviderContainer container({sharedPreferencesProvider.overrideWithValue(store),
                                         settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
                                         loggerProvider.overrideWithValue(&Logger::instance()),
                                         planInferProvider.overrideWithValue(nullptr),
                                         databaseProvider.overrideWithValue(db.get())});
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
