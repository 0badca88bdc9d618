// The multi-select page's data half: the counted confirmation texts by the language's plural
// rule, the bulk delete reaching sub-tasks at every depth with their bookings and reminders, and a
// failed bulk delete that leaves rows, bookings and reminders as they were.
#include <gtest/gtest.h>

#include <algorithm>

#include "database/p_task_dao.hpp"
#include "database/task_dao.hpp"
#include "engine/task_bookings.hpp"
#include "engine/task_reminders.hpp"
#include "platform/texts.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/fake_notification_service.hpp"
#include "support/test_env.hpp"
#include "support/test_times.hpp"
#include "tasks/day_data_rows.hpp"
#include "tasks/selection_actions.hpp"
#include "tasks/task_deletion.hpp"

using namespace ksv;
using namespace std::chrono_literals;
using test::countOf;
using test::runSpinning;

TEST(SelectionTextsTest, CountedTexts) {
    struct Case {
        Language language;
        std::int64_t count;
        std::string del, noDate;
    };
    const Case cases[] = {
        {Language::en, 1, "Are you sure you want to delete 1 task?", "Are you sure you want to set 1 task to no date?"},
        {Language::en, 2, "Are you sure you want to delete 2 tasks?", "Are you sure you want to set 2 tasks to no date?"},
        {Language::en, 0, "Are you sure you want to delete 0 tasks?", "Are you sure you want to set 0 tasks to no date?"},
        {Language::es, 1, "¿Seguro que quieres eliminar 1 tarea?", "¿Seguro que quieres dejar 1 tarea sin fecha?"},
        {Language::es, 3, "¿Seguro que quieres eliminar 3 tareas?", "¿Seguro que quieres dejar 3 tareas sin fecha?"},
        {Language::ja, 1, "1 件のタスクを削除してもよろしいですか？", "1 件のタスクを日付なしにしてもよろしいですか？"},
        {Language::ja, 3, "3 件のタスクを削除してもよろしいですか？", "3 件のタスクを日付なしにしてもよろしいですか？"},
        {Language::zh, 3, "确定要删除3 个任务吗？", "确定要将3 个任务设为无日期吗？"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.language) << " " << c.count);
        AppLocalizations::setCurrent(c.language);
        EXPECT_EQ(deleteTasksQuestion(c.count), c.del);
        EXPECT_EQ(noDateTasksQuestion(c.count), c.noDate);
    }
    AppLocalizations::setCurrent(Language::en);
}

namespace {

constexpr CivilDate kSelectionDay{2026, 3, 10};

class SelectionDeleteTest : public ::testing::Test {
protected:
    SelectionDeleteTest() {
        auto body = [this](Tx& tx) { test::insertProgressAccount(tx, *db, account); };
        runSpinning(db->run(body));
    }
    // A booked task of 30 minutes at 09:00; armed when it has no parent and `armed`.
    Uuid add(const std::string& content, std::optional<Uuid> parent = std::nullopt, bool armed = false) {
        TaskCreation c{.startTime = test::clockAt(9, 0), .content = content, .parentId = parent, .progressId = account};
        c.style = StyleModel{};
        c.style->timeTaken = 30min;
        c.style->reminder = armed;
        TaskModel t = TaskModel::create(wallDate(kSelectionDay), c);
        auto body = [this, &t](Tx& tx) {
            t.uuid = db->taskDao().insertTask(tx, t);
            bookGeneratedTask(tx, *db, t);
        };
        runSpinning(db->transaction(body));
        if (armed) runSpinning(rescheduleTaskReminder(*db, t));
        return *t.uuid;
    }
    std::vector<std::int64_t> figures() {
        return {countOf(*db, "SELECT duration FROM task_progress_situations"),
                countOf(*db, "SELECT times FROM task_progress_situations")};
    }
    Uuid addPTask() { return test::insertDayPotentialTask(*db, kSelectionDay); }
    test::FakeNotificationService& notifier() { return notifications.service(); }
    std::int64_t deletedCount() { return countOf(*db, "SELECT count(*) FROM independent_tasks WHERE deleted = 1"); }

    test::FakeClockScope clock;
    test::FakeNotificationScope notifications;
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::freshDir("selection") / "kestrova.db");
    Uuid account = Uuid::generate();
};

}  // namespace

// Two ticked trees (one three deep) and a ticked potential task: every task of the trees is
// deleted with its booking taken back, the reminders go after the commit, the potential task is
// cancelled, and a sub-task deleted before is not taken back twice; an unticked task is untouched.
TEST_F(SelectionDeleteTest, DeletesTheTreesWithTheirBookingsAndReminders) {
    const Uuid parent = add("parent", std::nullopt, true);
    const Uuid child = add("child", parent);
    add("grandchild", child);
    const Uuid other = add("other", std::nullopt, true);
    const Uuid gone = add("gone before", other);
    runSpinning(deleteTaskById(*db, false, gone));
    const Uuid kept = add("kept", std::nullopt, true);
    const Uuid pTask = addPTask();
    const std::vector<std::int64_t> before = figures();
    ASSERT_EQ(before[1], 5);

    runSpinning(deleteSelectedTasks(*db, {parent, other, pTask}));
    EXPECT_EQ(deletedCount(), 5);
    EXPECT_FALSE(runSpinning(db->taskDao().getTask(kept))->deleted);
    const std::vector<std::int64_t> after = figures();
    EXPECT_EQ(after[1], 1);
    EXPECT_EQ(after[0] * 5, before[0]);
    std::vector<std::int64_t> cancelled = notifier().cancelled;
    std::vector<std::int64_t> expected{taskReminderId(parent), taskReminderId(other)};
    std::sort(cancelled.begin(), cancelled.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(cancelled, expected);
    EXPECT_EQ(notifier().armed().size(), 1u);
    EXPECT_TRUE(notifier().armed().contains(taskReminderId(kept)));
    EXPECT_TRUE(runSpinning(db->pTaskDao().getPTask(pTask))->deleted);
}

// A refused write deep in the tree rolls back the whole delete: no row deleted, no booking taken
// back, no reminder cancelled, the potential task still open.
TEST_F(SelectionDeleteTest, AFailedDeleteKeepsRowsBookingsAndReminders) {
    const Uuid parent = add("parent", std::nullopt, true);
    const Uuid child = add("child", parent);
    add("grandchild", child);
    const Uuid pTask = addPTask();
    const std::vector<std::int64_t> before = figures();
    const auto armed = notifier().armed();
    auto trigger = [](Tx& tx) {
        tx.execute("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON independent_tasks WHEN OLD.content = 'grandchild' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    };
    runSpinning(db->run(trigger));
    EXPECT_THROW(runSpinning(deleteSelectedTasks(*db, {parent, pTask})), std::exception);
    EXPECT_EQ(deletedCount(), 0);
    EXPECT_EQ(figures(), before);
    EXPECT_TRUE(notifier().cancelled.empty());
    EXPECT_EQ(notifier().armed(), armed);
    EXPECT_FALSE(runSpinning(db->pTaskDao().getPTask(pTask))->deleted);
}
