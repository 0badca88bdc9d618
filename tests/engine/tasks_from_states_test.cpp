// The tasks a day's plan states ask for: per status, description sources, start times, zones,
// banner and nobody handling, and the order keys of the kept tasks.
#include <gtest/gtest.h>

#include <map>

#include "engine/tasks_from_states.hpp"
#include "support/day_values.hpp"

using namespace ksv;
using ksv::test::dayPlan;
using ksv::test::uuidOf;

namespace {

using Json = nlohmann::ordered_json;

const CivilDate kStatesDay{2026, 3, 10};

PlanState statesOf(PlanStatus status, std::string content = "") {
    PlanState s;
    s.status = status;
    s.content = std::move(content);
    return s;
}

// Clipping categories held in memory: uuid -> (deleted, contents in order).
struct StatesClippings {
    std::map<Uuid, std::pair<bool, std::vector<std::string>>> categories;
    ClippingTexts texts() const {
        return {[this](const Uuid& c) {
                    auto it = categories.find(c);
                    return it != categories.end() && !it->second.first;
                },
                [this](const Uuid& c, std::optional<std::int64_t> index) -> std::optional<std::string> {
                    const auto& list = categories.at(c).second;
                    if (list.empty()) return std::nullopt;
                    std::int64_t i = index && *index >= 1 ? (*index - 1) % static_cast<std::int64_t>(list.size()) : 0;
                    return list[static_cast<std::size_t>(i)];
                }};
    }
};

Json statesClippingDesc(const Uuid& category, std::optional<std::string> format = std::nullopt) {
    Json desc = {{"source", "clipping"}, {"name", "Quotes"}, {"id", category.toString()}};
    if (format) desc["format"] = *format;
    return desc;
}

}  // namespace

// Each status: handled and delayed make nothing, an exception makes a plain task with the
// service's text even for a plan assigned to nobody, outputs make the plan's task.
TEST(TaskForState, FollowsTheStatus) {
    Plan plan = dayPlan({.id = 1, .at = "07:30", .tag = {"home"}});
    plan.model.desc = "Run";
    plan.model.assign.to = AssignTarget::nobody;
    plan.model.style = StyleModel{};
    plan.model.style->reminder = true;
    plan.link.progressId = uuidOf(50);
    const StatesClippings none;
    for (auto status : {PlanStatus::beenHandled, PlanStatus::shouldDelay})
        EXPECT_FALSE(taskForState(plan, kStatesDay, statesOf(status), nullptr, "", none.texts()));

    auto failed = taskForState(plan, kStatesDay, statesOf(PlanStatus::catchException, "boom"), nullptr, "", none.texts());
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->content, "boom");
    EXPECT_EQ(failed->assign.to, AssignTarget::myself);
    EXPECT_FALSE(failed->style);
    EXPECT_FALSE(failed->startTime);
    EXPECT_EQ(failed->planPk, plan.uuid);

    for (auto status : {PlanStatus::shouldOutput, PlanStatus::delayOutput}) {
        auto task = taskForState(plan, kStatesDay, statesOf(status), nullptr, "", none.texts());
        ASSERT_TRUE(task);
        EXPECT_EQ(task->content, "Run");
        ASSERT_TRUE(task->startTime);
        EXPECT_EQ(task->startTime->hour(), 7);
        EXPECT_EQ(task->startTime->minute(), 30);
        EXPECT_EQ(task->date, wallDate(kStatesDay));
        EXPECT_EQ(task->assign.to, AssignTarget::nobody);
        EXPECT_EQ(task->tag, std::vector<std::string>{"home"});
        EXPECT_EQ(task->link.progressId, uuidOf(50));
        EXPECT_EQ(task->link.pgReason, PgReason::proposed);
        EXPECT_FALSE(task->uuid);
    }
}

// Start times are wall readings of the zone they were resolved in: the plan's zone first, the
// settings' zone otherwise; an empty plan zone means the machine's clock and no task zone.
TEST(TaskForState, ResolvesStartInThePlansZoneElseTheSettings) {
    const StatesClippings none;
    Plan zoned = dayPlan({.id = 1, .at = "07:30"});
    zoned.timezone = "Asia/Tokyo";
    auto a = taskForState(zoned, kStatesDay, statesOf(PlanStatus::shouldOutput), nullptr, "Europe/Berlin", none.texts());
    ASSERT_TRUE(a && a->startTime);
    EXPECT_EQ(a->timezone, std::optional<std::string>("Asia/Tokyo"));
    EXPECT_EQ(a->startTime->hour(), 7);

    Plan emptyZone = dayPlan({.id = 2, .at = "07:30"});
    emptyZone.timezone = "";
    auto b = taskForState(emptyZone, kStatesDay, statesOf(PlanStatus::shouldOutput), nullptr, "Asia/Tokyo", none.texts());
    ASSERT_TRUE(b && b->startTime);
    EXPECT_FALSE(b->timezone);
    EXPECT_EQ(b->startTime->hour(), 7);
    EXPECT_EQ(b->startTime->minute(), 30);
}

// Descriptions: placeholders filled from the day's tables (kept without them), the list entry
// the index picks, and clipping categories (missing, empty, index counting round, format).
TEST(TaskForState, BuildsTheDescription) {
    StatesClippings clips;
    const Uuid quotes = uuidOf(70), empty = uuidOf(71), gone = uuidOf(72);
    clips.categories[quotes] = {false, {"one", "two", "three"}};
    clips.categories[empty] = {false, {}};
    clips.categories[gone] = {true, {"x"}};
    const Json tables = {{"city", "Lyon"}};
    auto content = [&](Json desc, std::optional<std::int64_t> index, const Json* t) {
        Plan p = dayPlan({.id = 1});
        p.model.desc = std::move(desc);
        p.model.index = index;
        return taskForState(p, kStatesDay, statesOf(PlanStatus::shouldOutput), t, "", clips.texts())->content;
    };
    EXPECT_EQ(content("Walk in {{ city }}", std::nullopt, &tables), "Walk in Lyon");
    EXPECT_EQ(content("Walk in {{ city }}", std::nullopt, nullptr), "Walk in {{ city }}");
    EXPECT_EQ(content("Walk in {{ town }}", std::nullopt, &tables), "Walk in {{town}}");
    EXPECT_EQ(content(Json::array({"a", "b", "c"}), 5, nullptr), "b");
    EXPECT_EQ(content(statesClippingDesc(quotes), 5, nullptr), "two");
    EXPECT_EQ(content(statesClippingDesc(quotes), std::nullopt, nullptr), "one");
    EXPECT_EQ(content(statesClippingDesc(quotes, "Today: {{ content }}"), 3, nullptr), "Today: three");
    EXPECT_EQ(content(statesClippingDesc(empty), 1, nullptr), "Clipping category is empty: Quotes");
    EXPECT_EQ(content(statesClippingDesc(gone), 1, nullptr), "Clipping category not found: Quotes");
    EXPECT_EQ(content(statesClippingDesc(uuidOf(99)), 1, nullptr), "Clipping category not found: Quotes");
}

// The whole build: banner tasks done and first, nobody's tasks dropped, one state per plan kept,
// keys from one spread in the final order, and a state list longer than the plans refused.
TEST(BuildTasksFromStates, OrdersDropsAndKeys) {
    Plan late = dayPlan({.id = 1, .at = "18:00"});
    late.model.desc = "late";
    Plan banner = dayPlan({.id = 2, .at = "20:00"});
    banner.model.desc = "banner";
    banner.model.style = StyleModel{};
    banner.model.style->showInBanner = true;
    Plan nobody = dayPlan({.id = 3});
    nobody.model.desc = "nobody";
    nobody.model.assign.to = AssignTarget::nobody;
    Plan early = dayPlan({.id = 4, .at = "06:00"});
    early.model.desc = "early";
    Plan delayed = dayPlan({.id = 5});
    const std::vector<Plan> plans = {late, banner, nobody, early, delayed};
    NewState state;
    state.planStates = {statesOf(PlanStatus::shouldOutput), statesOf(PlanStatus::shouldOutput),
                        statesOf(PlanStatus::shouldOutput), statesOf(PlanStatus::shouldOutput),
                        statesOf(PlanStatus::shouldDelay)};
    const StatesClippings none;
    const BuiltDay day = buildTasksFromStates(plans, state, kStatesDay, "", none.texts());
    ASSERT_EQ(day.tasks.size(), 3u);
    EXPECT_EQ(test::contentsOf(day.tasks), (std::vector<std::string>{"banner", "early", "late"}));
    EXPECT_TRUE(day.tasks[0].done);
    EXPECT_FALSE(day.tasks[1].done);
    EXPECT_EQ(day.planStates.size(), 5u);
    const std::int64_t quarter = std::int64_t{1} << 29;
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(day.tasks[k].seq, quarter * static_cast<std::int64_t>(k + 1), 16);

    state.planStates.push_back(statesOf(PlanStatus::shouldOutput));
    EXPECT_THROW(buildTasksFromStates(plans, state, kStatesDay, "", none.texts()), ArgumentError);
}
