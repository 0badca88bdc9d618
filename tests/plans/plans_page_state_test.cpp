// The plans page's rules: the title, which list a current category shows, the menu by the
// has-plans test (uncategorised plans only without a category, the filter ignored), the category
// "Add Category" stores, and the category of the "New Plan" draft.
#include <gtest/gtest.h>

#include "app/app_providers.hpp"
#include "app/filter_providers.hpp"
#include "database/app_database.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_dao.hpp"
#include "engine/plan_create.hpp"
#include "plans/plan_providers.hpp"
#include "plans/plans_page_state.hpp"
#include "platform/preference_store.hpp"
#include "platform/provider.hpp"
#include "platform/run.hpp"
#include "support/day_values.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using test::uuidOf;

namespace {

// Only the uuid and name are set, the rest keeps its defaults. The same id gives the same uuid, so
// a category built afresh in a case stands for the one in the list.
PlanCatg pageCategory(int id, const char* name) {
    PlanCatg k;
    k.uuid = uuidOf(id);
    k.name = name;
    return k;
}

}  // namespace

TEST(PlansPageStateTest, TitleAndPosition) {
    const std::vector<PlanCatg> categories = {pageCategory(1, "Home"), pageCategory(2, "Work")};
    struct Case {
        const char* what;
        std::optional<PlanCatg> current;
        std::vector<PlanCatg> categories;
        std::string title;
        // Position 0 is the list without a category, so a category at index i sits at i + 1:
        // "Work" has index 1 and gives 2.
        std::size_t position;
    };
    const std::vector<Case> cases = {
        {"none", std::nullopt, categories, "My Plans", 0},
        {"the second", pageCategory(2, "Work"), categories, "My Plans (Work)", 2},
        {"gone from the list: first list, name kept", pageCategory(9, "Old"), categories, "My Plans (Old)", 0},
        {"no categories at all", std::nullopt, {}, "My Plans", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(plansPageTitle(c.current), c.title);
        EXPECT_EQ(plansPagePosition(c.current, c.categories), c.position);
    }
}

TEST(PlansPageStateTest, MenuValues) {
    using V = std::vector<std::string>;
    // The first argument says whether a category is current and swaps "add_category" for
    // "edit_category". The second says whether there are plans and adds "select_multiple" and
    // "export"; "import" needs neither.
    EXPECT_EQ(plansPageMenuValues(false, false), (V{"add_category", "import"}));
    EXPECT_EQ(plansPageMenuValues(false, true), (V{"add_category", "select_multiple", "import", "export"}));
    EXPECT_EQ(plansPageMenuValues(true, false), (V{"edit_category", "import"}));
    EXPECT_EQ(plansPageMenuLabel("select_multiple"), "Multi-Select");
    EXPECT_EQ(plansPageMenuLabel("export"), "Export plan");
}

TEST(PlansPageStateTest, NewPlanDraftCategory) {
    TempItemState own;
    // A category already in the draft wins over the page's, so uuid 5 must survive although the
    // page shows category 1.
    own.categoryUuid = uuidOf(5);
    EXPECT_EQ(newPlanDraftInCategory(own, pageCategory(1, "Home")).categoryUuid, uuidOf(5));
    EXPECT_EQ(newPlanDraftInCategory(TempItemState{}, pageCategory(1, "Home")).categoryUuid, uuidOf(1));
    // With no category on either side the draft stays uncategorised instead of getting some
    // default.
    EXPECT_EQ(newPlanDraftInCategory(TempItemState{}, std::nullopt).categoryUuid, std::nullopt);
}

// Over a database: plans only inside a category do not count on "/plans"; a filter that hides
// every plan of the category does not take the entries away; the new category is stored as
// typed with its sync switch.
TEST(PlansPageStateTest, HasPlansAndCreateCategory) {
    const auto dir = test::freshDir("plans-page-state");
    auto db = AppDatabase::forPath(dir / "k.db");
    // The container gets a plain pointer to the database, so db must be declared before it: locals
    // are destroyed in reverse order, and the database then outlives its readers.
    ProviderContainer c({databaseProvider.overrideWithValue(db.get()),
                         sharedPreferencesProvider.overrideWithValue(std::make_shared<PreferenceStore>(dir / "prefs.json"))});
    PlansPageState state(c);

    // The task is run to its end here, so the row exists before the next line reads it back by the
    // returned uuid.
    const Uuid home = runUntilComplete(createPlanCategory(*db, "Home", false));
    const std::optional<PlanCatg> stored = runUntilComplete(db->planCategoryDao().getByUuid(home));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name, "Home");
    EXPECT_FALSE(stored->sync.enableSync);
    // The first category of an empty database gets sequence number 1, not 0.
    EXPECT_EQ(stored->seq, 1);
    EXPECT_FALSE(stored->closed);

    PlanModel m;
    m.desc = "Water plants";
    m.trigger = {DateRP{.every = TextList{"day"}}};
    // The only plan goes into "Home", which leaves the uncategorised list empty and makes the two
    // answers of hasPlans differ.
    runUntilComplete(db->planDao().insert(createPlan(m, {.category = home})));

    auto uncategorised = c.listen(plansOfCatgProvider(PlansOfCategory{std::nullopt, true}), [](const auto&, const auto&) {});
    auto ofHome = c.listen(plansOfCatgProvider(PlansOfCategory{home, true}), [](const auto&, const auto&) {});
    // This waits for a value to be present, not for a non-empty list. Without it the false below
    // could just mean that the uncategorised list had not loaded yet.
    ASSERT_TRUE(test::spinUntil([&] {
        return c.read(plansOfCatgProvider(PlansOfCategory{std::nullopt, true})).valueOrNull() &&
               c.read(plansOfCatgProvider(PlansOfCategory{home, true})).valueOrNull();
    }));
    EXPECT_FALSE(state.hasPlans()) << "only the uncategorised plans count without a category";
    EXPECT_EQ(state.title(), "My Plans");

    // No second wait is needed after the switch, because the list of "Home" was loaded above.
    c.notifier(selectedCatgProvider).select(*stored);
    SearchModel nothing;
    nothing.keyword = "no such words";
    c.notifier(filterProvider).setFilter(nothing);
    EXPECT_TRUE(state.hasPlans());
    // A category with plans is the one pair of flags that the MenuValues test leaves out.
    EXPECT_EQ(state.menuValues(), (std::vector<std::string>{"edit_category", "select_multiple", "import", "export"}));
    EXPECT_EQ(state.title(), "My Plans (Home)");
}
