/*
 * Validates and stores plan forms, places copies and moved plans in the list order, and builds a
 * task from a plan. A save goes through `savePlanForm`, which picks the copy path or the edit
 * path; both check the form's errors before a transaction opens. Inside the transaction the stored
 * row is read again, because the form may be older than the database. Transaction bodies capture
 * locals by reference, which works because the coroutine frame holds them until the awaited
 * transaction ends.
 */
#include "plans/plan_saving.hpp"

#include <algorithm>
#include <cstddef>
#include <set>

#include "database/app_database.hpp"
#include "database/plan_dao.hpp"
#include "engine/plan_create.hpp"
#include "engine/task_ordering.hpp"
#include "model/task_date_time.hpp"
#include "model/time_expression.hpp"
#include "plans/plan_edit_controller.hpp"
#include "platform/clipboard.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"
#include "tasks/task_from_draft.hpp"

namespace ksv {

namespace {

// The break goes in front of a line once something has been written, so "a" and "b" give two lines
// with no break at the end.
std::string planSavingJoined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        if (!out.empty()) out += "\n";
        out += line;
    }
    return out;
}

std::string planUnderItselfText() {
    return tr("A plan cannot be placed under itself or one of its sub-plans", "计划不能放在自己或自己的子计划之下",
              "プランを自分自身やそのサブプランの下に置くことはできません",
              "Un plan no puede quedar bajo sí mismo ni bajo uno de sus subplanes");
}

// Walks up from the new parent: meeting the plan itself means the save would make a cycle.
void refusePlanUnderItself(Tx& tx, AppDatabase& db, const Uuid& plan, const std::optional<Uuid>& parent) {
    // Bounds the walk when stored links already form a loop. With B under A and C under B, placing
    // A under C visits C, then B, then A, and throws. Without a parent the loop is not entered.
    std::set<Uuid> seen;
    for (std::optional<Uuid> at = parent; at; ) {
        if (*at == plan) throw PlanLinkError(planUnderItselfText());
        if (!seen.insert(*at).second) return;  // a cycle above, not through this plan
        auto row = db.planDao().getByUuid(tx, *at);
        // A link to a missing row ends the chain, so the plan cannot be met further up.
        if (!row) return;
        at = row->link.parentId;
    }
}

// Every plan below `root` at any depth, deleted ones too, each once.
std::vector<Plan> planSubtreeBelow(Tx& tx, AppDatabase& db, const Uuid& root) {
    std::vector<Plan> out;
    // Holding the root from the start keeps it out of the result even if a link loop leads back to
    // it.
    std::set<Uuid> seen{root};
    std::vector<Uuid> frontier{root};
    while (!frontier.empty()) {
        const Uuid parent = frontier.back();
        frontier.pop_back();
        for (Plan& sub : db.planDao().getSubPlans(tx, parent, true)) {
            if (!seen.insert(sub.uuid).second) continue;
            // The uuid has to be taken before the next line moves the plan away.
            frontier.push_back(sub.uuid);
            out.push_back(std::move(sub));
        }
    }
    return out;
}

// The live plan right after `source` in the order every list keeps (key, then uuid), leaving out
// `skip`: a copy keyed between the two stands right after its source in any list showing both.
std::optional<Uuid> planFollowing(Tx& tx, AppDatabase& db, const Plan& source, const Uuid& skip) {
    // One pass keeps the smallest plan that is still after the source, so the fetched order does
    // not matter. With the source keyed 10 and others keyed 5, 30 and 20, 5 is passed over, 30
    // becomes the best and 20 replaces it. Equal keys are settled by uuid.
    std::optional<Plan> best;
    const auto before = [](const Plan& a, const Plan& b) {
        return a.seq < b.seq || (a.seq == b.seq && a.uuid < b.uuid);
    };
    for (Plan& p : db.planDao().getAllPlans(tx)) {
        if (p.uuid == skip || p.uuid == source.uuid) continue;
        if (!before(source, p)) continue;
        if (!best || before(p, *best)) best = std::move(p);
    }
    if (!best) return std::nullopt;
    return best->uuid;
}

// Treats an empty zone name like a missing one, on the plan's side and in the fallback, and
// returns none when neither has a name.
std::optional<std::string> planTaskZone(const std::optional<std::string>& own, std::string_view fallback) {
    if (own && !own->empty()) return own;
    if (!fallback.empty()) return std::string(fallback);
    return std::nullopt;
}

}  // namespace

// The order of the cases matters: an unchanged parent is recognised before `parent` is looked at,
// since the caller leaves `parent` empty in that case as well as when the lookup fails.
Plan editedPlanRecord(const PlanEditController& form, const std::optional<Plan>& parent) {
    const std::optional<Uuid>& parentId = form.parentId();
    if (!parentId) return form.toPlan();
    if (parentId == form.plan().link.parentId) return form.toPlan(form.plan().category);
    if (parent) return form.toPlan(parent->category);
    // The chosen parent is gone: the plan stays top-level, where it keeps the category it had
    // rather than losing it along with the parent.
    Plan out = form.toPlan(form.category());
    out.link.parentId.reset();
    return out;
}

Task<void> saveEditedPlan(AppDatabase& db, const PlanEditController& form) {
    // An unchanged form opens no transaction, so neither its errors nor the row's existence are
    // checked.
    if (!form.isDirty()) co_return;
    if (const auto errors = form.errors(); !errors.empty()) throw PlanDraftError(planSavingJoined(errors));
    auto body = [&db, &form](Tx& tx) {
        PlanDao& dao = db.planDao();
        const Uuid uuid = form.plan().uuid;
        const auto stored = dao.getByUuid(tx, uuid);
        if (!stored) throw StateError("Plan not found");
        std::optional<Plan> parent;
        // Looked up just for a newly chosen parent, so an empty result means to `editedPlanRecord`
        // that the chosen parent is gone.
        if (form.parentId() && form.parentId() != form.plan().link.parentId) parent = dao.getByUuid(tx, *form.parentId());
        Plan record = editedPlanRecord(form, parent);
        // Checks the parent the record will be stored with, which may have been dropped just
        // above, and does so before the first write.
        refusePlanUnderItself(tx, db, uuid, record.link.parentId);
        // The list position may have moved while the page was open; the form never edits it.
        record.seq = stored->seq;
        dao.updatePlan(tx, record);
        // Compared with the row as stored now, not with the plan the form was opened on. Sub-plans
        // that already have the category are skipped and not rewritten.
        if (record.category != stored->category) {
            for (Plan& sub : planSubtreeBelow(tx, db, uuid)) {
                if (sub.category == record.category) continue;
                sub.category = record.category;
                dao.updatePlan(tx, sub);
            }
        }
    };
    co_await db.transaction(body);
}

Task<Uuid> insertPlanCopy(AppDatabase& db, Plan clone, std::optional<Uuid> copiedFrom) {
    // Blanks the source's identity; the uuid used from here on is the one `insertNewPlan` returns.
    clone.uuid = Uuid();
    clone.deleted = false;
    clone.numberOfSubs.reset();
    clone.subs.reset();
    // A new record: no sync history of its source, only its switch.
    clone.sync = SyncModel{.version = 0, .syncStatus = SyncStatus::pending, .lastModifiedBy = "",
                           .enableSync = clone.sync.enableSync};
    // A reason has meaning just beside an account, so one without the other is not stored.
    if (!clone.link.progressId) clone.link.pgReason.reset();
    auto body = [&db, &clone, &copiedFrom](Tx& tx) {
        // The copy has to exist before it can be moved between its neighbours. From then on it is
        // among the live plans itself, which is why `planFollowing` is told to skip it. If the
        // source is gone, the copy stays where the insert put it.
        const Uuid uuid = insertNewPlan(tx, db, clone);
        if (!copiedFrom) return uuid;
        const auto source = db.planDao().getByUuid(tx, *copiedFrom);
        if (!source) return uuid;
        db.planDao().moveBetween(tx, uuid, source->uuid, planFollowing(tx, db, *source, uuid));
        return uuid;
    };
    co_return co_await db.transaction(body);
}

Task<Uuid> saveNewPlanCopy(AppDatabase& db, const PlanEditController& form) {
    // Unlike an edit, a copy is stored even when nothing was changed on the form, so there is no
    // dirty check here.
    if (const auto errors = form.errors(); !errors.empty()) throw PlanDraftError(planSavingJoined(errors));
    Plan copy = form.toPlan(form.category());
    copy.packPlanPath.clear();
    co_return co_await insertPlanCopy(db, std::move(copy), form.copiedFrom());
}

Task<void> savePlanForm(AppDatabase& db, const PlanEditController& form) {
    if (form.isCopy()) {
        co_await saveNewPlanCopy(db, form);
        co_return;
    }
    co_await saveEditedPlan(db, form);
}

Task<void> deletePlan(AppDatabase& db, Uuid plan) { co_await db.planDao().softDeleteWithSubPlans(plan); }

Task<void> restorePlan(AppDatabase& db, Uuid plan) { co_await db.planDao().restoreWithSubPlans(plan); }

Task<void> deletePlanForever(AppDatabase& db, Uuid plan) { co_await db.planDao().deleteForever(plan); }

Task<std::string> exportPlanJson(AppDatabase& db, Uuid plan) {
    const auto stored = co_await db.planDao().getByUuid(plan);
    if (!stored) throw StateError("Plan not found");
    co_return stored->model.toJsonText();
}

Task<std::string> exportPlanToClipboard(AppDatabase& db, Uuid plan, Clipboard& clipboard) {
    // Kept outside the try block because the exception and its text are gone once the handler
    // ends. Failures derived from `std::exception` come back as the returned message instead of
    // being thrown.
    std::string failure;
    try {
        const std::string text = co_await exportPlanJson(db, plan);
        clipboard.setText(text);
        co_return tr("Copied to clipboard", "已复制到剪贴板", "クリップボードにコピーしました", "Copiado al portapapeles");
    } catch (const std::exception& e) {
        failure = e.what();
    }
    Logger::instance().warning("Export plan failed", failure);
    co_return tr("Error: ", "错误：", "エラー：", "Error: ") + failure;
}

TaskModel taskFromPlan(const Plan& plan, const CivilDate& date, std::string_view fallbackZone) {
    // An empty zone name is turned into none, so that the task is not stored with a blank zone.
    const std::optional<std::string> ownZone =
        plan.timezone && !plan.timezone->empty() ? plan.timezone : std::optional<std::string>();
    const std::string_view zone = ownZone ? std::string_view(*ownZone) : fallbackZone;
    std::optional<DateTime> start;
    // Stays empty when the plan's time does not resolve on this date; the task is then made
    // without a start time.
    if (auto resolved = resolveTimeExpr(date, plan.model.at, nullptr, zone)) start = wallReadingIn(*resolved, zone);
    std::string content;
    try {
        content = plan.model.resolvedDesc();
    } catch (const std::exception&) {
        // A description that cannot be resolved does not stop the task from being made; this text
        // takes its place.
        content = "error behavior";
    }
    // The task gets the plan's own zone, not the fallback. For a plan without a zone and the
    // fallback "Europe/Madrid", the start time is read in Madrid while the task's zone stays
    // empty.
    return TaskModel::create(wallDate(date), {.startTime = start,
                                              .tag = plan.model.tag,
                                              .assign = plan.model.assign,
                                              .content = std::move(content),
                                              .enableSync = plan.sync.enableSync,
                                              .pgReason = plan.link.pgReason,
                                              .planPk = plan.uuid,
                                              .seq = plan.seq,
                                              .style = plan.model.style,
                                              .timezone = ownZone,
                                              .progressId = plan.link.progressId});
}

Task<Uuid> createTaskForTodayFromPlan(AppDatabase& db, CivilDate date, Plan plan, std::string zone) {
    TaskModel task = taskFromPlan(plan, date, zone);
    task.link.parentId.reset();
    // Replaces the reason `taskFromPlan` copied from the plan: proposed with an account, none
    // without.
    task.link.pgReason = task.link.progressId ? std::optional<PgReason>(PgReason::proposed) : std::nullopt;
    // The day's zone, unlike the task's own, does take the fallback.
    std::optional<std::string> dayZone = planTaskZone(task.timezone, zone);
    co_return co_await storeNewTask(db, std::move(task), std::move(dayZone));
}

Task<std::optional<std::int64_t>> reorderPlan(AppDatabase& db, std::vector<Plan> shown, std::size_t oldIndex,
                                              std::size_t newIndex, std::optional<Uuid> start) {
    // Comes before the equality test, so two equal indices outside the list still throw.
    if (oldIndex >= shown.size() || newIndex >= shown.size())
        throw ArgumentError("index out of range: " + std::to_string(std::max(oldIndex, newIndex)));
    if (oldIndex == newIndex) co_return std::nullopt;
    const Uuid moved = shown[oldIndex].uuid;
    // With the moved plan taken out, the neighbours are found at `newIndex - 1` and `newIndex`.
    // Moving A in A, B, C, D from 0 to 2 leaves B, C, D, so it goes between C and D. Moving it to
    // 3 finds C-free ground at the end: D before it and nothing after.
    shown.erase(shown.begin() + static_cast<std::ptrdiff_t>(oldIndex));
    std::optional<Uuid> prev;
    if (newIndex > 0) prev = shown[newIndex - 1].uuid;
    std::optional<Uuid> next;
    if (newIndex < shown.size()) next = shown[newIndex].uuid;
    auto body = [&db, &moved, &prev, &next, &start](Tx& tx) {
        PlanDao& dao = db.planDao();
        if (!prev && start) {
            // The top of a sub-plan list stays keyed above its parent, where the parent's key
            // leaves room below the first sub-plan.
            const auto bound = dao.getByUuid(tx, *start);
            const auto first = next ? dao.getByUuid(tx, *next) : std::nullopt;
            // With the parent keyed 40 and the first sub-plan 50, the parent becomes the lower
            // neighbour. With the parent keyed 60 there is no room between them, and the plan
            // simply goes before the first one.
            if (bound && (!first || bound->seq < first->seq)) prev = start;
        }
        return dao.moveBetween(tx, moved, prev, next);
    };
    co_return co_await db.transaction(body);
}

}  // namespace ksv
