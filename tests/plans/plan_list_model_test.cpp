// What a plan list shows: the counts footer in the four languages (hidden plans and every
// sub-plan counted), the rows left out for hidden plans, and when the list may be reordered or
// shows the filter banner.
#include <gtest/gtest.h>

#include "plans/plan_list_model.hpp"
#include "platform/texts.hpp"
#include "support/day_values.hpp"

using namespace ksv;
using test::uuidOf;

namespace {

// The id ends up in both the uuid and the description, so a test can name a plan by a small number
// and read it back from the result. The style stays unset unless the plan is hidden, which leaves
// ordinary plans without any style object.
Plan listPlan(int id, std::optional<int> parent = std::nullopt, bool hidden = false) {
    Plan p;
    p.uuid = uuidOf(id);
    p.model.desc = "plan " + std::to_string(id);
    if (parent) p.link.parentId = uuidOf(*parent);
    if (hidden) {
        StyleModel style;
        style.hide = true;
        p.model.style = style;
    }
    return p;
}

// A (with B and C as its sub-plans), B, C and D.
std::vector<Plan> listWithSubPlans() {
    // B and C occur twice, nested under A and as entries of their own that point to A. The footer
    // must still give 2 plans (A and D) and 2 sub-plans, not 4.
    Plan a = listPlan(1).withSubs({listPlan(2, 1), listPlan(3, 1)});
    return {a, listPlan(2, 1).withSubs({}), listPlan(3, 1), listPlan(4)};
}

}  // namespace

TEST(PlanListModelTest, FooterTexts) {
    struct Case {
        const char* what;
        std::vector<Plan> plans;
        Language language;
        std::string text;
    };
    // Without sub-plans the second half of the text is left out, even for an empty list, and the
    // word "Plan" stays singular for 0, 2 and 3.
    const std::vector<Case> cases = {
        {"three without sub-plans", {listPlan(1), listPlan(2), listPlan(3)}, Language::en, "3 Plan"},
        {"empty", {}, Language::en, "0 Plan"},
        {"sub-plans", listWithSubPlans(), Language::en, "2 Plan \u00b7 2 Sub Plans"},
        {"sub-plans zh", listWithSubPlans(), Language::zh, "2 计划 \u00b7 2 子计划"},
        {"sub-plans ja", listWithSubPlans(), Language::ja, "2 計画 \u00b7 2 サブ計画"},
        {"sub-plans es", listWithSubPlans(), Language::es, "2 Plan \u00b7 2 Subplanes"},
        {"one with two sub-plans", {listPlan(1).withSubs({listPlan(2, 1), listPlan(3, 1)})}, Language::en,
         "1 Plan \u00b7 2 Sub Plans"},
        {"hidden plans still counted", {listPlan(1, std::nullopt, true), listPlan(2, std::nullopt, true)},
         Language::en, "2 Plan"},
        {"a single word in Spanish", {listPlan(1)}, Language::es, "1 Plan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppLocalizations::setCurrent(c.language);
        EXPECT_EQ(planListFooterText(c.plans), c.text);
    }
    // The language is shared by the whole process, and the layout test below expects English text
    // without setting it. A failed EXPECT does not end the loop, so this reset is still reached.
    AppLocalizations::setCurrent(Language::en);
}

TEST(PlanListModelTest, LayoutByFilterAndMode) {
    // Only plan 2 is hidden, so 1, 3 against 1, 2, 3 tells whether the filter let hidden plans
    // through.
    const std::vector<Plan> plans = {listPlan(1), listPlan(2, std::nullopt, true), listPlan(3)};
    SearchModel keyword;
    keyword.keyword = "plan";
    SearchModel deleted;
    deleted.includeDeleted = true;
    SearchModel hidden;
    hidden.showHidden = true;
    struct Case {
        const char* what;
        SearchModel filter;
        bool selection;
        bool embedded;
        std::vector<int> shown;
        bool reorderable, banner, footer;
    };
    // The embedded and selection cases reuse the keyword filter, which gives a banner on its own,
    // so its absence there is down to the mode.
    const std::vector<Case> cases = {
        {"no filter", {}, false, false, {1, 3}, true, false, true},
        {"a keyword: no drag, banner", keyword, false, false, {1, 3}, false, true, true},
        {"include-deleted: drag and banner", deleted, false, false, {1, 3}, true, true, true},
        {"embedded: no banner of its own", keyword, false, true, {1, 3}, false, false, true},
        {"show hidden", hidden, false, false, {1, 2, 3}, true, false, true},
        {"selection mode: rows only", keyword, true, false, {1, 3}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PlanListLayout layout = planListLayout(plans, c.filter, c.selection, c.embedded);
        std::vector<int> shown;
        // The last uuid byte gives back the id passed to listPlan, which holds only for ids up to
        // 255.
        for (const Plan& p : layout.shown) shown.push_back(p.uuid.bytes()[15]);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(layout.reorderable, c.reorderable);
        EXPECT_EQ(layout.banner, c.banner);
        EXPECT_EQ(layout.footer, c.footer);
        // The count comes from the plans given, not the rows shown: 3 even where plan 2 is left
        // out. In selection mode the text is not compared.
        if (c.footer) {
            EXPECT_EQ(layout.footerText, "3 Plan");
        }
    }
}
