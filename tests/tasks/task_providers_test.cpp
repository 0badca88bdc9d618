// The day screens' providers: the retry policy of the shown day's list, the multi-select toggles,
// and the lists moving on with writes, a filter, and the day start passing while they are open.
#include <gtest/gtest.h>

#include "app/app_providers.hpp"
#include "app/filter_providers.hpp"
#include "app/logical_day.hpp"
#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "model/task_date_time.hpp"
#include "platform/http_error.hpp"
#include "platform/run.hpp"
#include "support/day_values.hpp"
#include "support/test_env.hpp"
#include "tasks/task_providers.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

// Wraps the failure without throwing it, because the retry policy takes its error as an
// exception_ptr. Tests vary only the kind; the host is fixed.
std::exception_ptr httpFailure(HttpError::Kind kind) {
    return std::make_exception_ptr(HttpError::failure(kind, "127.0.0.1"));
}

// Each test gets its own clock, directory, database, preference store and container. The container
// is declared last because its overrides read `store` and `db`: members are built in declaration
// order and destroyed in reverse, so the raw database pointer it is given stays valid for the
// container's whole life.
class TaskProvidersTest : public ::testing::Test {
protected:
    TaskProvidersTest()
        : container({sharedPreferencesProvider.overrideWithValue(store),
                     settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
                     loggerProvider.overrideWithValue(&Logger::instance()),
                     planInferProvider.overrideWithValue(nullptr), databaseProvider.overrideWithValue(db.get())}) {}

    // Blocks until the insert has finished, so a caller can start waiting for the lists at once.
    // The day is stored through `wallDate`, independent of the fake clock's current day.
    void insertTask(CivilDate day, const std::string& content) {
        TaskCreation c;
        c.content = content;
        runUntilComplete(db->taskDao().insertTask(TaskModel::create(wallDate(day), std::move(c))));
    }
    static std::vector<std::string> contents(const AsyncValue<std::vector<TaskWrapper>>& v) {
        std::vector<std::string> out;
        // A value without a list gives the same empty result as a loaded empty day, so a test that
        // must tell them apart checks `valueOrNull` itself.
        if (const auto* list = v.valueOrNull())
            for (const TaskWrapper& w : *list) out.push_back(w.content());
        return out;
    }

    // 05:00 UTC on 10 June: before the day start, the logical today is 9 June.
    test::FakeClockScope clock{WallTime(Duration(DateTime::utc(2026, 6, 10, 5).microsecondsSinceEpoch()))};
    std::filesystem::path dir = test::freshDir("taskproviders");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(dir / "kestrova.db");
    // One store backs both the preferences override and the settings repository, so the two share
    // their state.
    std::shared_ptr<PreferenceStore> store = std::make_shared<PreferenceStore>(dir / "prefs.json");
    ProviderContainer container;
};

}  // namespace

TEST(TasksRetryDelayTest, RetriesHttpFailuresThreeTimesWithGrowingDelays) {
    struct Case {
        int retry;
        std::exception_ptr error;
        std::optional<Duration> delay;
    };
    // The retry number counts from zero and the delay doubles: 600 ms, 1200 ms, 2400 ms. Retry 3
    // gets no delay even for an HTTP failure, while other errors and a null pointer get none from
    // the start.
    const Case cases[] = {
        {0, httpFailure(HttpError::Kind::connection), Duration(600ms)},
        {1, httpFailure(HttpError::Kind::receiveTimeout), Duration(1200ms)},
        {2, httpFailure(HttpError::Kind::connection), Duration(2400ms)},
        {3, httpFailure(HttpError::Kind::connection), std::nullopt},
        {0, std::make_exception_ptr(std::runtime_error("database is locked")), std::nullopt},
        {0, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.retry);
        EXPECT_EQ(tasksRetryDelay(c.retry, c.error), c.delay);
    }
    // The family hands the policy to every member.
    ASSERT_TRUE(tasksProvider(true).retry());
    // Asking the other family member for retry 1 must give the second step of the same table, 1200
    // ms.
    EXPECT_EQ(tasksProvider(false).retry()(1, httpFailure(HttpError::Kind::connection)), Duration(1200ms));
}

// toggleAll clears a list selected exactly and otherwise selects all of it; toggle flips one; the
// "all selected" flag is false for an empty day even with nothing selected.
TEST_F(TaskProvidersTest, SelectionToggles) {
    struct Case {
        const char* what;
        std::vector<int> selected;
        std::vector<int> listed;
        std::vector<int> after;
    };
    // In the "same count" row, {4, 5} against {1, 2} must end as {1, 2}: selecting all replaces
    // the old selection instead of adding to it, and equal counts alone must not clear it.
    const Case cases[] = {
        {"three of three", {1, 2, 3}, {1, 2, 3}, {}},
        {"two of three", {1, 3}, {1, 2, 3}, {1, 2, 3}},
        {"none of three", {}, {1, 2, 3}, {1, 2, 3}},
        {"same count, other entries", {4, 5}, {1, 2}, {1, 2}},
        {"empty list", {}, {}, {}},
    };
    auto sub = container.listen(selectedTasksProvider, [](const auto&, const auto&) {});
    auto& selection = container.notifier(selectedTasksProvider);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The notifier is shared by all rows. Without this, the {1, 2, 3} left by "two of three"
        // would still be selected in "none of three", and toggleAll would clear it.
        selection.clear();
        for (int n : c.selected) selection.UuidSelectionNotifier::toggle(test::uuidOf(n));
        std::vector<Uuid> listed;
        for (int n : c.listed) listed.push_back(test::uuidOf(n));
        selection.UuidSelectionNotifier::toggleAll(listed);
        UuidSet expected;
        for (int n : c.after) expected.insert(test::uuidOf(n));
        EXPECT_EQ(container.read(selectedTasksProvider), expected);
    }
    // The last row leaves the selection empty, so the first call adds entry 7 and the second
    // removes it.
    selection.UuidSelectionNotifier::toggle(test::uuidOf(7));
    selection.UuidSelectionNotifier::toggle(test::uuidOf(7));
    EXPECT_TRUE(container.read(selectedTasksProvider).empty());

    auto all = container.listen(isAllSelectedProvider, [](const auto&, const auto&) {});
    // Waits for the day's list to load, so the false below is the answer for a loaded empty day
    // and not for a pending one.
    ASSERT_TRUE(test::spinUntil([&] { return container.read(tasksProvider(true)).valueOrNull() != nullptr; }));
    EXPECT_FALSE(container.read(isAllSelectedProvider));  // empty day, nothing selected
}

// The lists follow writes, the filter, a picked day, and the day start: at 06:00 today's list and
// the shown day move to 10 June by themselves.
TEST_F(TaskProvidersTest, ListsFollowWritesFilterAndTheDayStart) {
    insertTask({2026, 6, 9}, "Water the plants");
    insertTask({2026, 6, 10}, "Call the dentist");
    // Keeps every loaded list in order of arrival; the waits below look at the newest one.
    // `back()` needs at least one entry, hence the wait for a first list before it is used.
    std::vector<std::vector<std::string>> today;
    auto subToday = container.listen(todayTasksProvider, [&](const auto&, const AsyncValue<std::vector<TaskWrapper>>& v) {
        if (v.valueOrNull()) today.push_back(contents(v));
        // Reports an error directly, since otherwise it would show up only as a wait that never
        // succeeds.
        if (v.error()) ADD_FAILURE() << "the list failed";
    }, nullptr, true);
    auto subShown = container.listen(tasksProvider(false), [](const auto&, const auto&) {});
    ASSERT_TRUE(test::spinUntil([&] { return !today.empty(); }));
    EXPECT_EQ(today.back(), std::vector<std::string>{"Water the plants"});
    ASSERT_TRUE(test::spinUntil([&] { return contents(container.read(tasksProvider(false))) == today.back(); }));

    insertTask({2026, 6, 9}, "Buy bread");
    ASSERT_TRUE(test::spinUntil([&] { return today.back().size() == 2; }));

    SearchModel filter;
    filter.keyword = "bread";
    container.notifier(filterProvider).setFilter(filter);
    ASSERT_TRUE(test::spinUntil([&] { return today.back() == std::vector<std::string>{"Buy bread"}; }));
    container.notifier(filterProvider).clear();

    container.notifier(selectedDateProvider).setDate({2026, 6, 10});
    ASSERT_TRUE(test::spinUntil(
        [&] { return contents(container.read(tasksProvider(false))) == std::vector<std::string>{"Call the dentist"}; }));
    // Returns to the logical today before the clock moves. Left on 10 June, the later check of the
    // selected date would pass even if the day start moved nothing.
    container.notifier(selectedDateProvider).setDate({2026, 6, 9});

    clock.clock().advance(1h);  // 06:00
    ASSERT_TRUE(test::spinUntil([&] { return today.back() == std::vector<std::string>{"Call the dentist"}; }));
    EXPECT_EQ(container.read(selectedDateProvider), (CivilDate{2026, 6, 10}));
    ASSERT_TRUE(test::spinUntil(
        [&] { return contents(container.read(tasksProvider(false))) == std::vector<std::string>{"Call the dentist"}; }));
}

// Select-all state by the uuids themselves: as many other uuids, a superset or a subset is not
// "all selected".
TEST(TaskSelectionTest, AllSelectedComparesTheUuids) {
    struct Case {
        const char* what;
        std::vector<int> selected;
        std::vector<int> listed;
        bool all;
    };
    // The rows rule out shortcuts: comparing counts would accept {4, 5, 6}, a one-way containment
    // test would accept either the subset or the superset, and plain set equality would accept the
    // empty list. The first row shows that the listed order does not matter.
    const Case cases[] = {
        {"exactly the list", {1, 2, 3}, {3, 1, 2}, true},
        {"as many other entries", {4, 5, 6}, {1, 2, 3}, false},
        {"a subset", {1, 2}, {1, 2, 3}, false},
        {"more than the list", {1, 2, 3, 4}, {1, 2, 3}, false},
        {"empty list", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UuidSet selected;
        for (int n : c.selected) selected.insert(test::uuidOf(n));
        std::vector<Uuid> listed;
        for (int n : c.listed) listed.push_back(test::uuidOf(n));
        EXPECT_EQ(allSelected(selected, listed), c.all);
    }
}
