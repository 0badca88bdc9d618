/*
 * Turns the form values of a task or potential task into plain data for its page: which rows to
 * show, the route to open and the summary line. The functions keep no state, and the caller
 * supplies the account list and the sub-task count. Both summaries gather translated pieces, with
 * relationAccountPiece giving the optional account, and hand them to joinRelationPieces.
 */
#include "tasks/task_relations_state.hpp"

#include <algorithm>

#include "platform/texts.hpp"

namespace ksv {

namespace {

std::string relationHasPlan() { return tr("has plan", "有计划", "プランあり", "tiene plan"); }

}  // namespace

std::optional<std::string> relationAccountPiece(const std::optional<Uuid>& account,
                                                const std::vector<ProgressDebtModel>* accounts,
                                                std::string_view suffix) {
    if (!account || !accounts) return std::nullopt;
    for (const ProgressDebtModel& a : *accounts) {
        if (a.uuid != account) continue;
        return tr("progress: ", "进度：", "進捗：", "progreso: ") + a.name + std::string(suffix);
    }
    return std::nullopt;
}

std::string joinRelationPieces(const std::vector<std::string>& pieces) {
    std::string out;
    for (const std::string& piece : pieces) {
        if (!out.empty()) out += ", ";
        out += piece;
    }
    return out;
}

std::string planEditRoute(const Uuid& plan) { return "/plan/" + plan.toBase64Url() + "/edit"; }

// A stored task with no plan, parent or sub-tasks gets the create offer, the parent picker and the
// add row. With two sub-tasks the picker goes and the add row stays.
RelationRows taskRelationRows(const TaskModel& task, std::size_t subTaskCount) {
    RelationRows rows;
    rows.planRow = true;
    rows.planRowCreatesPlan = !task.planPk;
    if (task.planPk) rows.planRoute = planEditRoute(*task.planPk);
    rows.parentPicker = subTaskCount == 0;
    rows.progressEditable = true;
    // A copy not stored yet has no uuid to hang sub-tasks on.
    rows.addSubItemRow = task.uuid.has_value() && !task.link.parentId;
    return rows;
}

RelationRows pTaskRelationRows(const PTask&, const Plan& plan) {
    RelationRows rows;
    rows.planRow = true;
    rows.planRoute = planEditRoute(plan.uuid);
    return rows;
}

// A planned task with a plan, an account named Reading and a parent gives "has plan, progress:
// Reading(Planned), has parent task" in English. If the account is not found, the suffix goes with
// it.
std::string taskRelationSummary(const TaskModel& task, const std::vector<ProgressDebtModel>* accounts) {
    std::vector<std::string> pieces;
    if (task.planPk) pieces.push_back(relationHasPlan());
    const std::string planned =
        task.link.pgReason == PgReason::planned ? tr("(Planned)", "（计划）", "（計画）", "(Planificado)") : std::string();
    if (auto piece = relationAccountPiece(task.link.progressId, accounts, planned))
        pieces.push_back(std::move(*piece));
    if (task.link.parentId) pieces.push_back(tr("has parent task", "有父任务", "親タスクあり", "tiene tarea principal"));
    return joinRelationPieces(pieces);
}

std::optional<Uuid> pTaskProgressAccount(const PTask& pTask, const Plan& plan) {
    if (pTask.link && pTask.link->progressId) return pTask.link->progressId;
    return plan.link.progressId;
}

std::string pTaskRelationSummary(const PTask& pTask, const Plan& plan, const std::vector<ProgressDebtModel>* accounts) {
    std::vector<std::string> pieces{relationHasPlan()};
    // Only a stored task's own planned reason is marked.
    if (auto piece = relationAccountPiece(pTaskProgressAccount(pTask, plan), accounts, ""))
        pieces.push_back(std::move(*piece));
    return joinRelationPieces(pieces);
}

int subItemListHeight(std::size_t count, int rowHeight) {
    // Widened first so the product is not formed in int. Six rows of 56 give 336; seven give 392,
    // which is cut to 360.
    const long long height = static_cast<long long>(count) * rowHeight;
    return static_cast<int>(std::min<long long>(height, kSubItemListMaxHeight));
}

}  // namespace ksv
