// Pasted task text: the grammar with its errors (nothing stored on any error), the day and keys
// of what it stores, imported tasks as new records, their bookings and reminders, and a failed
// insert that leaves no row, booking or reminder behind.
#include <gtest/gtest.h>

#include "database/task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "engine/task_reminders.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/day_values.hpp"
#include "support/fake_notification_service.hpp"
#include "support/test_env.hpp"
#include "support/test_times.hpp"
#include "tasks/task_import.hpp"

using namespace ksv;
using namespace std::chrono_literals;
using test::countOf;
using test::runSpinning;

namespace {

// Every import here is given this day as the shown one. The objects from taskObject carry 2 April
// 2026 instead, so a task on the wrong one of the two days is noticed.
constexpr CivilDate kImportDay{2026, 3, 10};

class TaskImportTest : public ::testing::Test {
protected:
    TaskImportTest() {
        // The member initializers have already run when this body starts, so db is open and
        // account has its value. The row must exist before a task with this progressId is booked
        // on it.
        auto body = [this](Tx& tx) { test::insertProgressAccount(tx, *db, account); };
        runSpinning(db->run(body));
    }
    // Gives nullopt when the text was accepted and the error text otherwise. An exception thrown
    // by the import passes through to the caller, which the failed-insert test relies on.
    std::optional<std::string> import(const std::string& text) {
        return runSpinning(importTasksText(*db, text, kImportDay, std::nullopt));
    }
    // The default and nullopt differ: day() reads the import day, day(std::nullopt) the tasks
    // without a date.
    std::vector<TaskWrapper> day(std::optional<CivilDate> d = kImportDay) {
        return runSpinning(db->taskOrderDao().taskWrappersOfDate(d, std::nullopt, true));
    }
    // Counts the rows of all days, so a task stored on an unexpected day is counted too.
    std::int64_t taskCount() { return countOf(*db, "SELECT count(*) FROM independent_tasks"); }
    // A task object as the export writes it.
    static nlohmann::ordered_json taskObject(const std::string& content) {
        // The key 77, the uuid, the notification id and the sync state are all values that an
        // import must not take over. The key makes this visible below, where stored tasks get 128
        // or 1152.
        TaskModel t = TaskModel::create(wallDate({2026, 4, 2}), {.content = content, .seq = 77});
        t.uuid = Uuid::generate();
        t.notificationId = 4242;
        t.sync = SyncModel{.version = 9, .syncStatus = SyncStatus::applied, .lastModifiedBy = "peer", .enableSync = false};
        return t.toJson();
    }

    test::FakeClockScope clock;  // 2026-01-01: the import day lies ahead
    // Stands before db, so it is in place when the database opens and is still there when the
    // database is destroyed.
    test::FakeNotificationScope notifications;
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::freshDir("import") / "kestrova.db");
    Uuid account = Uuid::generate();
};

}  // namespace

// Each error text as shown, and that nothing at all was stored for it.
TEST_F(TaskImportTest, BadInputGivesItsErrorAndStoresNothing) {
    // Each broken object starts as a valid one and has a single key removed or replaced, so its
    // error can have one cause.
    auto noDate = taskObject("no created_at");
    noDate.erase("created_at");
    auto textSeq = taskObject("seq as text");
    textSeq["seq"] = "first";
    auto badReason = taskObject("bad reason");
    // The nested braces build an object with one key, not a list, because the inner pair starts
    // with a string.
    badReason["link"] = {{"pg_reason", "maybe"}};
    auto badUuid = taskObject("bad uuid");
    badUuid["uuid"] = "not base64!";
    struct Case {
        const char* what;
        std::string text;
        std::string error;  // the whole text, or its start when `prefixOnly`
        bool prefixOnly = false;
    };
    // A list is checked to its end and its errors are joined with "; ", counting from 1: "[5, {}]"
    // names both Task 1 and Task 2. One bad entry also keeps out the good ones, as in the list
    // that starts with "fine".
    const Case cases[] = {
        {"blanks and line breaks", " \n\t \n ", "Empty input"},
        {"a number", "42", "Invalid format: expected string, map, or list"},
        {"a boolean", "true", "Invalid format: expected string, map, or list"},
        {"null", " null ", "Invalid format: expected string, map, or list"},
        {"an object without created_at", noDate.dump(), "Invalid task format: ", true},
        {"seq as a text", textSeq.dump(), "Invalid task format: ", true},
        {"an unknown reason", badReason.dump(),
         "Invalid task format: `maybe` is not one of the supported values: planned, proposed"},
        {"a uuid that is not base64", badUuid.dump(), "Invalid task format: ", true},
        {"a list with a number", "[" + taskObject("fine").dump() + ", 5]", "Task 2: Not a valid object"},
        {"a list of a number and an empty object", "[5, {}]", "Task 1: Not a valid object; Task 2: ", true},
        {"too large", std::string(kImportMaxBytes + 1, 'x'), "Input too large: ", true},
        {"too many lines", [] {
             std::string s;
             // The <= adds one line more than the limit allows, which is the smallest text that
             // must be refused for its number of tasks.
             for (std::size_t i = 0; i <= kImportMaxTasks; ++i) s += "task\n";
             return s;
         }(),
         "Too many tasks: ", true},
    };
    // All cases share one database, so a row left by one case also fails the counts of those after
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto error = import(c.text);
        ASSERT_TRUE(error.has_value());
        if (c.prefixOnly) {
            EXPECT_TRUE(error->starts_with(c.error)) << *error;
            EXPECT_GT(error->size(), c.error.size()) << "the failure's own text follows";
        } else {
            EXPECT_EQ(*error, c.error);
        }
        EXPECT_EQ(taskCount(), 0);
        // Order entries have their own table, so a count of the tasks alone would miss one left
        // behind.
        EXPECT_EQ(countOf(*db, "SELECT count(*) FROM global_orders"), 0);
    }
}

// What each accepted form stores on which day, in which order and with which keys.
TEST_F(TaskImportTest, AcceptedFormsStoreTheirTasks) {
    auto undated = taskObject("undated");
    // A null date is still a present key and means no date. The erase below takes the key away,
    // which means the shown day.
    undated["date"] = nullptr;
    auto ownDay = taskObject("own day");
    auto shownDay = taskObject("shown day");
    shownDay.erase("date");
    // The keys are compared for the shown day alone. The last two lists default to empty, so a
    // case that leaves them out expects nothing there.
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> onDay;
        std::vector<std::int64_t> keys;
        std::vector<std::string> undated{};
        std::vector<std::string> onOwnDay{};
    };
    // The first task on an empty day gets 128 and the next 128 + 1024 = 1152. Empty lines use up
    // no key, and neither does "second" in the list: it goes to its own day, so the two around it
    // still get 128 and 1152.
    const Case cases[] = {
        {"three lines, one empty", "Read\n\n   Walk  \n", {"Read", "Walk"}, {128, 1152}},
        {"a JSON string keeps its quotes", "\"milk\"", {"\"milk\""}, {128}},
        {"text that is not JSON is lines", "{\"content\": \n oops", {"{\"content\":", "oops"}, {128, 1152}},
        {"an object without date goes on the shown day", shownDay.dump(), {"shown day"}, {128}},
        {"an object with date null has no date", undated.dump(), {}, {}, {"undated"}},
        {"an object keeps its own date", ownDay.dump(), {}, {}, {}, {"own day"}},
        {"a list", "[" + shownDay.dump() + "," + taskObject("second").dump() + "," + shownDay.dump() + "]",
         {"shown day", "shown day"}, {128, 1152}, {}, {"second"}},
        {"an empty list", "[]", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an empty day for its keys to start at 128. The new database has no
        // progress account, which is fine as these tasks name none.
        db = AppDatabase::forPath(test::freshDir("import") / "kestrova.db");
        EXPECT_EQ(import(c.text), std::nullopt);
        const auto entries = day();
        EXPECT_EQ(test::contentsOf(entries), c.onDay);
        std::vector<std::int64_t> keys;
        for (const TaskWrapper& e : entries) keys.push_back(e.seq());
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(test::contentsOf(day(std::nullopt)), c.undated);
        EXPECT_EQ(test::contentsOf(day(CivilDate{2026, 4, 2})), c.onOwnDay);
    }
}

// Imported tasks go where a new task goes: after the done run, before the first open entry, and
// one run stays together there instead of stepping over the open entry by 1024.
TEST_F(TaskImportTest, ARunStandsTogetherBeforeTheFirstOpenEntry) {
    // The gap from 1000 to 1400 is smaller than one step: 1000 + 1024 = 2024 would already lie
    // behind "open".
    TaskModel done = TaskModel::create(wallDate(kImportDay), {.content = "done", .seq = 1000});
    done.done = true;
    runSpinning(db->taskDao().insertTask(done));
    runSpinning(db->taskDao().insertTask(TaskModel::create(wallDate(kImportDay), {.content = "open", .seq = 1400})));
    EXPECT_EQ(import("one\ntwo\nthree"), std::nullopt);
    EXPECT_EQ(test::contentsOf(day()), (std::vector<std::string>{"done", "one", "two", "three", "open"}));
    std::vector<std::int64_t> keys;
    for (const TaskWrapper& e : day()) keys.push_back(e.seq());
    // Asks for strictly rising keys, so two equal ones fail, but leaves the exact values open.
    for (std::size_t i = 1; i < keys.size(); ++i) EXPECT_LT(keys[i - 1], keys[i]);
}

// An exported task comes back as a new record: not its uuid, notification id or sync state;
// booked on its account as a created task; its reminder armed once it is stored.
TEST_F(TaskImportTest, AnImportedTaskIsANewBookedRemindedRecord) {
    TaskModel source = TaskModel::create(wallDate(kImportDay), {.startTime = test::clockAt(9, 30),
                                                                .content = "Stretch",
                                                                .progressId = account});
    source.style = StyleModel{};
    source.style->timeTaken = 30min;
    // The reminder can be armed because 09:30 on the import day is still ahead of the fake clock.
    source.style->reminder = true;
    source.uuid = Uuid::generate();
    source.notificationId = 4242;
    source.sync = SyncModel{.version = 9, .syncStatus = SyncStatus::applied, .lastModifiedBy = "peer", .enableSync = false};
    EXPECT_EQ(import(source.toJson().dump()), std::nullopt);

    const auto entries = day();
    ASSERT_EQ(entries.size(), 1u);
    const TaskModel stored = runSpinning(db->taskDao().getTask(entries[0].uuid())).value();
    EXPECT_NE(stored.uuid, source.uuid);
    // The expected state is a default one with sync switched off, so version 9, the applied status
    // and "peer" must all be gone.
    SyncModel fresh;
    fresh.enableSync = false;
    EXPECT_EQ(stored.sync, fresh);
    // Reads the booked total itself, in milliseconds: 30 minutes are 1,800,000.
    EXPECT_EQ(countOf(*db, "SELECT duration FROM task_progress_situations"), 30 * 60 * 1000);
    EXPECT_EQ(countOf(*db, "SELECT times FROM task_progress_situations"), 1);
    ASSERT_EQ(notifications.service().scheduled.size(), 1u);
    // The id is derived from the new uuid and has been written back to the stored row, so the
    // exported 4242 is replaced.
    EXPECT_EQ(stored.notificationId, std::optional<std::int64_t>(taskReminderId(*stored.uuid)));
}

// The second insert refused: the first row, every booking and every reminder are rolled back.
TEST_F(TaskImportTest, AFailedInsertStoresBooksAndArmsNothing) {
    TaskModel t = TaskModel::create(wallDate(kImportDay), {.startTime = test::clockAt(9, 30), .content = "first",
                                                           .progressId = account});
    t.style = StyleModel{};
    t.style->reminder = true;
    t.style->timeTaken = 10min;
    TaskModel second = t;
    second.content = "second";
    auto body = [](Tx& tx) {
        // The trigger lets "first" through and aborts on "second", so there is a written row to
        // roll back. It stays in force for the single import at the end of the test.
        tx.execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON independent_tasks WHEN NEW.content = 'second' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    };
    runSpinning(db->run(body));
    const std::string list = "[" + t.toJson().dump() + "," + second.toJson().dump() + "]";
    // A refused insert within a list comes out as an exception, unlike the single object below,
    // whose failure is returned as text.
    EXPECT_THROW(runSpinning(importTasksText(*db, list, kImportDay, std::nullopt)), std::exception);
    EXPECT_EQ(taskCount(), 0);
    EXPECT_EQ(countOf(*db, "SELECT duration FROM task_progress_situations"), 0);
    EXPECT_EQ(countOf(*db, "SELECT times FROM task_progress_situations"), 0);
    EXPECT_TRUE(notifications.service().scheduled.empty());
    // A single object's failure is the object's error text.
    const auto error = import(second.toJson().dump());
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->starts_with("Invalid task format: ")) << *error;
    EXPECT_EQ(taskCount(), 0);
}
