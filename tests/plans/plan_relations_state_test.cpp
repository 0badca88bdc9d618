// The plan side of the relations section and the parent picker: the summary, the rows a plan
// form is offered, the link every pick gives the form, the picker's candidates and the search
// query of "View Related Tasks".
#include <gtest/gtest.h>

#include "platform/texts.hpp"
#include "plans/plan_edit_controller.hpp"
#include "plans/plan_relations_state.hpp"

using namespace ksv;

namespace {

class PlanRelationsStateTest : public ::testing::Test {
protected:
    PlanRelationsStateTest() { AppLocalizations::setCurrent(Language::en); }
    ~PlanRelationsStateTest() override { AppLocalizations::followSystem(); }

    static Plan planWith(LinkModel link) {
        Plan p;
        p.uuid = Uuid::generate();
        p.model.desc = "Read";
        p.link = link;
        return p;
    }
    static ProgressDebtModel account(const Uuid& uuid, std::string name) {
        ProgressDebtModel a;
        a.uuid = uuid;
        a.name = std::move(name);
        return a;
    }

    Uuid reading = Uuid::generate();
    Uuid parent = Uuid::generate();
};

}  // namespace

// The reason mark is the plan's own: "(Proposed)" only for proposed; an account not in the list,
// or a list not loaded, leaves its piece out.
TEST_F(PlanRelationsStateTest, Summary) {
    const std::vector<ProgressDebtModel> accounts{account(reading, "Reading")};
    struct Case {
        LinkModel link;
        const std::vector<ProgressDebtModel>* accounts;
        std::string summary;
    };
    const std::vector<ProgressDebtModel> others{account(Uuid::generate(), "Other")};
    const Case cases[] = {
        {{.parentId = std::nullopt, .progressId = reading, .pgReason = PgReason::proposed}, &accounts,
         "progress: Reading(Proposed)"},
        {{.parentId = parent, .progressId = reading, .pgReason = PgReason::planned}, &accounts,
         "progress: Reading, has parent plan"},
        {{.parentId = parent, .progressId = reading, .pgReason = PgReason::planned}, nullptr, "has parent plan"},
        {{.parentId = std::nullopt, .progressId = reading, .pgReason = PgReason::planned}, &others, ""},
        {{}, &accounts, ""},
    };
    for (const Case& c : cases) {
        PlanEditController form(planWith(c.link));
        EXPECT_EQ(planRelationSummary(form, c.accounts), c.summary);
    }
}

// Nesting one level deep: no parent picker with sub-plans, no add row with a parent; a copy is
// offered neither the related tasks nor sub-plans, since it has no stored uuid.
TEST_F(PlanRelationsStateTest, Rows) {
    PlanEditController top(planWith({}));
    EXPECT_TRUE(planRelationRows(top, 0).parentPicker);
    EXPECT_FALSE(planRelationRows(top, 2).parentPicker);
    EXPECT_TRUE(planRelationRows(top, 2).addSubPlanRow);
    EXPECT_TRUE(planRelationRows(top, 0).viewRelatedTasks);
    PlanEditController sub(planWith({.parentId = parent, .progressId = std::nullopt, .pgReason = std::nullopt}));
    EXPECT_FALSE(planRelationRows(sub, 0).addSubPlanRow);
    const auto copy = top.copy();
    EXPECT_FALSE(planRelationRows(*copy, 0).viewRelatedTasks);
    EXPECT_FALSE(planRelationRows(*copy, 0).addSubPlanRow);
}

// Every pick: "None" without a parent clears the whole link, with one keeps only the parent; a
// new account takes planned when the plan had no reason; a parent pick keeps the account.
TEST_F(PlanRelationsStateTest, LinksOfEachPick) {
    using Op = std::optional<LinkModel> (*)(const PlanEditController&, const Uuid&, const Uuid&);
    const LinkModel none{};
    const LinkModel onlyParent{.parentId = parent, .progressId = std::nullopt, .pgReason = std::nullopt};
    const LinkModel accountNoReason{.parentId = std::nullopt, .progressId = reading, .pgReason = std::nullopt};
    const LinkModel accountProposed{.parentId = std::nullopt, .progressId = reading, .pgReason = PgReason::proposed};
    struct Case {
        std::string name;
        LinkModel start;
        Op op;
        std::optional<LinkModel> result;
    };
    const std::vector<Case> cases = {
        {"no account, no parent", none,
         [](const PlanEditController& f, const Uuid&, const Uuid&) { return planProgressLinkFor(f, std::nullopt); },
         std::nullopt},
        {"no account, a parent", onlyParent,
         [](const PlanEditController& f, const Uuid&, const Uuid&) { return planProgressLinkFor(f, std::nullopt); },
         onlyParent},
        {"an account, no reason yet", onlyParent,
         [](const PlanEditController& f, const Uuid& a, const Uuid&) { return planProgressLinkFor(f, a); },
         LinkModel{.parentId = parent, .progressId = reading, .pgReason = PgReason::planned}},
        {"an account keeps the reason", accountProposed,
         [](const PlanEditController& f, const Uuid& a, const Uuid&) { return planProgressLinkFor(f, a); },
         accountProposed},
        {"reason without account or parent", none,
         [](const PlanEditController& f, const Uuid&, const Uuid&) { return planReasonLinkFor(f, PgReason::proposed); },
         std::nullopt},
        {"reason without account", onlyParent,
         [](const PlanEditController& f, const Uuid&, const Uuid&) { return planReasonLinkFor(f, PgReason::proposed); },
         onlyParent},
        {"reason with account", accountNoReason,
         [](const PlanEditController& f, const Uuid&, const Uuid&) { return planReasonLinkFor(f, PgReason::proposed); },
         accountProposed},
        {"parent None without account", onlyParent,
         [](const PlanEditController& f, const Uuid&, const Uuid&) { return planParentLinkFor(f, std::nullopt); },
         std::nullopt},
        {"parent None keeps the account", accountNoReason,
         [](const PlanEditController& f, const Uuid&, const Uuid&) { return planParentLinkFor(f, std::nullopt); },
         LinkModel{.parentId = std::nullopt, .progressId = reading, .pgReason = PgReason::planned}},
        {"a parent keeps account and reason", accountProposed,
         [](const PlanEditController& f, const Uuid&, const Uuid& p) { return planParentLinkFor(f, p); },
         LinkModel{.parentId = parent, .progressId = reading, .pgReason = PgReason::proposed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlanEditController form(planWith(c.start));
        EXPECT_EQ(c.op(form, reading, parent), c.result);
    }

    PlanEditController form(planWith(accountNoReason));
    setParentLink(form, parent);
    EXPECT_EQ(form.parentId(), parent);
    EXPECT_EQ(form.pgReason(), PgReason::planned);
    setLinkedPgReason(form, PgReason::proposed);
    EXPECT_EQ(form.pgReason(), PgReason::proposed);
    setLinkedProgress(form, std::nullopt);
    EXPECT_EQ(form.link(), onlyParent);
    EXPECT_TRUE(form.isDirty());
}

// The picker never offers the plan itself nor a plan below it (which would make a cycle), and
// shows a parent it does not offer as "None".
TEST_F(PlanRelationsStateTest, ParentCandidates) {
    const Plan edited = planWith({});
    Plan other = planWith({});
    Plan child = planWith({.parentId = edited.uuid, .progressId = std::nullopt, .pgReason = std::nullopt});
    Plan grandchild = planWith({.parentId = child.uuid, .progressId = std::nullopt, .pgReason = std::nullopt});
    Plan withSubs = edited.withSubs({child});
    // A filter showing children lists them at the top level too.
    const std::vector<Plan> list{other, withSubs, child, grandchild};
    PlanEditController form(edited);
    const auto candidates = parentPlanCandidates(list, form);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].uuid, other.uuid);
    EXPECT_EQ(chosenParentPlanIndex(candidates, form), std::nullopt);
    setParentLink(form, other.uuid);
    EXPECT_EQ(chosenParentPlanIndex(candidates, form), 0u);
    setParentLink(form, Uuid::generate());
    EXPECT_EQ(chosenParentPlanIndex(candidates, form), std::nullopt);
}

// "View Related Tasks" sets only the plan of the query; what the user typed stays.
TEST_F(PlanRelationsStateTest, RelatedTasksQuery) {
    const Plan p = planWith({});
    PlanEditController form(p);
    SearchModel typed;
    typed.keyword = "chapter";
    typed.includeDeleted = true;
    typed.pgrId = reading;
    SearchModel expected = typed;
    expected.planPk = p.uuid;
    EXPECT_EQ(relatedTasksQuery(typed, form), expected);
}
