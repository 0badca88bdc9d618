// Plan packages in a real database file: a stored package read element by element, written back
// without losing what did not read, and a package plan of a bound category overlaid with its
// rendered template.
#include <gtest/gtest.h>

#include "database/app_database.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/plan_pack_dao.hpp"
#include "database/plan_rows.hpp"
#include "db_fixture.hpp"
#include "packs/plan_template_render.hpp"
#include "platform/errors.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

constexpr const char* kPackVariables =
    R"([{"var_name":"book","type":"string"}, {"var_name":"when","type":"weekday"}, {"var_name":"n","type":"integer"}])";
constexpr const char* kPackPlans =
    R"([{"id":1,"desc":"Read {{ book }}","trigger":[{"every":["day"]}],"tag":["books"],"off":false}, 7])";
constexpr const char* kPackTags = R"([{"name":"books"}, 3, {"name":"reading", "description":"d"}])";

class PlanPackDaoTest : public ::testing::Test {
protected:
    void SetUp() override {
        exec("INSERT INTO plan_packages (uuid, name, description, variables_json, plans_json, public_tags_json, seq, "
             "version, updated_at, created_at, sync_status) VALUES (?, 'Reading', 'd', ?, ?, ?, 3, 6, 10, 10, "
             "'applied')",
             {uuidValue(pack), kPackVariables, kPackPlans, kPackTags});
    }
    void exec(const std::string& sql, std::vector<SqlValue> params = {}) {
        runUntilComplete(db->run([sql, params](Tx& tx) { tx.execute(sql, params); }));
    }
    std::vector<std::string> cli(const std::string& sql) { return test::sqliteCliLines(path, sql); }
    PlanPack get() { return *runUntilComplete(db->planPackDao().getPlanPackByUuid(pack)); }

    const Uuid pack = Uuid::generate();
    std::filesystem::path path = test::newDatabasePath("plan_packs");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(path);
};

}  // namespace

// One element of an unknown shape that empties its whole column, or a missing package that
// fails instead of giving none.
TEST_F(PlanPackDaoTest, AStoredPackageLosesOnlyTheElementsThatDoNotRead) {
    const PlanPack p = get();
    EXPECT_EQ(p.uuid, pack);
    EXPECT_EQ(p.model.name, "Reading");
    EXPECT_EQ(p.seq, 3);
    EXPECT_EQ(p.sync.version, 6);
    EXPECT_EQ(p.createdAt, DateTime::fromEpochMillis(10));
    ASSERT_EQ(p.model.variables.size(), 2u);
    EXPECT_EQ(p.model.variables[0].varName, "book");
    EXPECT_EQ(p.model.variables[1].varName, "n");
    ASSERT_EQ(p.model.plans.size(), 1u);
    EXPECT_EQ(p.model.plans[0].id().value, 1);
    ASSERT_EQ(p.model.publicTags.size(), 2u);
    EXPECT_EQ(p.model.publicTags[1].description, "d");
    EXPECT_FALSE(runUntilComplete(db->planPackDao().getPlanPackByUuid(Uuid::generate())).has_value());

    exec("UPDATE plan_packages SET variables_json = '', plans_json = 'not json', public_tags_json = '{}'");
    const PlanPack empty = get();
    EXPECT_TRUE(empty.model.variables.empty() && empty.model.plans.empty() && empty.model.publicTags.empty());
}

// A write back that replaces stored texts by the lossy reading of them, drops the elements that
// did not read when a list was edited, or touches created_at and version.
TEST_F(PlanPackDaoTest, WritingBackKeepsWhatCouldNotBeRead) {
    PlanPack p = get();
    p.model.description = "edited";
    runUntilComplete(db->planPackDao().updatePlanPack(p));
    EXPECT_EQ(cli("SELECT variables_json FROM plan_packages"), (std::vector<std::string>{kPackVariables}));
    EXPECT_EQ(cli("SELECT plans_json FROM plan_packages"), (std::vector<std::string>{kPackPlans}));
    EXPECT_EQ(cli("SELECT public_tags_json FROM plan_packages"), (std::vector<std::string>{kPackTags}));
    EXPECT_EQ(cli("SELECT description || '|' || sync_status || '|' || version || '|' || created_at || '|' || "
                  "(updated_at > 10) FROM plan_packages"),
              (std::vector<std::string>{"edited|pending|6|10|1"}));

    p.model.publicTags.erase(p.model.publicTags.begin());
    p.model.variables.push_back(PlanPackVariable{});
    p.model.variables.back().varName = "added";
    runUntilComplete(db->planPackDao().updatePlanPack(p));
    EXPECT_EQ(cli("SELECT public_tags_json FROM plan_packages"),
              (std::vector<std::string>{R"([{"name":"reading","description":"d"},3])"}));
    const auto vars = nlohmann::ordered_json::parse(cli("SELECT variables_json FROM plan_packages").at(0));
    ASSERT_EQ(vars.size(), 4u);
    EXPECT_EQ(vars[1], nlohmann::ordered_json::parse(R"({"var_name":"when","type":"weekday"})"));
    EXPECT_EQ(vars[3]["var_name"], "added");
    EXPECT_EQ(cli("SELECT plans_json FROM plan_packages"), (std::vector<std::string>{kPackPlans}));

    PlanPack unsaved = p;
    unsaved.uuid.reset();
    EXPECT_THROW(runUntilComplete(db->planPackDao().updatePlanPack(unsaved)), ArgumentError);
}

// A package plan of a bound category generated from its template alone, from its own model
// alone, or with the template rendered without the category's values.
TEST_F(PlanPackDaoTest, APackagePlanIsOverlaidOnItsRenderedTemplate) {
    PlanCatg category;
    category.name = "Reading";
    category.planPack = pack;
    category.variables = {{"book", "Dune"}};
    const Uuid catUuid = runUntilComplete(db->planCategoryDao().insertCategory(category));
    Plan own;
    own.category = catUuid;
    own.packPlanPath = "0.0.0#1";
    own.model.trigger = {DateRP{}};
    own.model.off = true;
    runUntilComplete(db->planDao().insert(own));

    const PlanCatg stored = *runUntilComplete(db->planCategoryDao().getByUuid(catUuid));
    const PlanPack p = *runUntilComplete(db->planPackDao().getPlanPackByUuid(*stored.planPack));
    const std::vector<Plan> plans = runUntilComplete(db->planDao().getPlansOfCategoryWithSubCounts(catUuid));
    ASSERT_EQ(plans.size(), 1u);
    const auto id = packPlanTemplateId(plans[0].packPlanPath);
    ASSERT_EQ(id, 1);
    const PlanTemplate* entry = nullptr;
    for (const PlanTemplate& t : p.model.plans)
        if (t.id().value == *id) entry = &t;
    ASSERT_NE(entry, nullptr);
    const PlanRenderResult rendered = renderPlanTemplate(*entry, p.model.variables, stored.variables);
    ASSERT_TRUE(rendered.ok()) << rendered.error.value_or("");

    const Plan overlaid = planWithTemplateModel(plans[0], *rendered.model);
    EXPECT_EQ(overlaid.model.desc, "Read Dune");
    EXPECT_EQ(overlaid.model.tag, TextList{"books"});
    EXPECT_EQ(overlaid.model.id, 1);
    EXPECT_EQ(overlaid.model.trigger.size(), 2u);
    EXPECT_TRUE(overlaid.model.off);
    EXPECT_EQ(overlaid.uuid, plans[0].uuid);
    EXPECT_EQ(overlaid.numberOfSubs, 0);
}

// The live package list: by seq, a deleted package only when asked, an unreadable row left out
// alone, and again after a write.
TEST_F(PlanPackDaoTest, LivePackListFollowsWritesAndTheDeletedSwitch) {
    exec("INSERT INTO plan_packages (uuid, name, description, seq, deleted, updated_at, created_at) VALUES (?, 'Old', '', 1, 1, 10, 10)",
         {uuidValue(Uuid::generate())});
    // A time stamp beyond what a date can hold makes the row unreadable.
    exec("INSERT INTO plan_packages (uuid, name, description, seq, updated_at, created_at) VALUES (?, 'Broken', '', 2, 10, ?)",
         {uuidValue(Uuid::generate()), std::int64_t{9'000'000'000'000'000}});
    auto names = [](const std::vector<PlanPack>& packs) {
        std::vector<std::string> out;
        for (const PlanPack& p : packs) out.push_back(p.model.name);
        return out;
    };
    std::vector<std::string> live, all;
    const auto liveStream = db->planPackDao().watchPacks(false);
    const auto allStream = db->planPackDao().watchPacks(true);
    auto liveSub = liveStream.listen([&](const auto& p) { live = names(p); });
    auto allSub = allStream.listen([&](const auto& p) { all = names(p); });
    ASSERT_TRUE(test::spinUntil([&] { return !live.empty() && !all.empty(); }));
    EXPECT_EQ(live, std::vector<std::string>{"Reading"});
    EXPECT_EQ(all, (std::vector<std::string>{"Old", "Reading"}));

    PlanPack moved = get();
    moved.seq = 0;
    runUntilComplete(db->planPackDao().updatePlanPack(moved));
    ASSERT_TRUE(test::spinUntil([&] { return all == std::vector<std::string>{"Reading", "Old"}; }))
        << ::testing::PrintToString(all);
}
