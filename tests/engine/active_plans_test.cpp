// Which plans take part in generation, the repair of sub-plan keys and the tag inheritance.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/active_plans.hpp"
#include "platform/logger.hpp"
#include "support/day_generation_fixture.hpp"
#include "support/day_values.hpp"

using namespace ksv;
using ksv::test::dayPlan;
using ksv::test::uuidOf;

namespace {

Plan activeTriggered(test::DayPlanValues given) {
    Plan p = dayPlan(given);
    p.model.trigger = {DateRP{}};
    return p;
}

std::vector<int> activeIds(const std::vector<Plan>& plans) {
    std::vector<int> out;
    for (const auto& p : plans) out.push_back(p.uuid.bytes()[15]);
    return out;
}

}  // namespace

// Triggered plans, parents with sub-plans and triggerless sub-plans of a triggered parent take
// part; an off sub-plan, an orphan, and every package plan do not.
TEST(FilterActivePlans, KeepsWhatGenerates) {
    Plan parentWithSubs = dayPlan({.id = 2});
    parentWithSubs.numberOfSubs = 1;
    Plan offSub = dayPlan({.id = 4, .parent = 1});
    offSub.model.off = true;
    Plan pack = activeTriggered({.id = 6});
    pack.packPlanPath = "1.0.0#3";
    const std::vector<Plan> plans = {activeTriggered({.id = 1}), parentWithSubs, dayPlan({.id = 3, .parent = 1}),
                                     offSub, dayPlan({.id = 5, .parent = 9}), pack, dayPlan({.id = 7})};
    EXPECT_EQ(activeIds(filterActivePlans(plans)), (std::vector<int>{1, 2, 3}));
}

// The repairs of the examples: children out of order before a next plan get evenly spread keys
// between parent and next; a family that runs into the next plan's key gets parent + 1, + 2.
TEST(FixSubPlanSeqs, RepairsOutOfOrderChildren) {
    auto repairs = [](std::vector<Plan> plans) {
        std::vector<std::pair<int, std::int64_t>> out;
        for (const auto& [plan, seq] : fixSubPlanSeqs(plans)) out.emplace_back(plan.uuid.bytes()[15], seq);
        return out;
    };
    using Repairs = std::vector<std::pair<int, std::int64_t>>;
    EXPECT_EQ(repairs({dayPlan({.id = 1, .seq = 100}), dayPlan({.id = 2, .parent = 1, .seq = 120}),
                       dayPlan({.id = 3, .parent = 1, .seq = 110}), dayPlan({.id = 4, .seq = 200})}),
              (Repairs{{2, 133}, {3, 166}}));
    EXPECT_EQ(repairs({dayPlan({.id = 1, .seq = 100}), dayPlan({.id = 2, .parent = 1, .seq = 101}),
                       dayPlan({.id = 3, .parent = 1, .seq = 102}), dayPlan({.id = 4, .seq = 102})}),
              (Repairs{{2, 101}, {3, 102}}));
    EXPECT_TRUE(repairs({dayPlan({.id = 1, .seq = 100}), dayPlan({.id = 2, .parent = 1, .seq = 110}),
                         dayPlan({.id = 5, .parent = 2, .seq = 115}), dayPlan({.id = 4, .seq = 200})})
                    .empty())
        << "a grandchild is part of the family, not the next plan";
    const auto last = repairs({dayPlan({.id = 1, .seq = 100}), dayPlan({.id = 2, .parent = 1, .seq = 90})});
    ASSERT_EQ(last.size(), 1u);
    EXPECT_GT(last[0].second, 100) << "without a next plan the keys spread above the parent";
}

// Parent tags first, then the child's own that are new; one level only.
TEST(MergeParentTags, ParentTagsFirstOneLevel) {
    const auto merged = mergeParentTags({dayPlan({.id = 1, .tag = {"a", "c"}}),
                                         dayPlan({.id = 2, .tag = {"b", "a"}, .parent = 1}),
                                         dayPlan({.id = 3, .tag = {"g"}, .parent = 2})});
    EXPECT_EQ(merged[1].model.tag, (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(merged[2].model.tag, (std::vector<std::string>{"b", "a", "g"}));
}

namespace {

// A category bound to a package of two templates, with a package plan on each side of one of
// its own plans by key.
struct ActivePacked {
    test::DayPackRows pack;
    test::DayPlanRow first, own, second;
};

ActivePacked activePackedCategory(std::function<void(ActivePacked&)> change) {
    ActivePacked a;
    PlanModel early = test::everyDayPlanModel("Early {{ who }}", "06:00");
    early.tag = {"pack"};
    a.pack.variables = nlohmann::json::array({{{"var_name", "who"}, {"type", "string"}}});
    a.pack.templates = nlohmann::json::array({test::dayTemplateOf(early, 1),
                                              test::dayTemplateOf(test::everyDayPlanModel("Late"), 2)});
    a.pack.values = {{"who", "bird"}};
    a.first = {.seq = 10, .category = a.pack.category, .packPlanPath = "2.1.0#1"};
    a.first.model.tag = {"mine"};
    a.first.model.trigger = {DateRP{}};
    a.own = {.model = test::everyDayPlanModel("Own"), .seq = 20, .category = a.pack.category};
    a.second = {.seq = 30, .category = a.pack.category, .packPlanPath = "2.1.0#2"};
    a.second.model.desc = "Late, but mine";
    if (change) change(a);
    return a;
}

}  // namespace

// Package plans join their category's plans by key, rendered with the category's values under
// their own definition (own tags and desc win, rendered triggers come first); a deleted or a
// missing package leaves only the category's own plans, a closed category none.
TEST(CollectActivePlans, AddsRenderedPackagePlans) {
    struct Case {
        const char* name;
        std::function<void(ActivePacked&)> change;
        std::vector<std::string> expected;  // the descs, in generation order
        const char* logged = nullptr;       // part of a warning the case must leave
    };
    const std::vector<Case> cases = {
        {"bound", nullptr, {"Early bird", "Own", "Late, but mine"}},
        {"package deleted", [](ActivePacked& a) { a.pack.packDeleted = true; }, {"Own"}},
        {"package missing", [](ActivePacked& a) { a.pack.withPackRow = false; }, {"Own"}, "is missing"},
        {"category closed", [](ActivePacked& a) { a.pack.categoryClosed = true; }, {}},
    };
    for (const auto& c : cases) {
        auto db = AppDatabase::forPath(test::freshDir("active_packs") / "kestrova.db");
        const ActivePacked a = activePackedCategory(c.change);
        auto seed = [&](Tx& tx) {
            test::insertDayPack(tx, *db, a.pack);
            for (const auto* p : {&a.first, &a.own, &a.second}) test::insertDayPlan(tx, *db, *p);
        };
        test::runSpinning(db->transaction(seed));
        Logger::instance().clearRecent();
        auto collect = [&](Tx& tx) { return collectActivePlans(tx, *db); };
        const std::vector<Plan> plans = test::runSpinning(db->run(collect));
        std::vector<std::string> descs;
        for (const Plan& p : plans) descs.push_back(p.model.resolvedDesc());
        EXPECT_EQ(descs, c.expected) << c.name;
        if (c.logged) {
            const auto entries = Logger::instance().recent();
            EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const LogEntry& e) {
                return e.level == LogLevel::warning && e.message.find(c.logged) != std::string::npos;
            })) << c.name;
        }
        if (std::string(c.name) != "bound" || plans.size() != 3) continue;
        const Plan& early = plans[0];
        EXPECT_EQ(early.uuid, a.first.uuid);
        EXPECT_EQ(early.model.tag, std::vector<std::string>{"mine"});
        EXPECT_EQ(early.model.at, std::optional<std::string>("06:00"));
        EXPECT_EQ(early.model.id, std::optional<std::int64_t>(1));
        ASSERT_EQ(early.model.trigger.size(), 2u);
        EXPECT_EQ(early.model.trigger[0], test::everyDayPlanModel("").trigger[0]) << "rendered triggers first";
        EXPECT_EQ(early.packPlanPath, "2.1.0#1");
    }
}
