#include "database/plan_rows.hpp"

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

}  // namespace ksv
