// Deleting tasks by uuid: the booking taken back with the flags it was made with, the soft
// deletion in the same transaction, the reminder cancelled only after the commit.
#include <gtest/gtest.h>

#include "database/p_task_dao.hpp"
#include "database/task_dao.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/fake_notification_service.hpp"
#include "tasks/task_deletion.hpp"

using namespace ksv;
using namespace std::chrono_literals;
using test::countOf;
using test::runSpinning;

namespace {

class TaskDeletionTest : public ::testing::Test {
protected:
    TaskDeletionTest() {
        auto body = [this](Tx& tx) {
            test::insertProgressAccount(tx, *db, account);
            tx.execute("UPDATE task_progress_situations SET duration = 3600000, times = 2, duration_sum = 3600000, "
                       "times_sum = 2");
        };
        runSpinning(db->run(body));
    }

    Uuid storedTask(std::optional<PgReason> reason, std::optional<Uuid> progress, std::optional<std::int64_t> id) {
        TaskCreation c;
        c.content = "booked";
        c.progressId = progress;
        c.pgReason = reason;
        c.style = StyleModel{};
        c.style->timeTaken = 30min;
        TaskModel t = TaskModel::create(wallDate({2026, 3, 10}), c);
        t.notificationId = id;
        return runSpinning(db->taskDao().insertTask(t));
    }

    std::vector<std::int64_t> figures() {
        return {countOf(*db, "SELECT duration FROM task_progress_situations"),
                countOf(*db, "SELECT times FROM task_progress_situations"),
                countOf(*db, "SELECT duration_sum FROM task_progress_situations"),
                countOf(*db, "SELECT times_sum FROM task_progress_situations")};
    }

    test::FakeNotificationScope notifications;
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::freshDir("deletion") / "kestrova.db");
    Uuid account = Uuid::generate();
};

}  // namespace

// A planned booking touched only the sums, so its revert does too; a proposed one both. The row
// is deleted and its reminder cancelled, the id cleared.
TEST_F(TaskDeletionTest, RevertsWithTheBookingsFlagsAndCancelsAfterwards) {
    const Uuid planned = storedTask(PgReason::planned, account, 7);
    runSpinning(deleteTaskById(*db, false, planned));
    EXPECT_EQ(figures(), (std::vector<std::int64_t>{3600000, 2, 1800000, 1}));
    const auto row = runSpinning(db->taskDao().getTask(planned));
    EXPECT_TRUE(row->deleted);
    EXPECT_FALSE(row->notificationId);
    EXPECT_EQ(notifications.service().cancelled, std::vector<std::int64_t>{7});
    EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM task_progress_logs WHERE reason = 'taskDeleted'"), 1);

    const Uuid proposed = storedTask(PgReason::proposed, account, std::nullopt);
    runSpinning(deleteTaskById(*db, false, proposed));
    EXPECT_EQ(figures(), (std::vector<std::int64_t>{1800000, 1, 0, 0}));
    runSpinning(deleteTaskById(*db, false, proposed));
    EXPECT_EQ(figures(), (std::vector<std::int64_t>{1800000, 1, 0, 0})) << "deleting again books nothing";
}

// What must not fail a deletion: a removed account, an id without row; a potential task is
// marked abandoned rather than deleted.
TEST_F(TaskDeletionTest, MissingPiecesAndPotentialTasks) {
    const Uuid orphan = storedTask(PgReason::proposed, Uuid::generate(), std::nullopt);
    runSpinning(deleteTaskById(*db, false, orphan));
    EXPECT_TRUE(runSpinning(db->taskDao().getTask(orphan))->deleted);
    EXPECT_NO_THROW(runSpinning(deleteTaskById(*db, false, Uuid::generate())));
    EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM task_progress_logs"), 0);

    PTask p;
    p.planPk = Uuid::generate();
    p.whichDay = wallDate({2026, 3, 11});
    p.content = "proposed";
    const auto uuids = runSpinning(db->pTaskDao().insertPTasks({p}));
    runSpinning(deleteTaskById(*db, true, uuids.at(0)));
    const auto stored = runSpinning(db->pTaskDao().getPTask(uuids.at(0)));
    EXPECT_TRUE(stored->abandoned);
    EXPECT_FALSE(stored->deleted);
}

// A soft deletion that fails takes the booking back with it and cancels no reminder.
TEST_F(TaskDeletionTest, FailedDeletionLeavesBookingAndReminder) {
    const Uuid task = storedTask(PgReason::proposed, account, 9);
    auto add = [](Tx& tx) {
        tx.execute("CREATE TRIGGER refuse BEFORE UPDATE OF deleted ON independent_tasks "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    };
    runSpinning(db->run(add));
    EXPECT_THROW(runSpinning(deleteTaskById(*db, false, task)), std::exception);
    EXPECT_EQ(figures(), (std::vector<std::int64_t>{3600000, 2, 3600000, 2}));
    EXPECT_EQ(countOf(*db, "SELECT COUNT(*) FROM task_progress_logs"), 0);
    EXPECT_TRUE(notifications.service().cancelled.empty());
    EXPECT_EQ(runSpinning(db->taskDao().getTask(task))->notificationId, std::optional<std::int64_t>(9));
}
