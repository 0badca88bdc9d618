/*
 * Turns the plan form's current values into what the relationship rows show, and each pick on
 * those rows into a complete new link. The link builders are pure and return a value; the setters
 * beside them pass that value to `setLink`. Because a link is replaced as a whole, each builder
 * carries over the parts its pick does not touch. The parent picker first excludes the edited
 * plan's own subtree, and a sub-plan draft takes over its parent's values before it is stored.
 */
#include "plans/plan_relations_state.hpp"

#include <set>

#include "engine/plan_create.hpp"
#include "platform/texts.hpp"
#include "plans/plan_edit_controller.hpp"
#include "tasks/task_relations_state.hpp"

namespace ksv {

namespace {

// Every uuid in the plan's subtree, the plan included, as far as the list shows it: nested subs,
// and list entries whose parent is already in the subtree.
std::set<Uuid> planSubtreeInList(const std::vector<Plan>& plans, const Uuid& root) {
    // The root is put in first, so the edited plan is excluded even when the list does not hold
    // it.
    std::set<Uuid> out{root};
    // Pointers into the caller's list, flattened so that nested and top-level plans are tested
    // alike; the list must not change while they are used.
    std::vector<const Plan*> all;
    std::vector<const Plan*> stack;
    for (const Plan& p : plans) stack.push_back(&p);
    while (!stack.empty()) {
        const Plan* p = stack.back();
        stack.pop_back();
        all.push_back(p);
        if (p->subs)
            for (const Plan& s : *p->subs) stack.push_back(&s);
    }
    // Repeats until a full pass adds nothing, because a child may be tested before its parent is
    // known. With A, B under A and C under B listed flat in that order, the stack yields C, B, A:
    // from root A the first pass adds B, the second C, and the third ends the loop. The set only
    // grows, so a cycle in the data cannot keep it running.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Plan* p : all) {
            if (out.contains(p->uuid)) {
                // The non-shortcut `|=` matters: the insert has to run even when `grew` is already
                // true.
                if (p->subs)
                    for (const Plan& s : *p->subs) grew |= out.insert(s.uuid).second;
            } else if (p->link.parentId && out.contains(*p->link.parentId)) {
                grew |= out.insert(p->uuid).second;
            }
        }
    }
    return out;
}

}  // namespace

PlanRelationRows planRelationRows(const PlanEditController& form, std::size_t subPlanCount) {
    PlanRelationRows rows;
    // A copy is not stored yet: it has no tasks to list and no uuid to hang sub-plans on.
    rows.viewRelatedTasks = !form.isCopy();
    rows.parentPicker = subPlanCount == 0;
    rows.addSubPlanRow = !form.isCopy() && !form.parentId();
    return rows;
}

std::string planRelationSummary(const PlanEditController& form, const std::vector<ProgressDebtModel>* accounts) {
    std::vector<std::string> pieces;
    // Empty for a reason other than proposed, so the account piece then gets no suffix.
    const std::string proposed =
        form.pgReason() == PgReason::proposed ? tr("(Proposed)", "（提议）", "（提案）", "(Propuesto)") : std::string();
    if (auto piece = relationAccountPiece(form.progressId(), accounts, proposed)) pieces.push_back(std::move(*piece));
    if (form.parentId()) pieces.push_back(tr("has parent plan", "有父计划", "親プランあり", "tiene plan principal"));
    return joinRelationPieces(pieces);
}

std::optional<LinkModel> planProgressLinkFor(const PlanEditController& form, const std::optional<Uuid>& account) {
    if (!account) {
        if (!form.parentId()) return std::nullopt;
        return LinkModel{.parentId = form.parentId(), .progressId = std::nullopt, .pgReason = std::nullopt};
    }
    // A missing reason becomes planned here, since a link with an account is built with a reason.
    return LinkModel{.parentId = form.parentId(), .progressId = account, .pgReason = form.pgReason().value_or(PgReason::planned)};
}

void setLinkedProgress(PlanEditController& form, const std::optional<Uuid>& account) {
    form.setLink(planProgressLinkFor(form, account));
}

std::optional<LinkModel> planReasonLinkFor(const PlanEditController& form, PgReason reason) {
    if (!form.progressId() && !form.parentId()) return std::nullopt;
    // With a parent but no account the link survives and the picked reason is dropped.
    return LinkModel{.parentId = form.parentId(),
                     .progressId = form.progressId(),
                     .pgReason = form.progressId() ? std::optional<PgReason>(reason) : std::nullopt};
}

void setLinkedPgReason(PlanEditController& form, PgReason reason) { form.setLink(planReasonLinkFor(form, reason)); }

std::optional<LinkModel> planParentLinkFor(const PlanEditController& form, const std::optional<Uuid>& parent) {
    if (!parent && !form.progressId()) return std::nullopt;
    // Stays empty without an account, so a link that holds just a parent has no reason.
    std::optional<PgReason> reason;
    if (form.progressId()) reason = form.pgReason().value_or(PgReason::planned);
    return LinkModel{.parentId = parent, .progressId = form.progressId(), .pgReason = reason};
}

void setParentLink(PlanEditController& form, const std::optional<Uuid>& parent) {
    form.setLink(planParentLinkFor(form, parent));
}

std::vector<Plan> parentPlanCandidates(const std::vector<Plan>& categoryPlans, const PlanEditController& form) {
    const std::set<Uuid> excluded = planSubtreeInList(categoryPlans, form.plan().uuid);
    std::vector<Plan> out;
    // Offers just the entries at the top of the list; plans nested in their `subs` are looked at
    // for the exclusion but not offered themselves.
    for (const Plan& p : categoryPlans)
        if (!excluded.contains(p.uuid)) out.push_back(p);
    return out;
}

std::optional<std::size_t> chosenParentPlanIndex(const std::vector<Plan>& candidates, const PlanEditController& form) {
    if (!form.parentId()) return std::nullopt;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i].uuid == *form.parentId()) return i;
    return std::nullopt;
}

SearchModel relatedTasksQuery(const SearchModel& query, const PlanEditController& form) {
    SearchModel out = query;
    out.planPk = form.plan().uuid;
    return out;
}

Plan subPlanParentFromForm(const PlanEditController& form) {
    Plan parent = form.plan();
    parent.category = form.category();
    return parent;
}

TempItemState subPlanDraft(TempItemState draft, const Plan& parent) {
    draft.reminder = false;
    draft.categoryUuid = parent.category;
    draft.timezone = parent.timezone;
    return draft;
}

Task<Uuid> addSubPlanFromDraft(AppDatabase& db, TempItemState draft, Plan parent) {
    // `parent` is read but not moved from, so its uuid is intact whichever argument is evaluated
    // first. Draft and parent are taken by value, which keeps them alive while the coroutine is
    // suspended.
    co_return co_await createPlanFromTempItem(db, subPlanDraft(std::move(draft), parent), parent.uuid);
}

}  // namespace ksv
