// The plans' multi-select: select-all compares the ticked uuids with the listed ones (as many
// other uuids ticked are not "all"), the delete question by the plural rule, and the delete of
// the ticked plans with their sub-plans at every depth, after a yes only.
#include <gtest/gtest.h>

#include "app/app_providers.hpp"
#include "database/app_database.hpp"
#include "database/plan_dao.hpp"
#include "engine/plan_create.hpp"
#include "plans/plan_multi_select_controller.hpp"
#include "plans/plan_providers.hpp"
#include "platform/preference_store.hpp"
#include "platform/provider.hpp"
#include "platform/run.hpp"
#include "platform/texts.hpp"
#include "support/day_values.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using test::uuidOf;

namespace {

// These tests run the plan multi-select on a real database file, with the user's yes or no
// scripted. The fixture opens the database in a fresh directory, hands it to a provider container
// and builds the controller on both. A test stores plans, follows the category's list where it
// needs one, ticks uuids in the selection provider and calls the controller. Outcomes are read
// back from that same selection and from the stored rows, so both the screen's state and the
// database are checked.
struct ScriptedPlanPrompts final : PlanSelectionPrompts {
    bool answer = true;
    std::vector<std::string> asked;
    // Replies without suspending and keeps the question as "title: message"; the third argument is
    // ignored.
    Task<bool> confirm(std::string title, std::string message, std::string) override {
        asked.push_back(title + ": " + message);
        co_return answer;
    }
};

class PlanMultiSelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto dir = test::freshDir("plan-multi-select");
        db = AppDatabase::forPath(dir / "k.db");
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            databaseProvider.overrideWithValue(db.get()),
            sharedPreferencesProvider.overrideWithValue(std::make_shared<PreferenceStore>(dir / "prefs.json"))});
        controller = std::make_unique<PlanMultiSelectController>(*container, *db);
    }

    // Blocks until the row is written, so the plan exists when the uuid comes back. The rising seq
    // gives each plan its own place; a parent makes it a sub-plan.
    Uuid store(const std::string& desc, std::optional<Uuid> parent = std::nullopt) {
        PlanModel m;
        m.desc = desc;
        m.trigger = {DateRP{.every = TextList{"day"}}};
        return runUntilComplete(db->planDao().insert(createPlan(m, {.seq = ++seq, .parentId = parent})));
    }

    // Keeps the category's list (without filter) loaded, as the page does.
    void follow(std::size_t plans) {
        const PlansOfCategory arg{std::nullopt, true};
        sub = container->listen(plansOfCatgProvider(arg), [](const auto&, const auto&) {});
        allSub = container->listen(isAllPlansSelectedProvider, [](const auto&, const auto&) {});
        ASSERT_TRUE(test::spinUntil([&] {
            const auto value = container->read(plansOfCatgProvider(arg));
            const auto* list = value.valueOrNull();
            // The pointer is null until the list has loaded, so it is tested before the size.
            return list && list->size() == plans;
        }));
    }

    void tick(const std::vector<Uuid>& uuids) {
        auto& n = container->notifier(selectedPlansProvider);
        // Toggling a uuid still ticked from the case before would untick it, so the selection is
        // emptied first.
        n.clear();
        for (const Uuid& u : uuids) n.UuidSelectionNotifier::toggle(u);
    }

    // Needs a uuid with a stored row, since the result is dereferenced unchecked. A soft delete
    // keeps the row and sets this flag.
    bool deleted(const Uuid& u) { return runUntilComplete(db->planDao().getByUuid(u))->deleted; }

    // Members are destroyed in reverse order: subscriptions, controller, container, then the
    // database whose raw pointer the container was given.
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<PlanMultiSelectController> controller;
    ProviderSubscription sub, allSub;
    std::int64_t seq = 0;
};

}  // namespace

TEST_F(PlanMultiSelectTest, SelectAllComparesUuids) {
    const Uuid a = store("a"), b = store("b"), c = store("c");
    follow(3);
    const std::vector<Uuid> others = {uuidOf(90), uuidOf(91), uuidOf(92)};
    struct Case {
        const char* what;
        std::vector<Uuid> before;
        bool allBefore;
        // With everything ticked, selectAll clears; otherwise it replaces the selection, so the
        // three other uuids are dropped and not merged with a, b and c.
        UuidSet after;
    };
    const std::vector<Case> cases = {
        {"two of three", {a, b}, false, {a, b, c}},
        {"all three", {a, b, c}, true, {}},
        {"as many other uuids", others, false, {a, b, c}},
        {"nothing", {}, false, {a, b, c}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        tick(k.before);
        EXPECT_EQ(container->read(isAllPlansSelectedProvider), k.allBefore);
        EXPECT_EQ(controller->barInputs().allSelected, k.allBefore);
        controller->selectAll();
        EXPECT_EQ(container->read(selectedPlansProvider), k.after);
    }
}

// An empty selection equals an empty list as a set, yet the answer must be no.
TEST_F(PlanMultiSelectTest, NothingIsAllOfAnEmptyList) {
    follow(0);
    EXPECT_FALSE(container->read(isAllPlansSelectedProvider));
    controller->selectAll();
    EXPECT_TRUE(container->read(selectedPlansProvider).empty());
}

TEST(PlanMultiSelectTexts, CountedByPlural) {
    struct Case {
        Language language;
        std::int64_t count;
        std::string text;
    };
    // English and Spanish change the noun between 1 and more; the Japanese and Chinese texts have
    // no plural form to compare.
    const Case cases[] = {
        {Language::en, 1, "Are you sure you want to delete 1 plan?"},
        {Language::en, 2, "Are you sure you want to delete 2 plans?"},
        {Language::es, 1, "¿Seguro que quieres eliminar 1 plan?"},
        {Language::es, 3, "¿Seguro que quieres eliminar 3 planes?"},
        {Language::ja, 1, "1 件のプランを削除してもよろしいですか？"},
        {Language::zh, 2, "确定要删除2 个计划吗？"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AppLocalizations::setCurrent(c.language);
        EXPECT_EQ(deletePlansQuestion(c.count), c.text);
    }
    // The language is shared by the whole process, and the delete test below expects English.
    AppLocalizations::setCurrent(Language::en);
}

// Two ticked plans go with their sub-plans and the sub-plans' own sub-plans; an untouched plan
// stays; a no leaves everything, ticks included.
TEST_F(PlanMultiSelectTest, DeleteReachesEveryDepth) {
    const Uuid a = store("a"), b = store("b"), keep = store("keep");
    const Uuid child = store("child", a), grandchild = store("grandchild", child), ofB = store("of b", b);
    // Six plans are stored but three are listed: child, grandchild and ofB sit below a parent.
    follow(3);
    tick({a, b});

    ScriptedPlanPrompts prompts;
    prompts.answer = false;
    EXPECT_EQ(runUntilComplete(controller->deleteSelected(prompts)).outcome, PlanSelectionOutcome::nothing);
    EXPECT_FALSE(deleted(a));
    EXPECT_EQ(container->read(selectedPlansProvider).size(), 2u);

    prompts.answer = true;
    EXPECT_EQ(runUntilComplete(controller->deleteSelected(prompts)).outcome, PlanSelectionOutcome::close);
    // The question counts the 2 ticked plans, although 5 rows are then marked deleted.
    EXPECT_EQ(prompts.asked.back(), "Delete Plan: Are you sure you want to delete 2 plans?");
    for (const Uuid& u : {a, b, child, grandchild, ofB}) EXPECT_TRUE(deleted(u));
    EXPECT_FALSE(deleted(keep));
    EXPECT_TRUE(container->read(selectedPlansProvider).empty());
}

// The bulk delete writes nothing for an empty list and runs as one transaction: a failure
// leaves every plan as it was.
TEST_F(PlanMultiSelectTest, BulkDeleteIsOneTransaction) {
    const Uuid a = store("a"), child = store("child", a);
    runUntilComplete(db->planDao().softDeleteMany({}));
    EXPECT_FALSE(deleted(a));
    // This overload joins the caller's transaction. The throw comes after the delete, so there is
    // a write to roll back, and the error must still reach the caller.
    EXPECT_THROW(runUntilComplete(db->transaction([&](Tx& tx) {
                     db->planDao().softDeleteMany(tx, std::vector<Uuid>{a});
                     throw StateError("after the delete");
                 })),
                 StateError);
    EXPECT_FALSE(deleted(a));
    EXPECT_FALSE(deleted(child));
}
