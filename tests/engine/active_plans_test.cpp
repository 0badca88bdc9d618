// Which plans take part in generation, the repair of sub-plan keys and the tag inheritance.
#include <gtest/gtest.h>

#include "engine/active_plans.hpp"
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
