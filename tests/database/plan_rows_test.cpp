// Plan rows: the companions that insert and update plans and categories, the overlay of a
// package plan on its rendered template, the template id of a package path, and the state row of
// a plan on a date.
#include <gtest/gtest.h>

#include "database/plan_rows.hpp"

using namespace ksv;
using nlohmann::ordered_json;

namespace {

DateRP planRowsTrigger(const std::string& every) {
    DateRP t;
    t.every = TextList{every};
    return t;
}

}  // namespace

// Columns that a plan's write back would change behind its back (seq, created_at, version,
// enable_sync), a reason stored wrongly, or tags joined with another separator.
TEST(PlanRowsTest, CompanionsWriteThePlansColumns) {
    Plan p;
    p.uuid = Uuid::generate();
    p.seq = 42;
    p.model.desc = "d";
    p.model.tag = {"x", "y"};
    p.model.off = true;
    p.model.comment = "c";
    p.link.progressId = Uuid::generate();
    p.link.pgReason = PgReason::proposed;
    p.sync.enableSync = true;
    p.packPlanPath = "1.0#3";

    const PlanInfosCompanion ins = planInsertCompanion(p);
    EXPECT_NE(ins.uuid.value(), p.uuid);
    EXPECT_EQ(ins.seq.value(), 42);
    EXPECT_EQ(planInsertCompanion(p, 7).seq.value(), 7);
    EXPECT_EQ(ins.tagsJoined.value(), "x,y");
    EXPECT_EQ(ins.pgReason.value(), "proposed");
    EXPECT_EQ(ins.json.value(), p.model.toJsonText());
    EXPECT_TRUE(ins.enableSync.value());
    EXPECT_FALSE(ins.syncStatus.present());
    EXPECT_FALSE(ins.createdAt.present());

    const PlanInfosCompanion up = planUpdateCompanion(p);
    EXPECT_EQ(up.uuid.value(), p.uuid);
    EXPECT_FALSE(up.seq.present());
    EXPECT_FALSE(up.createdAt.present());
    EXPECT_FALSE(up.version.present());
    EXPECT_FALSE(up.enableSync.present());
    EXPECT_EQ(up.syncStatus.value(), SyncStatus::pending);
    EXPECT_EQ(up.lastModifiedBy.value(), "");
    EXPECT_TRUE(up.updatedAt.present());
    EXPECT_TRUE(up.off.value());
    EXPECT_EQ(up.comment.value(), "c");
    EXPECT_EQ(up.packPlanPath.value(), "1.0#3");

    for (const auto& [reason, text] : std::vector<std::pair<std::optional<PgReason>, std::string>>{
             {std::nullopt, "planned"}, {PgReason::planned, "planned"}, {PgReason::proposed, "proposed"}})
        EXPECT_EQ(pgReasonColumn(reason), text);
    p.model.tag.clear();
    EXPECT_EQ(planInsertCompanion(p).tagsJoined.value(), "");
}

// An overlay in which the template wins where the plan says something, the plan's id is used,
// unset limits of the plan are filled from the template, or triggers come in the wrong order.
TEST(PlanRowsTest, TemplateOverlayLetsThePlanWinWhereItSaysSomething) {
    PlanModel rendered;
    rendered.desc = "from template";
    rendered.id = 3;
    rendered.index = 2;
    rendered.trigger = {planRowsTrigger("day")};
    rendered.match = "all";
    rendered.tag = {"t"};
    rendered.at = "08:00";
    rendered.sleep = 5;
    rendered.maxCount = 9;
    rendered.comment = "template comment";
    rendered.assign.via = AssignChannel::web;
    rendered.off = true;

    Plan plan;
    plan.uuid = Uuid::generate();
    plan.seq = 11;
    plan.packPlanPath = "0.0.0#3";
    plan.model.desc = "  \t";
    plan.model.id = 99;
    plan.model.trigger = {planRowsTrigger("week"), planRowsTrigger("month")};
    plan.model.at = "09:30";

    const Plan o = planWithTemplateModel(plan, rendered);
    EXPECT_EQ(o.model.desc, "from template");
    EXPECT_EQ(o.model.id, 3);
    EXPECT_EQ(o.model.index, 2);
    ASSERT_EQ(o.model.trigger.size(), 3u);
    EXPECT_EQ(o.model.trigger[0], TriggerModel(planRowsTrigger("day")));
    EXPECT_EQ(o.model.trigger[2], TriggerModel(planRowsTrigger("month")));
    EXPECT_EQ(o.model.match, "all");
    EXPECT_EQ(o.model.tag, TextList{"t"});
    EXPECT_EQ(o.model.at, "09:30");
    EXPECT_EQ(o.model.sleep, std::nullopt);
    EXPECT_EQ(o.model.maxCount, std::nullopt);
    EXPECT_FALSE(o.model.off);
    EXPECT_EQ(o.model.assign.via, AssignChannel::web);
    EXPECT_EQ(o.model.comment, "template comment");
    EXPECT_EQ(o.uuid, plan.uuid);
    EXPECT_EQ(o.seq, 11);

    plan.model.desc = ordered_json::array({""});
    plan.model.tag = {"own"};
    plan.model.comment = "own comment";
    plan.model.assign.to = AssignTarget::nobody;
    const Plan own = planWithTemplateModel(plan, rendered);
    EXPECT_EQ(own.model.desc, ordered_json::array({""}));
    EXPECT_EQ(own.model.tag, TextList{"own"});
    EXPECT_EQ(own.model.comment, "own comment");
    EXPECT_EQ(own.model.assign.to, AssignTarget::nobody);
    EXPECT_EQ(own.model.assign.via, AssignChannel::app);
}

// Paths read as package plans that are none, or ids read from the wrong part of the path.
TEST(PlanRowsTest, TemplateIdComesAfterTheFirstHash) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"1.0.0#3", 3}, {"v#12", 12}, {"#3", std::nullopt}, {"", std::nullopt}, {"1.0", std::nullopt},
        {"1#x", std::nullopt}, {"1#2#3", std::nullopt}, {"a#-4", -4}, {"a#99999999999999999999", std::nullopt},
    };
    for (const auto& [path, id] : cases) EXPECT_EQ(packPlanTemplateId(path), id) << path;
}

// A category edit that clears a conflict, or variables written as anything but their JSON
// object text.
TEST(PlanRowsTest, CategoryCompanionsKeepAConflictAndWriteVariablesAsText) {
    PlanCatg c;
    c.uuid = Uuid::generate();
    c.name = "n";
    c.variables = {{"a", "1"}};
    c.sync.enableSync = true;
    const PlanCategoriesCompanion ins = planCatgInsertCompanion(c);
    EXPECT_NE(ins.uuid.value(), c.uuid);
    EXPECT_EQ(ins.variablesJson.value(), R"({"a":"1"})");
    EXPECT_EQ(ins.syncStatus.value(), SyncStatus::pending);
    EXPECT_TRUE(ins.enableSync.value());
    EXPECT_EQ(planCatgUpdateCompanion(c).syncStatus.value(), SyncStatus::pending);
    c.sync.syncStatus = SyncStatus::conflict;
    const PlanCategoriesCompanion up = planCatgUpdateCompanion(c);
    EXPECT_FALSE(up.syncStatus.present());
    EXPECT_FALSE(up.uuid.present());
    EXPECT_TRUE(up.updatedAt.present());
    c.variables.clear();
    EXPECT_EQ(planCatgUpdateCompanion(c).variablesJson.value(), "{}");
}

// A state row that keeps a zone, stores "null" for a missing diff, or drops the flag.
TEST(PlanRowsTest, StateRowsHoldTheCodeFlagAndDiff) {
    const Uuid plan = Uuid::generate();
    const PlanStateInDaysCompanion bare = planStateCompanion("2026-03-01", plan, PlanState{});
    EXPECT_EQ(bare.timezone.value(), std::nullopt);
    EXPECT_EQ(bare.needDel.value(), false);
    EXPECT_EQ(bare.diff.value(), std::nullopt);
    EXPECT_EQ(bare.status.value(), 0);
    EXPECT_FALSE(bare.id.present());
    const PlanStateInDaysCompanion full =
        planStateCompanion("2026-03-01", plan, PlanState{PlanStatus::delayOutput, true, ordered_json{{"a", 1}}, 5, "x"});
    EXPECT_EQ(full.status.value(), 3);
    EXPECT_EQ(full.needDel.value(), true);
    EXPECT_EQ(full.diff.value(), std::optional<std::string>(R"({"a":1})"));
}

// A plan read again from a text read before (the day's pass reads each plan twice) given another
// text's model, a model changed by its reader leaking into the next read of the same text, or a
// text that does not read being taken for one that does.
TEST(PlanRowsTest, ARowReadAgainGivesItsOwnTextsModel) {
    const auto textOf = [](const std::string& desc, const std::string& at) {
        PlanModel m;
        m.desc = desc;
        m.at = at;
        m.trigger = {planRowsTrigger("day")};
        return m.toJsonText();
    };
    PlanInfo row;
    row.uuid = Uuid::generate();
    row.pgReason = "planned";
    struct Case {
        std::string json;
        std::string desc;  // what the read plan's description holds
    } cases[] = {
        {textOf("water the plants", "8:00"), "water the plants"},
        {textOf("water the plants", "9:00"), "water the plants"},
        {textOf("feed the cat", "8:00"), "feed the cat"},
        {"{\"desc\":", std::string(PlanModel::kUnreadableDesc)},
        {textOf("water the plants", "8:00"), "water the plants"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        row.json = c.json;
        const PlanModel fresh = PlanModel::parse(c.json);
        for (int read = 0; read < 2; ++read) {
            Plan p = planFromRow(row);
            EXPECT_EQ(p.model, fresh);
            EXPECT_EQ(p.model.desc, ordered_json(c.desc));
            p.model.desc = "changed by the reader";
            p.model.tag.push_back("added by the reader");
        }
        EXPECT_EQ(storedPlanJsonReads(c.json), c.desc != PlanModel::kUnreadableDesc);
    }
    EXPECT_NE(PlanModel::parse(cases[0].json), PlanModel::parse(cases[1].json));
}
