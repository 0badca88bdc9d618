// A task made from the add sheet's draft: the day it lands on (the page's day while none was
// picked, never for an explicit "no date"), its start time placed on that day, its place among
// the day's entries, its booking reason and its reminder, and a refused insert that stores,
// books and arms nothing.
#include <gtest/gtest.h>

#include "database/task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "engine/task_reminders.hpp"
#include "model/unset_date.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/day_values.hpp"
#include "support/fake_notification_service.hpp"
#include "support/test_env.hpp"
#include "support/test_times.hpp"
#include "tasks/task_from_draft.hpp"

using namespace ksv;
using namespace std::chrono_literals;
using test::countOf;
using test::runSpinning;

namespace {

constexpr CivilDate kDraftPageDay{2026, 3, 10};
constexpr CivilDate kDraftPickedDay{2026, 3, 14};

TempItemState draftOf(std::string content) {
    TempItemState d = TempItemState::taskDraft();
    d.content = std::move(content);
    return d;
}

}  // namespace

// The date rule: unsetDate takes the page's day (none on the undated list), an explicit none
// stays undated, a picked day wins over the page's; a start time lands on the chosen day with
// its clock fields and kind, and stays as picked without a day.
TEST(TaskFromDraftTest, DayAndStartTimeOfTheDraft) {
    const DateTime localPick = DateTime::local(2026, 1, 2, 7, 30, 15, 250);
    const DateTime wallPick = wallDateTime({{2026, 1, 2}, 18, 5, 0, 0});
    struct Case {
        const char* what;
        std::optional<DateTime> selectedDate;
        std::optional<CivilDate> pageDate;
        std::optional<DateTime> selectedTime;
        std::optional<DateTime> date;
        std::optional<DateTime> start;
    };
    const Case cases[] = {
        {"never picked, on a day page", unsetDate(), kDraftPageDay, std::nullopt, wallDate(kDraftPageDay), std::nullopt},
        {"never picked, undated list", unsetDate(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"explicitly no date", std::nullopt, kDraftPageDay, std::nullopt, std::nullopt, std::nullopt},
        {"picked day wins", wallDate(kDraftPickedDay), kDraftPageDay, std::nullopt, wallDate(kDraftPickedDay), std::nullopt},
        {"local time onto the page's day", unsetDate(), kDraftPageDay, localPick, wallDate(kDraftPageDay),
         DateTime::local(2026, 3, 10, 7, 30, 15, 250)},
        {"wall time onto the picked day", wallDate(kDraftPickedDay), kDraftPageDay, wallPick, wallDate(kDraftPickedDay),
         wallDateTime({kDraftPickedDay, 18, 5, 0, 0})},
        {"time without a day stays as picked", std::nullopt, kDraftPageDay, localPick, std::nullopt, localPick},
    };
    for (const Case& c : cases) {
        TempItemState d = draftOf("Walk");
        d.selectedDate = c.selectedDate;
        d.selectedTime = c.selectedTime;
        const TaskModel t = taskFromDraft(d, {.pageDate = c.pageDate});
        EXPECT_EQ(t.date, c.date) << c.what;
        EXPECT_EQ(t.startTime, c.start) << c.what;
    }
}

// The draft's other fields reach the task: a style of only time taken and reminder, the draft's
// zone (not the settings'), account, reason, sync switch and parent.
TEST(TaskFromDraftTest, FieldsOfTheDraftReachTheTask) {
    TempItemState d = draftOf("Read");
    d.timeTaken = 25min;
    d.reminder = true;
    d.timezone = "Europe/Berlin";
    d.progressId = Uuid::generate();
    d.pgReason = PgReason::planned;
    d.enableSync = false;
    d.categoryUuid = Uuid::generate();  // plans only
    const Uuid parent = Uuid::generate();
    const TaskModel t = taskFromDraft(d, {.parentId = parent, .pageDate = kDraftPageDay});
    StyleModel style;
    style.timeTaken = 25min;
    style.reminder = true;
    EXPECT_EQ(t.style, style);
    EXPECT_EQ(t.content, "Read");
    EXPECT_EQ(t.timezone, std::optional<std::string>("Europe/Berlin"));
    EXPECT_EQ(t.link.progressId, d.progressId);
    EXPECT_EQ(t.link.pgReason, PgReason::planned);
    EXPECT_EQ(t.link.parentId, parent);
    EXPECT_FALSE(t.sync.enableSync);
    EXPECT_FALSE(t.uuid);
}

namespace {

class CreateTaskFromDraftTest : public ::testing::Test {
protected:
    CreateTaskFromDraftTest() {
        auto body = [this](Tx& tx) { test::insertProgressAccount(tx, *db, account); };
        runSpinning(db->run(body));
    }
    Uuid create(const TempItemState& d, TaskFromDraftOptions options = {.pageDate = kDraftPageDay}) {
        return runSpinning(createTaskFromDraft(*db, d, std::nullopt, options));
    }
    Uuid storeTask(const std::string& content, bool done, std::int64_t seq) {
        TaskModel t = TaskModel::create(wallDate(kDraftPageDay), {.content = content, .seq = seq});
        t.done = done;
        return runSpinning(db->taskDao().insertTask(std::move(t)));
    }
    std::vector<std::string> dayContents() {
        return test::contentsOf(runSpinning(db->taskOrderDao().taskWrappersOfDate(kDraftPageDay, std::nullopt, true)));
    }
    std::string logReasons() {
        std::string out;
        auto body = [&out](Tx& tx) {
            tx.query("SELECT reason FROM task_progress_logs ORDER BY rowid", {},
                     [&out](const ResultRow& r) { out += (out.empty() ? "" : ",") + std::string(r.cellAt(0).bytes); });
        };
        runSpinning(db->run(body));
        return out;
    }

    test::FakeClockScope clock;  // 2026-01-01: the drafts' days lie ahead
    test::FakeNotificationScope notifications;
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::freshDir("from-draft") / "kestrova.db");
    Uuid account = Uuid::generate();
};

}  // namespace

// A new task of a day goes after the leading done tasks and before the first open entry.
TEST_F(CreateTaskFromDraftTest, GoesBeforeTheFirstOpenEntry) {
    storeTask("done early", true, 128);
    storeTask("open", false, 1152);
    create(draftOf("Buy milk"));
    EXPECT_EQ(dayContents(), (std::vector<std::string>{"done early", "Buy milk", "open"}));
}

// The booking's reason follows the draft: planned books the totals only, proposed (or none)
// the totals and the balance; the task's time and one time go onto the account.
TEST_F(CreateTaskFromDraftTest, BooksItsTimeWithTheDraftsReason) {
    TempItemState planned = draftOf("Run");
    planned.progressId = account;
    planned.timeTaken = 30min;
    planned.pgReason = PgReason::planned;
    create(planned);
    TempItemState unsaid = draftOf("Swim");
    unsaid.progressId = account;
    unsaid.timeTaken = 10min;
    create(unsaid);
    EXPECT_EQ(logReasons(), "planned,proposed");
    EXPECT_EQ(countOf(*db, "SELECT duration_sum FROM task_progress_situations"), 40 * 60 * 1000);
    EXPECT_EQ(countOf(*db, "SELECT times_sum FROM task_progress_situations"), 2);
    EXPECT_EQ(countOf(*db, "SELECT duration FROM task_progress_situations"), 10 * 60 * 1000);
    EXPECT_EQ(countOf(*db, "SELECT times FROM task_progress_situations"), 1);
    // A draft without an account books nothing.
    create(draftOf("Nap"));
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM task_progress_logs"), 2);
}

// A reminder with a day and a start time is armed under the new task's id once it is stored; a
// draft without a start time arms nothing.
TEST_F(CreateTaskFromDraftTest, ArmsTheReminderOfTheNewTask) {
    TempItemState d = draftOf("Call mum");
    d.reminder = true;
    create(d);
    EXPECT_TRUE(notifications.service().scheduled.empty());
    d.selectedTime = test::clockAt(9, 30);
    const Uuid uuid = create(d);
    ASSERT_EQ(notifications.service().scheduled.size(), 1u);
    const TaskModel stored = runSpinning(db->taskDao().getTask(uuid)).value();
    EXPECT_EQ(stored.notificationId, std::optional<std::int64_t>(taskReminderId(uuid)));
    EXPECT_EQ(stored.startTime, wallDateTime({kDraftPageDay, 9, 30, 0, 0}));
}

// A refused insert leaves no row, booking or reminder; a parent that is not among the day's
// entries is refused before anything is written.
TEST_F(CreateTaskFromDraftTest, ARefusedInsertStoresBooksAndArmsNothing) {
    auto refuse = [](Tx& tx) {
        tx.execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON independent_tasks WHEN NEW.content = 'refused' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    };
    runSpinning(db->run(refuse));
    TempItemState d = draftOf("refused");
    d.progressId = account;
    d.reminder = true;
    d.selectedTime = test::clockAt(9, 30);
    EXPECT_THROW(create(d), std::exception);
    d.content = "orphan";
    EXPECT_THROW(create(d, {.parentId = Uuid::generate(), .pageDate = kDraftPageDay}), StateError);
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM independent_tasks"), 0);
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM global_orders"), 0);
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM task_progress_logs"), 0);
    EXPECT_TRUE(notifications.service().scheduled.empty());
}
