// The plan lists' filter (account, keyword words in any order and case, any one tag, top-level
// only), the grouping by category, the combined value's error order, and a live list following
// writes and the filter.
#include <gtest/gtest.h>

#include "app/app_providers.hpp"
#include "app/filter_providers.hpp"
#include "database/app_database.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_dao.hpp"
#include "plans/plan_providers.hpp"
#include "platform/event_loop.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "support/day_values.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

// These tests check how plans are filtered, grouped by category and delivered live. The first
// three pass in-memory values to plain functions and compare the results, with small numbers
// standing for plans, accounts and categories. The others open a database in a fresh directory,
// subscribe to a provider and spin the event loop until a read or the listener shows the expected
// state. The subscription is held to the end of each of those tests, so later changes still
// arrive.
struct PlanValues {
    int id;
    // JSON, because a description may be one string or a list of strings.
    nlohmann::ordered_json desc = "";
    std::string comment{};
    std::vector<std::string> tags{};
    std::optional<int> parent{};
    std::optional<int> account{};
    std::optional<int> category{};
};

// Accounts start at 100 and categories at 200, so account 1 becomes uuidOf(101) and category 1
// uuidOf(201), apart from the plan ids. A parent gets no offset because it is itself a plan id.
Plan planOf(const PlanValues& v) {
    Plan p;
    p.uuid = test::uuidOf(v.id);
    p.model.desc = v.desc;
    p.model.comment = v.comment;
    p.model.tag = v.tags;
    if (v.parent) p.link.parentId = test::uuidOf(*v.parent);
    if (v.account) p.link.progressId = test::uuidOf(100 + *v.account);
    if (v.category) p.category = test::uuidOf(200 + *v.category);
    return p;
}

std::vector<int> idsOf(const std::vector<Plan>& plans) {
    std::vector<int> out;
    // Reads the number back from the last of the 16 uuid bytes, so ids must fit in one byte.
    for (const Plan& p : plans) out.push_back(p.uuid.bytes()[15]);
    return out;
}

}  // namespace

TEST(PlanProvidersTest, MatchesAllKeywords) {
    struct Case {
        const char* text;
        const char* keyword;
        bool matches;
    };
    // Case is folded beyond ASCII, so "ÄPFEL" meets "äpfel", but "ß" is not expanded to "ss". Each
    // word must be found: "run evening" fails on its second word.
    const Case cases[] = {
        {"Morning Run in the park", "run  morning", true},  // two spaces: the empty part matches
        {"Morning Run", "RUN", true},
        {"Morning Run", "run evening", false},
        {"Straße fegen", "STRASSE", false},
        {"ÄPFEL kaufen", "äpfel", true},
        {"anything", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.keyword);
        EXPECT_EQ(matchesAllKeywords(c.text, c.keyword), c.matches);
    }
}

TEST(PlanProvidersTest, FilterPlans) {
    // Plan 3 is a sub-plan of plan 1 and shares its account; it is the one that shows whether
    // children are kept.
    const std::vector<Plan> plans = {
        planOf({1, "Morning run", "", {"sport"}, std::nullopt, 1}),
        planOf({2, nlohmann::ordered_json::array({"Read a chapter", "Read the news"}), "", {"mind", "home"}}),
        planOf({3, "Stretch", "after the run", {"sport"}, 1, 1}),
        planOf({4, "Water plants", "", {"home"}, std::nullopt, 2}),
    };
    struct Case {
        const char* what;
        SearchModel filter;
        std::vector<int> kept;
    };
    SearchModel none, byAccount, byKeyword, byListDesc, byComment, byTags, withChildren;
    none.includeChildren = true;
    // Account 1 belongs to plans 1 and 3. Without includeChildren the sub-plan 3 would drop out
    // and the case would prove less.
    byAccount.pgrId = test::uuidOf(101);
    byAccount.includeChildren = true;
    byKeyword.keyword = "run";
    // Both words are in the second text, "Read the news"; looking at the first text alone would
    // miss "news".
    byListDesc.keyword = "news read";
    byListDesc.includeChildren = true;
    byComment.keyword = "after run";
    byComment.includeChildren = true;
    // No plan has "garden", so plans 2 and 4 are kept by "home" alone.
    byTags.tags = OrderedSet<std::string>{"garden", "home"};
    withChildren.keyword = "run";
    withChildren.includeChildren = true;
    const Case cases[] = {
        {"nothing set, children kept", none, {1, 2, 3, 4}},
        {"default: top-level only", SearchModel{}, {1, 2, 4}},
        {"account", byAccount, {1, 3}},
        {"keyword never lists a child without includeChildren", byKeyword, {1}},
        {"keyword in any text of a list description", byListDesc, {2}},
        {"keyword in the comment", byComment, {3}},
        {"second tag alone", byTags, {2, 4}},
        {"keyword with children", withChildren, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(idsOf(filterPlans(plans, c.filter)), c.kept);
    }
}

TEST(PlanProvidersTest, GroupsByCategoryInListOrder) {
    // Plans 1 and 3 share a category with plan 2 between them, so grouping must gather plans that
    // are not neighbours and keep their order.
    const auto groups = groupPlansByCategory(
        {planOf({1, "a", "", {}, std::nullopt, std::nullopt, 1}), planOf({2, "b"}),
         planOf({3, "c", "", {}, std::nullopt, std::nullopt, 1})});
    ASSERT_EQ(groups.size(), 2u);
    // Having no category is a key of its own, so plan 2 is not lost.
    EXPECT_EQ(idsOf(groups.at(std::nullopt)), std::vector<int>{2});
    EXPECT_EQ(idsOf(groups.at(test::uuidOf(201))), (std::vector<int>{1, 3}));
}

// The combined value is loading until both lists are there; a failed category list is its error
// even with the plans loaded.
TEST(PlanProvidersTest, CombinedWaitsForBothAndShowsTheCategoriesFailure) {
    const auto dir = test::freshDir("combined");
    auto db = AppDatabase::forPath(dir / "kestrova.db");
    ProviderContainer c({planCatgProvider.overrideWith([](Ref) {
                             StreamController<std::vector<PlanCatg>> controller;
                             // The error is posted to the event loop and not added at once, so the
                             // first read below still finds the value loading. The lambda takes
                             // its own copy of the controller, as the local one ends when this
                             // function returns.
                             EventLoop::instance().post([controller]() mutable {
                                 controller.addError(std::make_exception_ptr(StateError("categories")));
                             });
                             return controller.stream();
                         }),
                         sharedPreferencesProvider.overrideWithValue(
                             std::make_shared<PreferenceStore>(dir / "prefs.json")),
                         databaseProvider.overrideWithValue(db.get())});
    auto sub = c.listen(combinedProvider, [](const auto&, const auto&) {});
    EXPECT_TRUE(c.read(combinedProvider).isLoading());
    // Waits for the plans as well as the error; with the error alone, the check would not show
    // that it wins over loaded plans.
    ASSERT_TRUE(test::spinUntil([&] {
        return c.read(allCategoriesWithPlansProvider(false)).valueOrNull() && c.read(combinedProvider).error();
    }));
    try {
        std::rethrow_exception(c.read(combinedProvider).error());
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "categories");
    }
}

// A provider over a live query keeps following it: a list read once and never again after its
// first result would miss every later write.
TEST(PlanProvidersTest, CategoryListFollowsWrites) {
    const auto dir = test::freshDir("plancatg");
    auto db = AppDatabase::forPath(dir / "kestrova.db");
    ProviderContainer c({databaseProvider.overrideWithValue(db.get())});
    std::vector<std::string> names;
    auto sub = c.listen(
        planCatgProvider,
        [&](const auto&, const AsyncValue<std::vector<PlanCatg>>& v) {
            if (!v.valueOrNull()) return;
            // Each value is the whole list, so the names are replaced and not appended.
            names.clear();
            for (const PlanCatg& k : *v.valueOrNull()) names.push_back(k.name);
        },
        nullptr, true);
    // Each insert completes before the next starts, so the list has to follow separate writes.
    for (const char* name : {"Health", "Home"}) {
        PlanCatg category;
        category.name = name;
        runUntilComplete(db->planCategoryDao().insertCategory(category));
    }
    ASSERT_TRUE(test::spinUntil([&] { return names.size() == 2; })) << ::testing::PrintToString(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Health", "Home"}));
}

// A sub-plan brought back from the trash outlives its parent's deletion for ever; the category's
// list must still show it, at the top level, and no longer show the one left in the trash.
TEST(PlanProvidersTest, ASubPlanThatOutlivesItsParentIsListedAtTheTop) {
    const auto dir = test::freshDir("outlived");
    auto db = AppDatabase::forPath(dir / "kestrova.db");
    ProviderContainer c({sharedPreferencesProvider.overrideWithValue(std::make_shared<PreferenceStore>(dir / "prefs.json")),
                         databaseProvider.overrideWithValue(db.get())});
    const Uuid home = test::uuidOf(201);
    std::vector<Uuid> ids;
    for (int i = 0; i < 3; ++i) {
        Plan p = planOf({.id = i, .desc = "p" + std::to_string(i)});
        p.seq = i;
        p.category = home;
        // Plan 0 is the parent of 1 and 2. Its insert has completed by then, so ids.front() is its
        // stored uuid.
        if (i) p.link.parentId = ids.front();
        ids.push_back(runUntilComplete(db->planDao().insert(p)));
    }
    const Uuid parent = ids[0], restored = ids[1], trashed = ids[2];
    // The order matters: the first call puts all three in the trash, the second brings back only
    // p1.
    runUntilComplete(db->planDao().softDeleteWithSubPlans(parent));
    runUntilComplete(db->planDao().restoreWithSubPlans(restored));

    std::vector<std::string> shown;
    const PlansOfCategory arg{.categoryUuid = home, .ignoreFilter = false};
    auto sub = c.listen(
        plansOfCatgProvider(arg),
        [&](const auto&, const AsyncValue<std::vector<Plan>>& v) {
            if (!v.valueOrNull()) return;
            shown.clear();
            // get<std::string> throws on a list description; the plans here have plain strings.
            for (const Plan& p : *v.valueOrNull()) shown.push_back(p.model.desc.get<std::string>());
        },
        nullptr, true);
    // While the parent is in the trash its restored sub-plan is not a top-level plan.
    ASSERT_TRUE(test::spinUntil([&] { return c.read(plansOfCatgProvider(arg)).valueOrNull() != nullptr; }));
    // shown also starts out empty, so the wait for a loaded value is what makes this check mean an
    // empty list.
    EXPECT_EQ(shown, std::vector<std::string>{});

    runUntilComplete(db->planDao().deleteForever(parent));
    ASSERT_TRUE(test::spinUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, std::vector<std::string>{"p1"});
    // The trashed sub-plan's row is gone, not just marked deleted, while the restored one stays
    // with its parent link cleared. That cleared link makes p1 a top-level plan.
    EXPECT_FALSE(runUntilComplete(db->planDao().getByUuid(trashed)).has_value());
    EXPECT_FALSE(runUntilComplete(db->planDao().getByUuid(restored))->link.parentId.has_value());
}
