// The plan side of the "Relationship" section and of the "Parent Plan" picker, without a
// display: the summary under the section's title, which rows the plan form is offered, the link
// each pick or account change gives the form, the candidates of the parent picker, and the query
// "View Related Tasks" hands to the search page. Everything reads the form's current values,
// unsaved edits included. Nesting stays one level deep: a plan with sub-plans gets no parent
// picker, and a plan with a parent no add-sub-plan row.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/link_model.hpp"
#include "model/plan.hpp"
#include "model/progress_debt_model.hpp"
#include "model/search_model.hpp"
#include "model/temp_item_state.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class PlanEditController;

struct PlanRelationRows {
    bool viewRelatedTasks = true;
    bool parentPicker = false;
    bool addSubPlanRow = false;
};

// `subPlanCount`: the live sub-plans the page's plan was loaded with (0 on a copy page).
PlanRelationRows planRelationRows(const PlanEditController& form, std::size_t subPlanCount);

// "progress: " and the account's name (with "(Proposed)" for a plan booking as proposed), then
// "has parent plan", joined by ", ", in the current language. The account piece is left out
// while the accounts are not loaded (null) or none of them is the linked one.
std::string planRelationSummary(const PlanEditController& form, const std::vector<ProgressDebtModel>* accounts);

// The form's link after choosing an account (none: "None"): the parent kept; the reason kept, or
// planned when it had none; without an account no reason, and no link at all without a parent.
std::optional<LinkModel> planProgressLinkFor(const PlanEditController& form, const std::optional<Uuid>& account);
void setLinkedProgress(PlanEditController& form, const std::optional<Uuid>& account);
// The reason, kept only while the form has an account.
std::optional<LinkModel> planReasonLinkFor(const PlanEditController& form, PgReason reason);
void setLinkedPgReason(PlanEditController& form, PgReason reason);
// The form's link after picking a parent (none: "None"): without a parent and an account no
// link; else the account stays with its reason (planned when it had none).
std::optional<LinkModel> planParentLinkFor(const PlanEditController& form, const std::optional<Uuid>& parent);
void setParentLink(PlanEditController& form, const std::optional<Uuid>& parent);

// The plans the picker offers from the list of the form's category (a tree, sub-plans attached):
// never the edited plan nor one below it.
std::vector<Plan> parentPlanCandidates(const std::vector<Plan>& categoryPlans, const PlanEditController& form);
// The candidate shown as chosen: none without a parent, or when the parent is not among them.
std::optional<std::size_t> chosenParentPlanIndex(const std::vector<Plan>& candidates, const PlanEditController& form);

// The search page's query for "View Related Tasks": `query` with the stored plan as its plan;
// keyword, tags, account and the three switches stay.
SearchModel relatedTasksQuery(const SearchModel& query, const PlanEditController& form);

// The plan a new sub-plan hangs on from the relations section's add row: the stored plan with the
// form's current category (the sub-plan list's own add button passes the stored plan as it is).
Plan subPlanParentFromForm(const PlanEditController& form);
// A sub-plan takes its parent's category (none stays none: the sheet offers no category for a
// sub-item) and zone, and never a reminder of its own, whatever the shared plan draft still holds.
TempItemState subPlanDraft(TempItemState draft, const Plan& parent);
// Stores the draft as a sub-plan of the stored `parent`; the new uuid. The errors of
// createPlanFromTempItem (validation, "Parent plan not found", the plan limit).
Task<Uuid> addSubPlanFromDraft(AppDatabase& db, TempItemState draft, Plan parent);

// The sub-plan list's row height (the list is at most 360 high, then scrolls).
inline constexpr int kSubPlanRowHeight = 72;

}  // namespace ksv
