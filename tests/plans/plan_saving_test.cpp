// The plan page's writes on a real database file: an edited plan with its category reaching the
// sub-plans at every depth, the parent rules of a save, saves that fail leaving the database as
// it was, the copy placed right after its source and refused at the plan limit, a refused
// restore, the export, "Create Task for Today" and the order keys of a drag.
#include <gtest/gtest.h>

#include <functional>

#include "database/plan_dao.hpp"
#include "database/task_dao.hpp"
#include "platform/clipboard.hpp"
#include "platform/errors.hpp"
#include "platform/texts.hpp"
#include "engine/plan_create.hpp"
#include "plans/plan_edit_controller.hpp"
#include "plans/plan_saving.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/fake_notification_service.hpp"

using namespace ksv;
using namespace std::chrono_literals;
using test::countOf;
using test::runSpinning;

namespace {

class RecordingClipboard : public Clipboard {
public:
    void setText(std::string_view text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

class PlanSavingTest : public ::testing::Test {
protected:
    PlanSavingTest() { AppLocalizations::setCurrent(Language::en); }
    ~PlanSavingTest() override { AppLocalizations::followSystem(); }

    Uuid store(const std::string& desc, std::int64_t seq, std::optional<Uuid> parent = std::nullopt,
               std::optional<Uuid> category = std::nullopt) {
        Plan p;
        p.model.desc = desc;
        p.seq = seq;
        p.link.parentId = parent;
        p.category = category;
        return runSpinning(db->planDao().insert(p));
    }
    Plan get(const Uuid& u) { return runSpinning(db->planDao().getByUuid(u)).value(); }
    std::int64_t count(const std::string& sql) { return countOf(*db, sql); }
    void exec(const std::string& sql) { test::execSql(*db, sql); }
    // Every column a save may write, of every plan.
    std::string snapshot() {
        return test::textOf(*db, "SELECT group_concat(r, ';') FROM (SELECT hex(uuid) || json || hex(ifnull(category, 'x')) || "
                                 "hex(ifnull(parent_id, 'x')) || seq || deleted || updated_at || sync_status AS r "
                                 "FROM plan_infos ORDER BY uuid)");
    }
    std::int64_t liveCount() { return count("SELECT count(*) FROM plan_infos WHERE deleted = 0"); }

    test::FakeClockScope clock;
    test::FakeNotificationScope notifications;
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::freshDir("plan-saving") / "kestrova.db");
    Uuid home = Uuid::generate();
    Uuid work = Uuid::generate();
};

}  // namespace

// A category change must reach every depth in the save, deleted sub-plans included, and leave
// other plans alone; the definition and comment are written, the key is the stored one.
TEST_F(PlanSavingTest, CategoryChangeReachesEveryDepth) {
    const Uuid top = store("top", 1000, std::nullopt, home);
    const Uuid child = store("child", 2000, top, home);
    const Uuid grandchild = store("grandchild", 3000, child, home);
    const Uuid deletedChild = store("deleted child", 4000, top, home);
    runSpinning(db->planDao().softDeleteWithSubPlans(deletedChild));
    const Uuid stranger = store("stranger", 5000, std::nullopt, home);

    PlanEditController form(get(top));
    form.setCategory(work);
    form.setComment("moved");
    runSpinning(db->planDao().setSeq(top, 1500));  // a drag while the page was open
    runSpinning(saveEditedPlan(*db, form));

    EXPECT_EQ(get(top).category, work);
    EXPECT_EQ(get(top).model.comment, "moved");
    EXPECT_EQ(get(top).seq, 1500);
    EXPECT_EQ(get(child).category, work);
    EXPECT_EQ(get(grandchild).category, work);
    EXPECT_EQ(get(deletedChild).category, work);
    EXPECT_TRUE(get(deletedChild).deleted);
    EXPECT_EQ(get(stranger).category, home);
}

// A save that fails on a later write (the grandchild's row) leaves every plan as it was, and the
// form keeps the edit for another try.
TEST_F(PlanSavingTest, AFailingSaveLeavesTheDatabaseAsItWas) {
    const Uuid top = store("top", 1000, std::nullopt, home);
    const Uuid child = store("child", 2000, top, home);
    const Uuid grandchild = store("grandchild", 3000, child, home);
    PlanEditController form(get(top));
    form.setCategory(work);
    form.setMatch("all");
    const std::string before = snapshot();
    clock.clock().advance(1h);
    exec("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON plan_infos WHEN NEW.json LIKE '%grandchild%' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(runSpinning(saveEditedPlan(*db, form)), std::exception);
    exec("DROP TRIGGER temp.refuse");
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(form.isDirty());
    runSpinning(saveEditedPlan(*db, form));
    EXPECT_EQ(get(grandchild).category, work);
}

// Where a sub-plan's category comes from, and the links a save refuses: the old parent's plan
// keeps the stored category, a new parent gives its own, a vanished parent leaves the plan at the
// top with the category it had; the plan itself or its own sub-plan as parent is refused and
// writes nothing.
TEST_F(PlanSavingTest, ParentRules) {
    const Uuid parentA = store("A", 1000, std::nullopt, home);
    const Uuid parentB = store("B", 2000, std::nullopt, work);
    const Uuid sub = store("sub", 3000, parentA, home);
    const Uuid loner = store("loner", 4000, std::nullopt, home);
    const Uuid loner2 = store("loner2", 4500, std::nullopt, home);

    PlanEditController stays(get(sub));
    stays.setComment("x");
    runSpinning(saveEditedPlan(*db, stays));
    EXPECT_EQ(get(sub).category, home);

    PlanEditController moves(get(sub));
    moves.setLink(LinkModel{.parentId = parentB, .progressId = std::nullopt, .pgReason = std::nullopt});
    runSpinning(saveEditedPlan(*db, moves));
    EXPECT_EQ(get(sub).category, work);
    EXPECT_EQ(get(sub).link.parentId, parentB);

    PlanEditController orphan(get(loner));
    const Uuid gone = store("gone", 5000, std::nullopt, work);
    orphan.setLink(LinkModel{.parentId = gone, .progressId = std::nullopt, .pgReason = std::nullopt});
    runSpinning(db->planDao().deleteForever(gone));
    runSpinning(saveEditedPlan(*db, orphan));
    EXPECT_EQ(get(loner).link.parentId, std::nullopt);
    EXPECT_EQ(get(loner).category, home) << "the vanished parent takes nothing with it";

    const std::string before = snapshot();
    PlanEditController self(get(loner2));
    self.setLink(LinkModel{.parentId = loner2, .progressId = std::nullopt, .pgReason = std::nullopt});
    EXPECT_THROW(runSpinning(saveEditedPlan(*db, self)), PlanDraftError);
    PlanEditController underOwnChild(get(parentB));
    underOwnChild.setLink(LinkModel{.parentId = sub, .progressId = std::nullopt, .pgReason = std::nullopt});
    try {
        runSpinning(saveEditedPlan(*db, underOwnChild));
        ADD_FAILURE() << "a plan was stored under its own sub-plan";
    } catch (const PlanLinkError& e) {
        EXPECT_STREQ(e.what(), "A plan cannot be placed under itself or one of its sub-plans");
    }
    EXPECT_EQ(snapshot(), before);
}

// A plan deleted for ever while its page was open is not written back as a ghost row; an
// unchanged form writes nothing.
TEST_F(PlanSavingTest, GoneOrUnchanged) {
    const Uuid u = store("p", 1000);
    PlanEditController unchanged(get(u));
    const std::string before = snapshot();
    clock.clock().advance(1h);
    runSpinning(savePlanForm(*db, unchanged));
    EXPECT_EQ(snapshot(), before);
    PlanEditController form(get(u));
    form.setComment("late");
    runSpinning(db->planDao().deleteForever(u));
    EXPECT_THROW(runSpinning(saveEditedPlan(*db, form)), StateError);
    EXPECT_EQ(count("SELECT count(*) FROM plan_infos"), 0);
}

// The copy is a new plan right after its source (also when the next plan shares the source's
// key), with the form's category, account, reason and sync switch, a fresh sync part, and the
// unsaved edits of the copy page.
TEST_F(PlanSavingTest, CopyStandsRightAfterItsSource) {
    const Uuid account = Uuid::generate();
    Plan source;
    source.model.desc = "Read";
    source.seq = 1000;
    source.link = {.parentId = std::nullopt, .progressId = account, .pgReason = PgReason::proposed};
    source.sync.enableSync = false;
    source.timezone = "Asia/Tokyo";
    const Uuid sourceUuid = runSpinning(db->planDao().insert(source));
    exec("UPDATE plan_infos SET sync_status = 'applied', version = 9, last_modified_by = 'phone'");
    const Uuid tie = store("tie", 1000);
    const Uuid after = store("after", 1001);

    PlanEditController page(get(sourceUuid));
    page.setCategory(work);
    const auto copyForm = page.copy();
    copyForm->setComment("copied");
    const Uuid copy = runSpinning(saveNewPlanCopy(*db, *copyForm));

    const Plan c = get(copy);
    EXPECT_NE(copy, sourceUuid);
    EXPECT_EQ(c.model.comment, "copied");
    EXPECT_EQ(c.category, work);
    EXPECT_EQ(c.link, source.link) << "the reason is kept, not reset to planned";
    EXPECT_FALSE(c.sync.enableSync);
    EXPECT_EQ(c.sync.syncStatus, SyncStatus::pending);
    EXPECT_EQ(c.sync.version, 0);
    EXPECT_EQ(c.timezone, std::optional<std::string>("Asia/Tokyo"));
    const std::int64_t s = get(sourceUuid).seq, t = get(tie).seq, a = get(after).seq;
    const std::int64_t nextKey = sourceUuid < tie ? t : a;  // the tie sorts by uuid
    EXPECT_GT(c.seq, s);
    EXPECT_LT(c.seq, nextKey);
    EXPECT_EQ(count("SELECT count(DISTINCT seq) FROM plan_infos"), 4) << "no key is shared";
}

// At the plan limit the copy is refused with the limit's text and nothing is written; the page's
// save dispatches a copy form to the copy.
TEST_F(PlanSavingTest, CopyAtThePlanLimitIsRefused) {
    std::vector<Plan> full(PlanDao::kPlanLimit - 1, createPlan(PlanModel{}));
    runSpinning(db->planDao().insertAll(full));
    const Uuid last = store("last", 999999);
    PlanEditController page(get(last));
    const auto copyForm = page.copy();
    const std::string before = snapshot();
    try {
        runSpinning(savePlanForm(*db, *copyForm));
        ADD_FAILURE() << "a copy passed the plan limit";
    } catch (const PlanLimitExceededException& e) {
        EXPECT_STREQ(e.what(), "PlanLimitExceededException: exceeded limit");
    }
    EXPECT_EQ(snapshot(), before);
    runSpinning(deletePlan(*db, last));
    runSpinning(savePlanForm(*db, *copyForm));
    EXPECT_EQ(liveCount(), PlanDao::kPlanLimit);
}

// A restore the limit refuses reports it and leaves the plan (and its sub-plans) in the trash;
// delete and delete for ever reach the sub-plans.
TEST_F(PlanSavingTest, DeleteRestoreAndDeleteForever) {
    const Uuid top = store("top", 1);
    const Uuid sub = store("sub", 2, top);
    runSpinning(deletePlan(*db, top));
    EXPECT_TRUE(get(sub).deleted);
    std::vector<Plan> full(PlanDao::kPlanLimit - 1, createPlan(PlanModel{}));
    runSpinning(db->planDao().insertAll(full));
    EXPECT_THROW(runSpinning(restorePlan(*db, top)), PlanLimitExceededException);
    EXPECT_TRUE(get(top).deleted);
    EXPECT_TRUE(get(sub).deleted);
    runSpinning(deletePlanForever(*db, top));
    EXPECT_EQ(count("SELECT count(*) FROM plan_infos WHERE deleted = 1"), 0);
}

// The export is the stored definition (not the unsaved edit) as compact JSON that the plan
// reader takes back; a plan that is gone gives the error message and leaves the clipboard alone.
TEST_F(PlanSavingTest, ExportPlan) {
    Plan p;
    p.model.desc = "Read";
    p.model.tag = {"home"};
    p.model.maxCount = 2;
    p.model.at = "about sunset - 30min";
    const Uuid u = runSpinning(db->planDao().insert(p));
    PlanEditController form(get(u));
    form.setComment("unsaved");
    RecordingClipboard clipboard;
    EXPECT_EQ(runSpinning(exportPlanToClipboard(*db, u, clipboard)), "Copied to clipboard");
    ASSERT_EQ(clipboard.texts.size(), 1u);
    const std::string& text = clipboard.texts[0];
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find(": "), std::string::npos);
    EXPECT_EQ(PlanModel::fromJson(nlohmann::ordered_json::parse(text)), p.model);
    EXPECT_EQ(runSpinning(exportPlanToClipboard(*db, Uuid::generate(), clipboard)), "Error: Plan not found");
    EXPECT_EQ(clipboard.texts.size(), 1u);
}

// The task for today carries the plan as edited, is booked and keyed in one transaction with its
// row, and its reminder follows the commit; a failing booking leaves no task and arms nothing.
TEST_F(PlanSavingTest, CreateTaskForToday) {
    const Uuid account = Uuid::generate();
    auto addAccount = [this, &account](Tx& tx) { test::insertProgressAccount(tx, *db, account); };
    runSpinning(db->run(addAccount));
    Plan p;
    p.model.desc = "Stretch";
    p.model.tag = {"body"};
    p.model.at = "09:30";
    p.model.style = StyleModel{};
    p.model.style->reminder = true;
    p.model.style->timeTaken = 20min;
    p.link = {.parentId = std::nullopt, .progressId = account, .pgReason = PgReason::planned};
    const Uuid u = runSpinning(db->planDao().insert(p));
    PlanEditController form(get(u));
    form.setComment("unsaved");
    form.setAt("10:15");
    const CivilDate today{2026, 1, 1};

    exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON task_progress_logs BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(runSpinning(createTaskForTodayFromPlan(*db, today, form.toPlan(), "UTC")), std::exception);
    exec("DROP TRIGGER temp.refuse");
    EXPECT_EQ(count("SELECT count(*) FROM independent_tasks"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM global_orders"), 0);
    EXPECT_TRUE(notifications.service().scheduled.empty());

    const Uuid task = runSpinning(createTaskForTodayFromPlan(*db, today, form.toPlan(), "UTC"));
    const TaskModel t = runSpinning(db->taskDao().getTask(task)).value();
    EXPECT_EQ(t.content, "Stretch");
    EXPECT_EQ(t.planPk, u);
    EXPECT_EQ(t.tag, std::vector<std::string>{"body"});
    ASSERT_TRUE(t.startTime);
    EXPECT_EQ(t.startTime->civil().hour, 10);
    EXPECT_EQ(t.startTime->civil().minute, 15);
    EXPECT_EQ(t.link.pgReason, PgReason::proposed);
    EXPECT_EQ(t.seq, 128) << "an empty day's first key";
    EXPECT_EQ(count("SELECT count(*) FROM global_orders"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM task_progress_logs"), 1);
    EXPECT_EQ(notifications.service().scheduled.size(), 1u);
}

// Keys of a drag: A from 0 to 2 of [A, B, C, D] lands between C and D, D from 3 to 0 below A; in a
// sub-plan list the top stays above the parent; a used-up gap renumbers and still places it.
TEST_F(PlanSavingTest, ReorderKeys) {
    const Uuid a = store("A", 1000), b = store("B", 2000), c = store("C", 3000), d = store("D", 4000);
    const auto shown = [&](std::vector<Uuid> order) {
        std::vector<Plan> out;
        for (const Uuid& u : order) out.push_back(get(u));
        return out;
    };
    EXPECT_EQ(runSpinning(reorderPlan(*db, shown({a, b, c, d}), 1, 1)), std::nullopt);
    runSpinning(reorderPlan(*db, shown({a, b, c, d}), 0, 2));
    EXPECT_GT(get(a).seq, 3000);
    EXPECT_LT(get(a).seq, 4000);
    runSpinning(reorderPlan(*db, shown({b, c, a, d}), 3, 0));
    EXPECT_LT(get(d).seq, 2000);
    EXPECT_THROW(runSpinning(reorderPlan(*db, shown({b, c}), 0, 2)), ArgumentError);

    const Uuid parent = store("parent", 10000);
    const Uuid s1 = store("s1", 10010, parent), s2 = store("s2", 10011, parent);
    runSpinning(reorderPlan(*db, shown({s1, s2}), 1, 0, parent));
    EXPECT_GT(get(s2).seq, 10000) << "stays above its parent";
    EXPECT_LT(get(s2).seq, get(s1).seq);

    const Uuid x = store("x", 20000), y = store("y", 20001), z = store("z", 30000);
    runSpinning(reorderPlan(*db, shown({x, y, z}), 2, 1));
    EXPECT_GT(get(z).seq, get(x).seq);
    EXPECT_LT(get(z).seq, get(y).seq);
    EXPECT_EQ(count("SELECT count(DISTINCT seq) FROM plan_infos"), count("SELECT count(*) FROM plan_infos"));
}
