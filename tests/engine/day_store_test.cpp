// Applying a day's plan states to the plans: diffs, deletion, the rotation of list descriptions
// and the parent links of generated entries.
#include <gtest/gtest.h>

#include "database/plan_state_dao.hpp"
#include "database/table_names.hpp"
#include "engine/day_store.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/day_values.hpp"

using namespace ksv;
using ksv::test::dayPlan;
using ksv::test::uuidOf;

namespace {

using Json = nlohmann::ordered_json;

PlanState storeState(PlanStatus status, std::optional<Json> diff = std::nullopt, bool needDel = false) {
    PlanState s;
    s.status = status;
    s.diff = std::move(diff);
    if (needDel) s.needDel = true;
    return s;
}

Plan storeTwoTriggers() {
    Plan p = dayPlan({.id = 1, .at = "07:00"});
    DateRP first;
    first.every = TextList{"mon"};
    DateRP second;
    second.every = TextList{"tue"};
    p.model.trigger = {first, second};
    return p;
}

}  // namespace

// A trigger diff keeps "_" entries, gives a map without pattern the existing one, drops nulls;
// other keys are set or removed; a package plan's trigger and desc are its package's.
TEST(ApplyStateDiff, PatchesTheDefinition) {
    const Plan plan = storeTwoTriggers();
    const Json diff = {{"trigger", Json::array({"_", {{"every", Json::array({"fri"})}}, nullptr})},
                       {"at", "09:00"},
                       {"sleep", 2}};
    const Plan patched = applyStateDiff(storeState(PlanStatus::shouldOutput, diff), plan);
    ASSERT_EQ(patched.model.trigger.size(), 2u);
    EXPECT_EQ(patched.model.trigger[0], plan.model.trigger[0]);
    const auto* second = std::get_if<DateRP>(&patched.model.trigger[1]);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->every, (std::optional<TextList>(TextList{"fri"})));
    EXPECT_EQ(patched.model.at, std::optional<std::string>("09:00"));
    EXPECT_EQ(patched.model.sleep, std::optional<std::int64_t>(2));
    EXPECT_FALSE(patched.deleted);

    const Plan removed = applyStateDiff(storeState(PlanStatus::beenHandled, Json{{"at", nullptr}}, true), plan);
    EXPECT_FALSE(removed.model.at);
    EXPECT_TRUE(removed.deleted);

    Plan pack = plan;
    pack.packPlanPath = "1.0.0#4";
    const Plan packPatched =
        applyStateDiff(storeState(PlanStatus::shouldOutput, Json{{"trigger", Json::array()}, {"desc", "x"}, {"at", "10:00"}}), pack);
    EXPECT_EQ(packPatched.model.trigger, plan.model.trigger);
    EXPECT_EQ(packPatched.model.desc, plan.model.desc);
    EXPECT_EQ(packPatched.model.at, std::optional<std::string>("10:00"));

    EXPECT_ANY_THROW(applyStateDiff(storeState(PlanStatus::shouldOutput, Json{{"trigger", Json::array({{{"pattern", "Nope"}}})}}), plan));
}

// The rotation of a list description, as a table: index going round, a queue losing its head,
// and the cases that do not rotate.
TEST(AdvanceDescIndex, RotatesListDescriptions) {
    struct Case {
        const char* name;
        Json desc;
        std::optional<std::int64_t> index;
        PlanStatus status;
        std::optional<std::int64_t> expectedIndex;
        std::optional<Json> expectedDesc;  // none: no rotation at all
    };
    const Json three = Json::array({"a", "b", "c"});
    const std::vector<Case> cases = {
        {"index 2 of 3", three, 2, PlanStatus::shouldOutput, 3, three},
        {"index 3 wraps", three, 3, PlanStatus::delayOutput, 1, three},
        {"index beyond the list", three, 7, PlanStatus::shouldOutput, 2, three},
        {"negative index", three, -1, PlanStatus::shouldOutput, 3, three},
        {"queue", three, std::nullopt, PlanStatus::shouldOutput, std::nullopt, Json::array({"b", "c"})},
        {"empty queue", Json::array(), std::nullopt, PlanStatus::shouldOutput, std::nullopt, Json::array()},
        {"empty list with index", Json::array(), 2, PlanStatus::shouldOutput, std::nullopt, std::nullopt},
        {"not output", three, 2, PlanStatus::shouldDelay, std::nullopt, std::nullopt},
        {"text desc", "plain", 2, PlanStatus::shouldOutput, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Plan p = dayPlan({.id = 1});
        p.model.desc = c.desc;
        p.model.index = c.index;
        const auto out = advanceDescIndex(storeState(c.status), p);
        ASSERT_EQ(out.has_value(), c.expectedDesc.has_value()) << c.name;
        if (!out) continue;
        EXPECT_EQ(out->model.index, c.expectedIndex) << c.name;
        EXPECT_EQ(out->model.desc, *c.expectedDesc) << c.name;
    }
}

// Sub-plans' entries point at the entry their parent plan made on the date, or at none.
TEST(LinkGeneratedParents, PointsAtTheParentPlansEntry) {
    std::vector<TaskModel> tasks = {test::dayTask({.plan = 1}), test::dayTask({.plan = 2, .parentPlan = 1}),
                                    test::dayTask({.plan = 3, .parentPlan = 9}), test::dayTask({})};
    const std::vector<Uuid> uuids = {uuidOf(101), uuidOf(102), uuidOf(103), uuidOf(104)};
    std::vector<std::pair<Uuid, std::optional<Uuid>>> calls;
    linkGeneratedParents(std::span<const TaskModel>(tasks), uuids,
                         [&](const Uuid& u, const std::optional<Uuid>& parent) { calls.emplace_back(u, parent); });
    EXPECT_EQ(calls, (std::vector<std::pair<Uuid, std::optional<Uuid>>>{{uuidOf(102), uuidOf(101)},
                                                                        {uuidOf(103), std::nullopt}}));
}

// A plan whose stored definition does not read keeps that text through the day mark: a state's
// diff is not laid over its stand-in (which would overwrite the text, or be refused as a switch
// and fail the day), while a deletion still applies; a readable plan still takes its diff.
TEST(MarkDayGenerated, KeepsAnUnreadableDefinition) {
    struct Case {
        const char* name;
        const char* storedJson;  // none: the plan's own readable definition
        Json diff;
        bool needDel;
        const char* expectedJsonPart;  // what the stored text must contain afterwards
        std::int64_t expectedDeleted;
    };
    const std::vector<Case> cases = {
        {"switch off", "{not json", Json{{"off", true}}, false, "{not json", 0},
        {"other key", "{not json", Json{{"sleep", 2}}, false, "{not json", 0},
        {"deleted", "{not json", Json{{"sleep", 2}}, true, "{not json", 1},
        {"readable", nullptr, Json{{"sleep", 2}}, false, "\"sleep\":2", 0},
    };
    const CivilDate date{2026, 3, 10};
    for (const auto& c : cases) {
        auto db = AppDatabase::forPath(test::freshDir("mark_unreadable") / "kestrova.db");
        test::DayPlanRow row{.model = test::everyDayPlanModel("Readable")};
        auto seed = [&](Tx& tx) {
            test::insertDayPlan(tx, *db, row);
            if (c.storedJson)
                tx.execute("UPDATE plan_infos SET json = ?", table_names::params({std::string(c.storedJson)}));
            Plan plan;
            plan.uuid = row.uuid;
            const Plan plans[] = {plan};
            const PlanState states[] = {storeState(PlanStatus::shouldOutput, c.diff, c.needDel)};
            db->planStateDao().saveStatesOfDate(tx, date, plans, states);
        };
        test::runSpinning(db->transaction(seed));
        auto mark = [&](Tx& tx) { markDayGenerated(tx, *db, date); };
        EXPECT_NO_THROW(test::runSpinning(db->transaction(mark))) << c.name;
        const std::string part = c.expectedJsonPart;
        EXPECT_EQ(test::countOf(*db, "SELECT COUNT(*) FROM plan_infos WHERE instr(json, '" + part + "') > 0"), 1)
            << c.name;
        EXPECT_EQ(test::countOf(*db, "SELECT deleted FROM plan_infos"), c.expectedDeleted) << c.name;
        EXPECT_EQ(test::countOf(*db, "SELECT plan_is_updated FROM events_in_day"), 1) << c.name;
    }
}

// A day's states rewrite only the plans they change: a plan whose state changes nothing keeps its
// row as it was (still synced, same time stamp), so a generated day does not send every plan to
// the other devices; a rotated list, a diff or a deletion is still written and marked pending.
TEST(MarkDayGenerated, WritesOnlyThePlansItChanges) {
    struct Case {
        const char* name;
        PlanModel model;
        PlanState state;
        bool written;
    };
    PlanModel list = test::everyDayPlanModel("unused");
    list.desc = Json::array({"one", "two", "three"});
    list.index = 1;
    const std::vector<Case> cases = {
        {"plain description", test::everyDayPlanModel("Stretch"), storeState(PlanStatus::shouldOutput), false},
        {"put off today", list, storeState(PlanStatus::shouldDelay), false},
        {"list turns over", list, storeState(PlanStatus::shouldOutput), true},
        {"diff", test::everyDayPlanModel("Stretch"), storeState(PlanStatus::shouldOutput, Json{{"sleep", 2}}), true},
        {"deleted", test::everyDayPlanModel("Stretch"), storeState(PlanStatus::shouldOutput, std::nullopt, true), true},
    };
    const CivilDate date{2026, 3, 10};
    for (const auto& c : cases) {
        auto db = AppDatabase::forPath(test::freshDir("mark_writes") / "kestrova.db");
        test::DayPlanRow row{.model = c.model};
        auto seed = [&](Tx& tx) {
            test::insertDayPlan(tx, *db, row);
            tx.execute("UPDATE plan_infos SET sync_status = 'synced', updated_at = 1234");
            Plan plan;
            plan.uuid = row.uuid;
            const Plan plans[] = {plan};
            const PlanState states[] = {c.state};
            db->planStateDao().saveStatesOfDate(tx, date, plans, states);
        };
        test::runSpinning(db->transaction(seed));
        auto mark = [&](Tx& tx) { markDayGenerated(tx, *db, date); };
        test::runSpinning(db->transaction(mark));
        EXPECT_EQ(test::countOf(*db, "SELECT COUNT(*) FROM plan_infos WHERE sync_status = 'pending' AND updated_at <> 1234"),
                  c.written ? 1 : 0)
            << c.name;
        EXPECT_EQ(test::countOf(*db, "SELECT plan_is_updated FROM events_in_day"), 1) << c.name;
    }
}
