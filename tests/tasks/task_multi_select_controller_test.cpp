// The multi-select page's actions without a display: each asks its question with the counted
// text, writes only when confirmed, clears the ticks and tells the page to stay or close; the
// date picker opens on the shown day or today; "No Date" does nothing on the undated list; a
// failed write is reported with its message and leaves the rows and the ticks as they were;
// select-all works on the shown day without the list filter.
#include <gtest/gtest.h>

#include "app/app_providers.hpp"
#include "app/filter_providers.hpp"
#include "app/settings_repository.hpp"
#include "database/app_database.hpp"
#include "database/task_dao.hpp"
#include "model/task_date_time.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "support/fake_notification_service.hpp"
#include "support/test_env.hpp"
#include "tasks/task_multi_select_controller.hpp"
#include "tasks/task_providers.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

// 12:00 UTC on 10 June 2026, after the day start: the logical and the calendar today agree.
constexpr CivilDate kMultiSelectToday{2026, 6, 10};

struct ScriptedPrompts final : TaskSelectionPrompts {
    bool answer = false;
    std::optional<CivilDate> pick;
    std::vector<std::string> asked;
    std::optional<DatePickRequest> request;

    Task<bool> confirm(std::string title, std::string message, std::string confirmLabel) override {
        asked.push_back(title + " | " + message + " | " + confirmLabel);
        co_return answer;
    }
    Task<std::optional<CivilDate>> pickDate(DatePickRequest r) override {
        request = r;
        co_return pick;
    }
};

class TaskMultiSelectControllerTest : public ::testing::Test {
protected:
    TaskMultiSelectControllerTest() {
        SettingsModel s;
        s.timezone = "UTC";
        s.autoGenerateTasks = false;
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(SettingsRepository(store).save(s)));
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            sharedPreferencesProvider.overrideWithValue(store),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
            loggerProvider.overrideWithValue(&Logger::instance()), planInferProvider.overrideWithValue(nullptr),
            databaseProvider.overrideWithValue(db.get())});
        // What the page keeps alive while it is shown.
        subs.push_back(container->listen(selectedTasksProvider, [](const auto&, const auto&) {}));
        subs.push_back(container->listen(isAllSelectedProvider, [](const auto&, const auto&) {}));
        subs.push_back(container->listen(tasksProvider(true), [](const auto&, const auto&) {}));
        container->notifier(selectedDateProvider).setDate(kMultiSelectToday);
        controller = std::make_unique<TaskMultiSelectController>(*container, *db);
    }

    Uuid add(const std::string& content, std::optional<CivilDate> day = kMultiSelectToday,
             std::optional<Uuid> parent = std::nullopt) {
        TaskCreation c;
        c.content = content;
        c.parentId = parent;
        std::optional<DateTime> date;
        if (day) date = wallDate(*day);
        return runUntilComplete(db->taskDao().insertTask(TaskModel::create(date, std::move(c))));
    }
    TaskModel stored(const Uuid& u) { return *runUntilComplete(db->taskDao().getTask(u)); }
    std::optional<CivilDate> storedDay(const Uuid& u) {
        const TaskModel t = stored(u);
        if (!t.date) return std::nullopt;
        return t.date->civil().date;
    }
    void tick(const std::vector<Uuid>& uuids) {
        auto& selection = container->notifier(selectedTasksProvider);
        selection.clear();
        for (const Uuid& u : uuids) selection.UuidSelectionNotifier::toggle(u);
    }
    UuidSet ticked() { return container->read(selectedTasksProvider); }
    bool listShows(std::size_t n) {
        return test::spinUntil([&] {
            const auto value = container->read(tasksProvider(true));
            const auto* list = value.valueOrNull();
            return list && list->size() == n;
        });
    }
    void exec(const std::string& sql) {
        auto body = [sql](Tx& tx) { tx.execute(sql); };
        runUntilComplete(db->run(body));
    }

    test::FakeClockScope clock{WallTime(Duration(DateTime::utc(2026, 6, 10, 12).microsecondsSinceEpoch()))};
    test::FakeNotificationScope notifications;
    std::filesystem::path dir = test::freshDir("multi-select");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(dir / "kestrova.db");
    std::shared_ptr<PreferenceStore> store = std::make_shared<PreferenceStore>(dir / "prefs.json");
    std::unique_ptr<ProviderContainer> container;
    std::vector<ProviderSubscription> subs;
    std::unique_ptr<TaskMultiSelectController> controller;
};

}  // namespace

// Each action on two ticked tasks (one with a sub-task) beside an unticked one: what it asks,
// what it writes when answered, and what the page does next. A "no" writes nothing and keeps the
// ticks.
TEST_F(TaskMultiSelectControllerTest, ActionsAskWriteAndTellThePage) {
    enum class Effect { none, undated, moved, deleted };
    struct Case {
        const char* what;
        std::string_view key;
        bool yes;
        std::optional<CivilDate> pick;
        std::string asked;
        TaskSelectionOutcome outcome;
        Effect effect;
    };
    const std::string noDate = "No Date | Are you sure you want to set 2 tasks to no date? | Confirm";
    const std::string del = "Delete Task | Are you sure you want to delete 2 tasks? | Delete";
    const CivilDate later{2026, 6, 13};
    const Case cases[] = {
        {"no date, confirmed", kNoDateSelectionAction, true, {}, noDate, TaskSelectionOutcome::stay, Effect::undated},
        {"no date, cancelled", kNoDateSelectionAction, false, {}, noDate, TaskSelectionOutcome::nothing, Effect::none},
        {"specify date, picked", kSpecifyDateSelectionAction, false, later, "", TaskSelectionOutcome::stay, Effect::moved},
        {"specify date, cancelled", kSpecifyDateSelectionAction, false, {}, "", TaskSelectionOutcome::nothing,
         Effect::none},
        {"delete, confirmed", kDeleteSelectionAction, true, {}, del, TaskSelectionOutcome::close, Effect::deleted},
        {"delete, cancelled", kDeleteSelectionAction, false, {}, del, TaskSelectionOutcome::nothing, Effect::none},
    };
    std::size_t listed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Uuid a = add(std::string("first ") + c.what);
        const Uuid b = add(std::string("second ") + c.what);
        const Uuid sub = add("sub", kMultiSelectToday, b);
        const Uuid other = add(std::string("unticked ") + c.what);
        listed += 3;
        ASSERT_TRUE(listShows(listed));
        tick({a, b});
        ScriptedPrompts prompts;
        prompts.answer = c.yes;
        prompts.pick = c.pick;

        const TaskSelectionResult r = runUntilComplete(controller->run(std::string(c.key), prompts));
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_TRUE(r.error.empty()) << r.error;
        EXPECT_EQ(prompts.asked, c.asked.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.asked});
        EXPECT_EQ(ticked().empty(), c.effect != Effect::none);
        for (const Uuid& u : {a, b, sub}) {
            switch (c.effect) {
                case Effect::none:
                    EXPECT_EQ(storedDay(u), kMultiSelectToday);
                    EXPECT_FALSE(stored(u).deleted);
                    break;
                case Effect::undated: EXPECT_EQ(storedDay(u), std::nullopt); break;
                case Effect::moved: EXPECT_EQ(storedDay(u), later); break;
                case Effect::deleted: EXPECT_TRUE(stored(u).deleted); break;
            }
        }
        EXPECT_EQ(storedDay(other), kMultiSelectToday);
        EXPECT_FALSE(stored(other).deleted);
        if (c.effect != Effect::none) listed -= 2;
    }
}

// The picker opens on the shown day within 2020-01-01 .. 2050-01-01, on today while the list
// shows the tasks without date, and on the nearest bound for a shown day outside them; "No Date"
// is not run on the undated list (it has nothing to take away).
TEST_F(TaskMultiSelectControllerTest, PickerStartsOnTheShownDayOrTodayAndNoDateNeedsADatedList) {
    struct Case {
        const char* what;
        bool undated;
        CivilDate shown;
        CivilDate initial;
    };
    const Case cases[] = {
        {"dated list", false, {2026, 7, 1}, {2026, 7, 1}},
        {"undated list", true, {2026, 7, 1}, kMultiSelectToday},
        {"before the first pickable day", false, {2019, 12, 31}, {2020, 1, 1}},
    };
    const Uuid task = add("anything", std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        container->notifier(dateIsUnspecifiedProvider).set(c.undated);
        container->notifier(selectedDateProvider).setDate(c.shown);
        tick({task});
        ScriptedPrompts prompts;
        EXPECT_EQ(runUntilComplete(controller->run(std::string(kSpecifyDateSelectionAction), prompts)).outcome,
                  TaskSelectionOutcome::nothing);
        ASSERT_TRUE(prompts.request);
        EXPECT_EQ(prompts.request->initial, c.initial);
        EXPECT_EQ(prompts.request->first, (CivilDate{2020, 1, 1}));
        EXPECT_EQ(prompts.request->last, (CivilDate{2050, 1, 1}));
        EXPECT_EQ(controller->barInputs().listShowsUndated, c.undated);
    }

    container->notifier(dateIsUnspecifiedProvider).set(true);
    ScriptedPrompts prompts;
    prompts.answer = true;
    EXPECT_EQ(runUntilComplete(controller->run(std::string(kNoDateSelectionAction), prompts)).outcome,
              TaskSelectionOutcome::nothing);
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(ticked(), (UuidSet{task}));
}

// A write that the database refuses: the page gets the message to show, the rows are as they
// were and the ticks stay, so the user can try again.
TEST_F(TaskMultiSelectControllerTest, FailedWriteIsReportedAndKeepsRowsAndTicks) {
    const Uuid a = add("first");
    const Uuid b = add("second");
    ASSERT_TRUE(listShows(2));
    exec("CREATE TRIGGER refuse_multi_select BEFORE UPDATE ON independent_tasks BEGIN SELECT RAISE(ABORT, 'refused'); END");
    for (std::string_view key : {kNoDateSelectionAction, kSpecifyDateSelectionAction, kDeleteSelectionAction}) {
        SCOPED_TRACE(key);
        tick({a, b});
        ScriptedPrompts prompts;
        prompts.answer = true;
        prompts.pick = CivilDate{2026, 6, 20};
        const TaskSelectionResult r = runUntilComplete(controller->run(std::string(key), prompts));
        EXPECT_EQ(r.outcome, TaskSelectionOutcome::failed);
        EXPECT_NE(r.error.find("refused"), std::string::npos) << r.error;
        EXPECT_EQ(ticked(), (UuidSet{a, b}));
        for (const Uuid& u : {a, b}) {
            EXPECT_EQ(storedDay(u), kMultiSelectToday);
            EXPECT_FALSE(stored(u).deleted);
        }
    }
}

// Select-all ticks every entry of the shown day although a keyword filter hides some of them on
// My Day, and a second press clears; the bar's inputs follow.
TEST_F(TaskMultiSelectControllerTest, SelectAllTicksTheShownDayWithoutTheFilter) {
    const Uuid milk = add("Buy milk");
    const Uuid dog = add("Walk the dog");
    add("Next week", CivilDate{2026, 6, 17});
    SearchModel filter;
    filter.keyword = "milk";
    container->notifier(filterProvider).setFilter(filter);
    ASSERT_TRUE(listShows(2));

    EXPECT_EQ(controller->barInputs().selectedCount, 0u);
    controller->selectAll();
    EXPECT_EQ(ticked(), (UuidSet{milk, dog}));
    ASSERT_TRUE(test::spinUntil([&] { return controller->barInputs().allSelected; }));
    EXPECT_EQ(controller->barInputs().selectedCount, 2u);
    controller->selectAll();
    EXPECT_TRUE(ticked().empty());
    EXPECT_FALSE(controller->barInputs().allSelected);
}
