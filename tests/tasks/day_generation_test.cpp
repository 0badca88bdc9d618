// Day generation end to end: a real database file, a real inference service on 127.0.0.1 and
// the real inference core. What one pass stores, that a date is generated once, the guards, the
// carrying over of potential tasks, a failure inside the store, and passes that meet.
#include <gtest/gtest.h>

#include <map>

#include "database/p_task_dao.hpp"
#include "database/plan_pack_dao.hpp"
#include "database/table_names.hpp"
#include "database/task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "engine/day_generation.hpp"
#include "engine/task_reminders.hpp"
#include "model/time_of_day.hpp"
#include "platform/logger.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/fake_notification_service.hpp"

using namespace ksv;
using namespace std::chrono_literals;
using test::countOf;
using test::runSpinning;

namespace {

constexpr const char* kGenZone = "Europe/Berlin";
const CivilDate kGenDay{2026, 3, 10};

// 2026-03-10 10:00 in Berlin.
WallTime genMorning() { return WallTime(std::chrono::seconds(1773133200)); }

class DayGenerationTest : public ::testing::Test {
protected:
    DayGenerationTest() {
        test::ensureInferCore();
        settings.timezone = kGenZone;
    }

    // A triggered plan at 07:30 with a reminder, its sub-plan, a plan booking 30 minutes on a
    // progress account, and a plan with a list description at index 2.
    void seedPlans() {
        morning.model = test::everyDayPlanModel("Wake up", "07:30");
        morning.model.style = StyleModel{};
        morning.model.style->reminder = true;
        morning.model.tag = {"home"};
        morning.seq = 100;
        stretch.model.desc = "Stretch";
        stretch.parent = morning.uuid;
        stretch.seq = 200;
        run.model = test::everyDayPlanModel("Run in {{ city }}", "08:00");
        run.model.style = StyleModel{};
        run.model.style->timeTaken = 30min;
        run.model.style->reminder = true;
        run.progress = account;
        run.seq = 300;
        reading.model = test::everyDayPlanModel("");
        reading.model.desc = nlohmann::ordered_json::array({"Chapter 1", "Chapter 2", "Chapter 3"});
        reading.model.index = 2;
        reading.seq = 400;
        auto body = [this](Tx& tx) {
            test::insertProgressAccount(tx, *db, account);
            for (const auto* p : {&morning, &stretch, &run, &reading}) test::insertDayPlan(tx, *db, *p);
        };
        runSpinning(db->transaction(body));
    }

    Task<std::int64_t> pass(CivilDate date, bool force = false) {
        return generateDayTasks(*db, date, service.client(kGenZone), {settings, force, &Logger::instance(), {}});
    }

    std::vector<TaskWrapper> dayList(CivilDate date, bool includeDeleted = false) {
        return runSpinning(db->taskOrderDao().taskWrappersOfDate(date, std::string(kGenZone), includeDeleted));
    }

    // Everything a pass writes, counted, so a test can say "nothing changed".
    std::vector<std::int64_t> footprint() {
        std::vector<std::int64_t> out;
        for (const char* table : {"independent_tasks", "global_orders", "plan_state_in_days", "events_in_day",
                                  "task_progress_logs", "potential_tasks"})
            out.push_back(countOf(*db, std::string("SELECT COUNT(*) FROM ") + table));
        out.push_back(countOf(*db, "SELECT duration_sum FROM task_progress_situations"));
        return out;
    }

    test::FakeClockScope clock{genMorning()};
    test::FakeNotificationScope notifications;
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::freshDir("daygen") / "kestrova.db");
    test::FakeInferService service;
    SettingsModel settings;
    Uuid account = Uuid::generate();
    test::DayPlanRow morning, stretch, run, reading;
};

}  // namespace

// One pass stores the whole day: the tasks in order with their order rows and parent link, the
// states, the day mark, the booking, the rotated description and the reminders; a second pass
// for the date does nothing and asks nobody.
TEST_F(DayGenerationTest, GeneratesTheDayOnce) {
    // 07:15Z: after the day start and before the 07:30 and 08:00 starts, so both are armed.
    clock.clock().setNow(WallTime(std::chrono::seconds(1773126900)));
    seedPlans();
    EXPECT_EQ(runSpinning(pass(kGenDay)), 4);
    ASSERT_EQ(service.server.requests().size(), 1u);

    const auto day = dayList(kGenDay);
    ASSERT_EQ(day.size(), 4u);
    std::vector<std::string> contents;
    for (const auto& w : day) contents.push_back(w.content());
    EXPECT_EQ(contents, (std::vector<std::string>{"Wake up", "Stretch", "Run in Lyon", "Chapter 2"}));
    const TaskModel& wake = day[0].asTask()->task;
    EXPECT_EQ(wake.startTime->hour(), 7);
    EXPECT_EQ(wake.startTime->minute(), 30);
    EXPECT_EQ(day[1].asTask()->task.parentId(), wake.uuid) << "the sub-plan's task hangs under its parent's task";
    EXPECT_EQ(day[1].asTask()->task.tag, std::vector<std::string>{"home"});
    for (std::size_t i = 1; i < day.size(); ++i) EXPECT_LT(day[i - 1].seq(), day[i].seq());

    EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM global_orders WHERE entity_type = 'task'"), 4);
    EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM plan_state_in_days WHERE date = '2026-03-10'"), 4);
    EXPECT_EQ(countOf(*db, "SELECT plan_is_updated FROM events_in_day WHERE date = '2026-03-10'"), 1);
    EXPECT_EQ(countOf(*db, "SELECT duration_sum FROM task_progress_situations"), 30 * 60 * 1000);
    EXPECT_EQ(countOf(*db, "SELECT times_sum FROM task_progress_situations"), 1);
    EXPECT_EQ(countOf(*db, "SELECT duration + times FROM task_progress_situations"), 0) << "planned books sums only";
    EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM task_progress_logs WHERE reason = 'planned'"), 1);
    EXPECT_NE(countOf(*db, "SELECT COUNT(*) FROM plan_infos WHERE json LIKE '%\"index\":3%'"), 0)
        << "the list description moves on";

    // Reminders: the 07:30 and 08:00 tasks, the sub-task none. The plans have no zone of their
    // own, so their tasks float and remind on the machine's clock (UTC in tests).
    auto& asked = notifications.service().scheduled;
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].at, WallTime(std::chrono::seconds(1773127800)));  // 07:30Z
    EXPECT_EQ(asked[0].key, wake.uuid->toString());
    EXPECT_EQ(runSpinning(db->taskDao().getTask(*wake.uuid))->notificationId,
              std::optional<std::int64_t>(taskReminderId(*wake.uuid)));

    const auto before = footprint();
    EXPECT_EQ(runSpinning(pass(kGenDay)), 0);
    EXPECT_EQ(runSpinning(pass(kGenDay, true)), 0);
    EXPECT_EQ(footprint(), before);
    EXPECT_EQ(service.server.requests().size(), 1u);
}

// A task of the user's own with a time, written for the date before its pass, is placed among
// the generated tasks by its time once they are stored; a day of plan tasks alone keeps the
// order they were generated in (as above).
TEST_F(DayGenerationTest, OwnTimedTaskIsPlacedAmongTheGeneratedOnes) {
    clock.clock().setNow(WallTime(std::chrono::seconds(1773126900)));
    seedPlans();
    TaskCreation own{.content = "Call the bank", .seq = 99999, .timezone = std::string(kGenZone)};
    own.startTime = wallDateTime({kGenDay, 7, 50, 0, 0});
    runSpinning(db->taskDao().insertTask(TaskModel::create(wallDate(kGenDay), own)));
    EXPECT_EQ(runSpinning(pass(kGenDay)), 4);
    std::vector<std::string> contents;
    for (const auto& w : dayList(kGenDay)) contents.push_back(w.content());
    EXPECT_EQ(contents, (std::vector<std::string>{"Wake up", "Stretch", "Call the bank", "Run in Lyon", "Chapter 2"}));
}

// The guards of an unforced pass, as a table: before the day start, with generation switched
// off, and with the last download of an active sync before today; a forced pass skips them.
TEST_F(DayGenerationTest, UnforcedGuards) {
    seedPlans();
    struct Case {
        const char* name;
        std::function<void(SettingsModel&)> change;
    };
    const std::vector<Case> cases = {
        {"exactly at the day start", [](SettingsModel& s) { s.dayStartTime = timeOfDay(10, 0); }},
        {"before the day start", [](SettingsModel& s) { s.dayStartTime = timeOfDay(10, 0, 0, 0, 1); }},
        {"generation off", [](SettingsModel& s) { s.autoGenerateTasks = false; }},
    };
    for (const auto& c : cases) {
        SettingsModel changed = settings;
        c.change(changed);
        EXPECT_EQ(runSpinning(generateDayTasks(*db, kGenDay, service.client(kGenZone), {changed, false, nullptr, {}})), 0)
            << c.name;
    }
    SettingsModel atStart = settings;
    atStart.dayStartTime = timeOfDay(10, 0);
    atStart.autoGenerateTasks = false;
    EXPECT_EQ(service.server.requests().size(), 0u);
    EXPECT_EQ(footprint(), (std::vector<std::int64_t>{0, 0, 0, 0, 0, 0, 0}));

    EXPECT_GT(runSpinning(generateDayTasks(*db, kGenDay, service.client(kGenZone), {atStart, true, nullptr, {}})), 0);
}

// The new-day check: a download yesterday stops an unforced pass while sync is active, not once
// sync is closed.
TEST_F(DayGenerationTest, NewDayCheckFollowsTheLastDownload) {
    seedPlans();
    auto body = [this](Tx& tx) {
        tx.execute("INSERT INTO devices (identity, name, app_id, created_at, last_download_at) "
                   "VALUES ('me', 'me', 'this-device', 0, ?)",
                   table_names::params({std::int64_t{1773046800000}}));  // 2026-03-09 10:00 Berlin
    };
    runSpinning(db->run(body));
    EXPECT_EQ(runSpinning(generateDayTasks(*db, kGenDay, service.client(kGenZone),
                                           {settings, false, nullptr, [] { return true; }})),
              0);
    EXPECT_EQ(service.server.requests().size(), 0u);
    EXPECT_EQ(runSpinning(generateDayTasks(*db, kGenDay, service.client(kGenZone),
                                           {settings, false, nullptr, [] { return false; }})),
              4);
}

// Potential tasks of a future date are replaced as a whole, and when the date is generated the
// edited one keeps the user's text and time and the abandoned one is stored deleted with its
// booking taken back.
TEST_F(DayGenerationTest, PotentialTasksCarryOver) {
    seedPlans();
    const CivilDate tomorrow = kGenDay.nextDay();
    const auto client = service.client(kGenZone);
    EXPECT_EQ(runSpinning(generateDayPTasks(*db, client, settings, nullptr, tomorrow)), 4);
    EXPECT_EQ(runSpinning(generateDayPTasks(*db, client, settings, nullptr, tomorrow)), 4);
    auto pTasks = runSpinning(db->pTaskDao().pTasksOfDate(tomorrow, std::string(kGenZone)));
    ASSERT_EQ(pTasks.size(), 4u) << "a second pass replaces, never adds";
    const auto wake = std::find_if(pTasks.begin(), pTasks.end(), [&](const PTask& p) { return p.planPk == morning.uuid; });
    const auto sub = std::find_if(pTasks.begin(), pTasks.end(), [&](const PTask& p) { return p.planPk == stretch.uuid; });
    ASSERT_TRUE(wake != pTasks.end() && sub != pTasks.end());
    EXPECT_EQ(sub->parentId(), wake->uuid);

    PTask edited = *wake;
    edited.content = "Wake up later";
    edited.startTime = wallDateTime({{2026, 3, 11}, 9, 15, 0, 0});
    edited.changed = true;
    runSpinning(db->pTaskDao().updatePTask(edited));
    const auto booked = std::find_if(pTasks.begin(), pTasks.end(), [&](const PTask& p) { return p.planPk == run.uuid; });
    runSpinning(db->pTaskDao().markAbandoned(*booked->uuid));

    EXPECT_EQ(runSpinning(pass(tomorrow, true)), 4);
    EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM potential_tasks"), 0);
    EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM global_orders WHERE entity_type = 'pTask'"), 0);
    const auto all = dayList(tomorrow, true);
    ASSERT_EQ(all.size(), 4u);
    bool sawEdited = false, sawAbandoned = false;
    for (const auto& w : all) {
        const TaskModel& t = w.asTask()->task;
        if (t.planPk == morning.uuid) {
            sawEdited = true;
            EXPECT_EQ(t.content, "Wake up later");
            EXPECT_EQ(t.startTime->hour(), 9);
        }
        if (t.planPk == run.uuid) {
            sawAbandoned = true;
            EXPECT_TRUE(t.deleted);
        }
    }
    EXPECT_TRUE(sawEdited && sawAbandoned);
    EXPECT_EQ(countOf(*db, "SELECT duration_sum + times_sum + duration + times FROM task_progress_situations"), 0)
        << "the booking and its revert cancel out";
    EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM task_progress_logs WHERE reason = 'taskDeleted'"), 1);
    for (const auto& r : notifications.service().scheduled) EXPECT_NE(r.title, "Run in Lyon");
}

// A failure inside the store (the day mark, or a booking) leaves the file as it was and the date
// open; the next pass stores the day once.
TEST_F(DayGenerationTest, FailureInTheStoreLeavesNothing) {
    seedPlans();
    for (const char* trigger :
         {"CREATE TRIGGER fail_mark BEFORE UPDATE ON events_in_day BEGIN SELECT RAISE(ABORT, 'mark refused'); END",
          "CREATE TRIGGER fail_log BEFORE INSERT ON task_progress_logs BEGIN SELECT RAISE(ABORT, 'log refused'); END"}) {
        auto add = [trigger](Tx& tx) { tx.execute(trigger); };
        runSpinning(db->run(add));
        const auto before = footprint();
        EXPECT_THROW(runSpinning(pass(kGenDay)), std::exception) << trigger;
        EXPECT_EQ(footprint(), before) << trigger;
        auto drop = [](Tx& tx) {
            tx.execute("DROP TRIGGER IF EXISTS fail_mark");
            tx.execute("DROP TRIGGER IF EXISTS fail_log");
        };
        runSpinning(db->run(drop));
    }
    EXPECT_EQ(runSpinning(pass(kGenDay)), 4);
    EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM independent_tasks"), 4);
    EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM global_orders"), 4);
    EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM task_progress_logs"), 1);
}

// A pass that meets a running one: unforced returns 0 at once, forced waits and then runs.
TEST_F(DayGenerationTest, PassesThatMeet) {
    seedPlans();
    service.hold = true;
    std::optional<Result<std::int64_t>> first, forced;
    Job a = start(pass(kGenDay), [&](Result<std::int64_t> r) { first.emplace(std::move(r)); });
    ASSERT_TRUE(test::spinUntil([&] { return service.held != nullptr; }));
    EXPECT_EQ(runSpinning(pass(kGenDay.nextDay())), 0);
    Job b = start(pass(kGenDay.nextDay(), true), [&](Result<std::int64_t> r) { forced.emplace(std::move(r)); });
    test::spinUntil([] { return false; }, 200ms);
    EXPECT_FALSE(forced.has_value());
    EXPECT_EQ(service.server.requests().size(), 1u) << "the forced pass waits before asking";
    service.hold = false;
    service.release();
    ASSERT_TRUE(test::spinUntil([&] { return first && forced; }));
    EXPECT_EQ(first->take(), 4);
    EXPECT_EQ(forced->take(), 4);
    EXPECT_EQ(service.server.requests().size(), 2u);
}

// Damaged answers stay local: a diff that does not read leaves the plan's definition and its
// task, and a booking on a removed account is skipped; the day is still stored and marked.
TEST_F(DayGenerationTest, DamagedPiecesDoNotFailTheDay) {
    test::DayPlanRow broken;
    broken.model = test::everyDayPlanModel("Broken diff");
    broken.model.tag = {"broken-diff"};
    test::DayPlanRow orphan;
    orphan.model = test::everyDayPlanModel("No account");
    orphan.progress = Uuid::generate();
    auto body = [&](Tx& tx) {
        test::insertDayPlan(tx, *db, broken);
        test::insertDayPlan(tx, *db, orphan);
    };
    runSpinning(db->transaction(body));
    const std::string definition = broken.model.toJsonText();
    EXPECT_EQ(runSpinning(pass(kGenDay)), 2);
    EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM plan_infos WHERE json = '" + definition + "'"), 1);
    EXPECT_EQ(countOf(*db, "SELECT plan_is_updated FROM events_in_day"), 1);
    EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM task_progress_logs"), 0);
    EXPECT_EQ(dayList(kGenDay).size(), 2u);
}

// Package plans take part: a template renders with the category's values and the plan's own
// definition laid over it, merged by key with the category's other plans; a plan whose path
// names no template (or no number), and a template whose id is no number, are logged and left
// out while the rest of the day generates.
TEST_F(DayGenerationTest, PackagePlansGenerateAndDamagedOnesAreLeftOut) {
    test::DayPackRows pack;
    pack.variables = nlohmann::json::array({{{"var_name", "place"}, {"type", "string"}}});
    pack.templates = nlohmann::json::array({test::dayTemplateOf(test::everyDayPlanModel("Walk in {{ place }}", "09:00"), 1),
                                            test::dayTemplateOf(test::everyDayPlanModel("Yoga"), 2),
                                            test::dayTemplateOf(test::everyDayPlanModel("Never"), "three")});
    pack.values = {{"place", "the park"}};
    test::DayPlanRow walk{.seq = 10, .category = pack.category, .packPlanPath = "1.0.0#1"};
    test::DayPlanRow own{.model = test::everyDayPlanModel("Own plan"), .seq = 20, .category = pack.category};
    test::DayPlanRow unnamed{.seq = 30, .category = pack.category, .packPlanPath = "1.0.0#x"};
    test::DayPlanRow missing{.seq = 40, .category = pack.category, .packPlanPath = "1.0.0#7"};
    test::DayPlanRow yoga{.seq = 50, .category = pack.category, .packPlanPath = "1.0.0#2"};
    yoga.model.desc = "Yoga at home";
    auto body = [&](Tx& tx) {
        test::insertDayPack(tx, *db, pack);
        for (const auto* p : {&walk, &own, &unnamed, &missing, &yoga}) test::insertDayPlan(tx, *db, *p);
    };
    runSpinning(db->transaction(body));
    Logger::instance().clearRecent();

    EXPECT_EQ(runSpinning(pass(kGenDay)), 3);
    const auto day = dayList(kGenDay);
    std::vector<std::string> contents;
    for (const auto& w : day) contents.push_back(w.content());
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"Own plan", "Walk in the park", "Yoga at home"}));
    const auto walked = std::find_if(day.begin(), day.end(), [&](const TaskWrapper& w) {
        return w.asTask()->task.planPk == walk.uuid;
    });
    ASSERT_TRUE(walked != day.end());
    ASSERT_TRUE(walked->asTask()->task.startTime) << "the rendered time reaches the task";
    EXPECT_EQ(walked->asTask()->task.startTime->hour(), 9);
    EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM plan_state_in_days WHERE date = '2026-03-10'"), 3);
    EXPECT_EQ(countOf(*db, "SELECT plan_is_updated FROM events_in_day WHERE date = '2026-03-10'"), 1);

    std::vector<std::string> warnings;
    for (const auto& e : Logger::instance().recent())
        if (e.level == LogLevel::warning) warnings.push_back(e.message);
    auto logged = [&](const std::string& part) {
        return std::any_of(warnings.begin(), warnings.end(),
                           [&](const std::string& m) { return m.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(logged(unnamed.uuid.toString())) << "a path without a template number is logged";
    EXPECT_TRUE(logged(missing.uuid.toString())) << "a path naming no template is logged";
    EXPECT_TRUE(logged("plans[2]")) << "a template whose id is no number is logged";
}

// A package plan shows the description its template gives, so the day mark must turn that one
// over: a clipping category at an index moves to its next clipping, and a list goes round
// (without an index as if it stood at its first entry), day after day, while the package itself
// stays as it is.
TEST_F(DayGenerationTest, PackagePlansFromTheirTemplateDescriptionMoveOnEachDay) {
    const Uuid clips = Uuid::generate();
    PlanModel clipped = test::everyDayPlanModel("");
    clipped.desc = nlohmann::ordered_json{{"source", "clipping"}, {"name", "Quotes"}, {"id", clips.toString()}};
    clipped.index = 1;
    PlanModel listed = test::everyDayPlanModel("");
    listed.desc = nlohmann::ordered_json::array({"Page A", "Page B", "Page C"});
    test::DayPackRows pack;
    pack.templates = nlohmann::json::array({test::dayTemplateOf(clipped, 1), test::dayTemplateOf(listed, 2)});
    test::DayPlanRow quote{.seq = 10, .category = pack.category, .packPlanPath = "1.0.0#1"};
    test::DayPlanRow page{.seq = 20, .category = pack.category, .packPlanPath = "1.0.0#2"};
    auto body = [&](Tx& tx) {
        test::insertDayPack(tx, *db, pack);
        for (const auto* p : {&quote, &page}) test::insertDayPlan(tx, *db, *p);
        auto category = ClippingCategoriesCompanion::insert({.uuid = clips, .name = "Quotes", .rules = "[]"});
        db->clippingCategories().insert(tx, category);
        std::int64_t seq = 0;
        for (const char* text : {"First quote", "Second quote"}) {
            auto clip = ClippingItemsCompanion::insert({.uuid = Uuid::generate(), .content = text});
            clip.categoryId = std::optional<Uuid>(clips);
            clip.seq = ++seq;
            db->clippingItems().insert(tx, clip);
        }
    };
    runSpinning(db->transaction(body));

    struct Day {
        CivilDate date;
        const char* quote;
        const char* page;
    } const days[] = {
        {kGenDay, "First quote", "Page A"},
        {kGenDay.nextDay(), "Second quote", "Page B"},
        {kGenDay.plusDays(2), "First quote", "Page C"},
        {kGenDay.plusDays(3), "Second quote", "Page A"},
    };
    for (const Day& d : days) {
        SCOPED_TRACE(formatDate(d.date));
        EXPECT_EQ(runSpinning(pass(d.date, true)), 2);
        std::map<Uuid, std::string> byPlan;
        for (const auto& w : dayList(d.date)) byPlan[*w.asTask()->task.planPk] = w.content();
        EXPECT_EQ(byPlan[quote.uuid], d.quote);
        EXPECT_EQ(byPlan[page.uuid], d.page);
    }
    EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM clipping_items WHERE deleted = 0"), 2) << "an index uses, never consumes";
    auto stored = [&](Tx& tx) { return db->planPackDao().getPlanPackByUuid(tx, pack.pack); };
    const auto after = runSpinning(db->run(stored));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->model.plans.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(after->model.plans[1].map.dump()), pack.templates[1]) << "the package's list stays whole";
}
