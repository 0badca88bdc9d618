// New plans: the record createPlan builds (link reason only with an account, sync part, the
// year-0 creation placeholder), and plans stored from the add sheet's plan draft: what the draft
// gives the plan, the key after every other plan's (never a tie, renumbered near the ceiling),
// the validation texts joined by "; ", a missing parent and the plan limit, each storing nothing.
#include <gtest/gtest.h>

#include "database/app_database.hpp"
#include "database/order_keys.hpp"
#include "database/plan_dao.hpp"
#include "model/task_date_time.hpp"
#include "engine/plan_create.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/test_env.hpp"
#include "support/test_times.hpp"

using namespace ksv;
using namespace std::chrono_literals;
using test::countOf;
using test::runSpinning;

// The link's reason: none without an account (a given one dropped), planned by default with one.
TEST(CreatePlanTest, ReasonOnlyWithAnAccount) {
    const Uuid account = Uuid::generate();
    struct Case {
        std::optional<Uuid> progressId;
        std::optional<PgReason> given;
        std::optional<PgReason> reason;
    };
    const Case cases[] = {{std::nullopt, std::nullopt, std::nullopt},
                          {std::nullopt, PgReason::proposed, std::nullopt},
                          {account, std::nullopt, PgReason::planned},
                          {account, PgReason::proposed, PgReason::proposed}};
    for (const Case& c : cases) {
        const Plan p = createPlan(PlanModel{}, {.progressId = c.progressId, .pgReason = c.given});
        EXPECT_EQ(p.link.pgReason, c.reason);
        EXPECT_EQ(p.link.progressId, c.progressId);
    }
    const Plan p = createPlan(PlanModel{}, {.enableSync = false});
    EXPECT_EQ(p.uuid, Uuid{});
    EXPECT_EQ(p.createdAt, DateTime::utc(0, 1, 1));
    EXPECT_EQ(p.sync, (SyncModel{.version = 0, .syncStatus = SyncStatus::pending, .lastModifiedBy = "", .enableSync = false}));
    EXPECT_FALSE(p.deleted);
}

namespace {

class PlanFromDraftTest : public ::testing::Test {
protected:
    Plan stored(const Uuid& uuid) { return runSpinning(db->planDao().getByUuid(uuid)).value(); }
    std::int64_t planCount() { return countOf(*db, "SELECT count(*) FROM plan_infos"); }
    Uuid storePlan(const std::string& desc, std::int64_t seq) {
        Plan p;
        p.model.desc = desc;
        p.seq = seq;
        return runSpinning(db->planDao().insert(p));
    }

    test::FakeClockScope clock;
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::freshDir("plan-draft") / "kestrova.db");
};

}  // namespace

// The draft's content is the description, its start time the "at" text, its time taken and
// reminder the style; category, account, reason and sync switch carry over.
TEST_F(PlanFromDraftTest, TheDraftBecomesThePlan) {
    TempItemState d = TempItemState::planDraft();
    d.content = "Water the plants";
    d.selectedTime = test::clockAt(7, 5);
    d.timeTaken = 15min;
    d.reminder = true;
    d.categoryUuid = Uuid::generate();
    d.progressId = Uuid::generate();
    d.enableSync = false;
    const Plan p = stored(runSpinning(createPlanFromTempItem(*db, d)));
    EXPECT_EQ(p.model.desc, "Water the plants");
    EXPECT_EQ(p.model.at, std::optional<std::string>("07:05:00"));
    ASSERT_TRUE(p.model.style);
    EXPECT_EQ(p.model.style->timeTaken, std::optional<Duration>(15min));
    EXPECT_EQ(p.model.style->reminder, std::optional<bool>(true));
    EXPECT_EQ(p.category, d.categoryUuid);
    EXPECT_EQ(p.link.progressId, d.progressId);
    EXPECT_EQ(p.link.pgReason, PgReason::planned);
    EXPECT_FALSE(p.sync.enableSync);
}

// A new plan, also a sub-plan, takes a key above every stored plan's, so it never ties with a
// sibling; near the ceiling all plans are renumbered first and it still goes last.
TEST_F(PlanFromDraftTest, KeyAfterTheHighestNeverATie) {
    const Uuid parent = storePlan("parent", 1000);
    storePlan("high", 5000);
    TempItemState d = TempItemState::planDraft();
    d.content = "first child";
    const Plan first = stored(runSpinning(createPlanFromTempItem(*db, d, parent)));
    d.content = "second child";
    const Plan second = stored(runSpinning(createPlanFromTempItem(*db, d, parent)));
    EXPECT_GT(first.seq, 5000);
    EXPECT_GT(second.seq, first.seq);
    EXPECT_EQ(second.link.parentId, parent);

    storePlan("at the ceiling", kOrderKeyCeiling);
    d.content = "after the ceiling";
    const Plan last = stored(runSpinning(createPlanFromTempItem(*db, d)));
    EXPECT_LT(last.seq, kOrderKeyCeiling);
    EXPECT_EQ(countOf(*db, "SELECT count(*) FROM plan_infos WHERE seq >= " + std::to_string(last.seq)), 1);
    EXPECT_EQ(countOf(*db, "SELECT count(DISTINCT seq) FROM plan_infos"), planCount());
}

// Refusals carry their texts and store nothing: the validation's messages joined by "; ", a
// parent that does not exist, and the plan limit.
TEST_F(PlanFromDraftTest, RefusalsCarryTheirTextsAndStoreNothing) {
    Plan invalid = createPlan(PlanModel{});
    invalid.model.tag = {"a", ""};
    invalid.model.sleep = 0;
    try {
        runSpinning(insertNewPlan(*db, invalid));
        ADD_FAILURE() << "an invalid plan was stored";
    } catch (const PlanDraftError& e) {
        EXPECT_STREQ(e.what(), "tag elements cannot be empty; sleep must be a positive number");
    }
    TempItemState d = TempItemState::planDraft();
    d.content = "orphan";
    try {
        runSpinning(createPlanFromTempItem(*db, d, Uuid::generate()));
        ADD_FAILURE() << "a plan without its parent was stored";
    } catch (const PlanDraftError& e) {
        EXPECT_STREQ(e.what(), "Parent plan not found");
    }
    EXPECT_EQ(planCount(), 0);

    std::vector<Plan> full(PlanDao::kPlanLimit, createPlan(PlanModel{}));
    runSpinning(db->planDao().insertAll(full));
    EXPECT_THROW(runSpinning(createPlanFromTempItem(*db, d)), PlanLimitExceededException);
    EXPECT_EQ(planCount(), PlanDao::kPlanLimit);
}
