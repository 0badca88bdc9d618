#include "database/plan_rows.hpp"

#include "database/now_epoch_ms.hpp"
#include "database/task_rows.hpp"
#include "model/json_read.hpp"

namespace ksv {

Plan planFromRow(const PlanInfo& row) {
    Plan p;
    p.model = PlanModel::parse(row.json);
    p.uuid = row.uuid;
    p.seq = row.seq;
    p.link = LinkModel{row.parentId, row.progressId, pgReasonFromColumn(row.pgReason)};
    p.deleted = row.deleted;
    p.updatedAt = DateTime::fromEpochMillis(row.updatedAt);
    p.createdAt = DateTime::fromEpochMillis(row.createdAt);
    p.category = row.category;
    p.timezone = row.timezone;
    p.packPlanPath = row.packPlanPath;
    p.sync = SyncModel{row.version, row.syncStatus, row.lastModifiedBy, row.enableSync};
    return p;
}

std::string pgReasonColumn(const std::optional<PgReason>& reason) {
    return reason == PgReason::proposed ? "proposed" : "planned";
}

namespace {

// The columns insert and update share.
void fillPlanColumns(PlanInfosCompanion& c, const Plan& plan) {
    c.timezone = plan.timezone;
    c.json = plan.model.toJsonText();
    c.tagsJoined = joinTags(plan.model.tag);
    c.category = plan.category;
    c.off = plan.model.off;
    c.deleted = plan.deleted;
    c.comment = plan.model.comment;
    c.packPlanPath = plan.packPlanPath;
    c.progressId = plan.link.progressId;
    c.parentId = plan.link.parentId;
    c.pgReason = pgReasonColumn(plan.link.pgReason);
    c.lastModifiedBy = std::string();
}

}  // namespace

PlanInfosCompanion planInsertCompanion(const Plan& plan, std::optional<std::int64_t> seq) {
    PlanInfosCompanion c;
    c.uuid = Uuid::generate();
    fillPlanColumns(c, plan);
    c.seq = seq.value_or(plan.seq);
    c.enableSync = plan.sync.enableSync;
    return c;
}

PlanInfosCompanion planUpdateCompanion(const Plan& plan) {
    PlanInfosCompanion c;
    c.uuid = plan.uuid;
    fillPlanColumns(c, plan);
    c.updatedAt = nowEpochMs();
    c.syncStatus = SyncStatus::pending;
    return c;
}

PlanStateInDaysCompanion planStateCompanion(std::string_view dateText, const Uuid& plan, const PlanState& state) {
    PlanStateInDaysCompanion c;
    c.timezone = std::optional<std::string>();
    c.planPk = plan;
    c.date = std::string(dateText);
    c.status = planStatusCode(state.status);
    c.needDel = state.needDel.value_or(false);
    c.diff = state.diff ? std::optional<std::string>(state.diff->dump()) : std::nullopt;
    return c;
}

PlanState planStateFromRow(const PlanStateInDay& row) {
    PlanState s;
    s.status = planStatusFromCode(row.status);
    s.needDel = row.needDel;
    if (row.diff) s.diff = jsonRequireObject(parseJsonBounded(*row.diff), "diff");
    return s;
}

}  // namespace ksv
