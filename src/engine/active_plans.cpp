#include "engine/active_plans.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "database/app_database.hpp"
#include "database/order_keys.hpp"
#include "database/plan_rows.hpp"
#include "database/sql_condition.hpp"
#include "database/table_names.hpp"
#include "database/task_rows.hpp"
#include "engine/time_expression.hpp"
#include "model/task_date_time.hpp"
#include "model/zone_time.hpp"

namespace ksv {

namespace {

using table_names::params;

// Plans of one selection in seq order with their live sub-plan counts; a row that does not
// convert is left out and logged.
std::vector<Plan> activePlansSelect(Tx& tx, AppDatabase& db, const std::string& where,
                                    std::span<const SqlValue> values,
                                    const std::unordered_map<Uuid, std::int64_t>& subCounts) {
    std::vector<Plan> out;
    for (const PlanInfo& row : db.planInfos().select(tx, where, values, "seq")) {
        try {
            Plan p = planFromRow(row);
            auto it = subCounts.find(p.uuid);
            p.numberOfSubs = it == subCounts.end() ? 0 : it->second;
            out.push_back(std::move(p));
        } catch (const std::exception& e) {
            logSkippedRow(table_names::kPlans, e);
        }
    }
    return out;
}

std::unordered_map<Uuid, std::int64_t> activePlansSubCounts(Tx& tx) {
    std::unordered_map<Uuid, std::int64_t> counts;
    tx.query("SELECT parent_id, COUNT(*) FROM plan_infos WHERE deleted = 0 AND parent_id IS NOT NULL "
             "GROUP BY parent_id",
             {}, [&](const ResultRow& r) {
                 try {
                     counts[UuidBlobConverter::fromSql(r.cellAt(0), {table_names::kPlans, "parent_id"})] =
                         r.cellAt(1).integer;
                 } catch (const std::exception& e) {
                     logSkippedRow(table_names::kPlans, e);
                 }
             });
    return counts;
}

bool activePlansIsDescendant(const Plan& candidate, const Uuid& ancestor,
                             const std::unordered_map<Uuid, const Plan*>& byUuid) {
    std::unordered_set<Uuid> seen;
    const Plan* cur = &candidate;
    while (cur->link.parentId) {
        if (!seen.insert(cur->uuid).second) return false;
        if (*cur->link.parentId == ancestor) return true;
        auto it = byUuid.find(*cur->link.parentId);
        if (it == byUuid.end()) return false;
        cur = it->second;
    }
    return false;
}

}  // namespace

std::vector<Plan> filterActivePlans(const std::vector<Plan>& plans) {
    std::unordered_map<Uuid, const Plan*> byUuid;
    for (const Plan& p : plans) byUuid.emplace(p.uuid, &p);
    std::vector<Plan> out;
    for (const Plan& p : plans) {
        if (!p.packPlanPath.empty()) continue;
        bool keep = !p.model.trigger.empty() || p.numberOfSubs.value_or(0) > 0;
        if (!keep && p.link.parentId && !p.model.off && p.model.trigger.empty()) {
            auto parent = byUuid.find(*p.link.parentId);
            keep = parent != byUuid.end() && !parent->second->model.trigger.empty();
        }
        if (keep) out.push_back(p);
    }
    return out;
}

std::vector<Plan> collectActivePlans(Tx& tx, AppDatabase& db) {
    const auto subCounts = activePlansSubCounts(tx);
    std::vector<Plan> out = filterActivePlans(
        activePlansSelect(tx, db, "deleted = 0 AND category IS NULL", {}, subCounts));
    for (const PlanCategory& category : db.planCategories().select(tx, "deleted = 0", {}, "seq")) {
        if (category.closed) continue;
        auto plans = filterActivePlans(activePlansSelect(
            tx, db, "deleted = 0 AND category = ?", params({uuidValue(category.uuid)}), subCounts));
        out.insert(out.end(), std::make_move_iterator(plans.begin()), std::make_move_iterator(plans.end()));
    }
    return out;
}

std::vector<std::pair<Plan, std::int64_t>> fixSubPlanSeqs(const std::vector<Plan>& plans) {
    std::map<Uuid, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < plans.size(); ++i)
        if (plans[i].link.parentId) groups[*plans[i].link.parentId].push_back(i);
    std::vector<std::pair<Plan, std::int64_t>> out;
    if (groups.empty()) return out;
    std::unordered_map<Uuid, const Plan*> byUuid;
    for (const Plan& p : plans) byUuid.emplace(p.uuid, &p);

    for (std::size_t pi = 0; pi < plans.size(); ++pi) {
        const Plan& parent = plans[pi];
        auto g = groups.find(parent.uuid);
        if (g == groups.end() || g->second.empty()) continue;
        const std::vector<std::size_t>& children = g->second;

        const Plan* next = nullptr;
        for (std::size_t k = pi + 1; k < plans.size(); ++k) {
            if (plans[k].link.parentId && activePlansIsDescendant(plans[k], parent.uuid, byUuid)) continue;
            next = &plans[k];
            break;
        }
        bool inOrder = true;
        std::int64_t previous = parent.seq;
        for (std::size_t c : children) {
            if (plans[c].seq <= previous) inOrder = false;
            previous = plans[c].seq;
        }
        const std::int64_t last = plans[children.back()].seq;
        if (inOrder && (!next || last < next->seq)) continue;

        const auto size = static_cast<std::int64_t>(children.size());
        if (!next) {
            std::size_t k = 0;
            for (std::int64_t key : spreadSeqs(size, 0, parent.seq)) out.emplace_back(plans[children[k++]], key);
        } else {
            const std::int64_t step = (next->seq - parent.seq) / (size + 1);
            for (std::int64_t k = 0; k < size; ++k)
                out.emplace_back(plans[children[static_cast<std::size_t>(k)]],
                                 step > 0 ? parent.seq + step * (k + 1) : parent.seq + k + 1);
        }
    }
    return out;
}

std::vector<Plan> mergeParentTags(std::vector<Plan> plans) {
    std::unordered_map<Uuid, std::vector<std::string>> collectedTags;
    for (const Plan& p : plans) collectedTags.emplace(p.uuid, p.model.tag);
    for (Plan& p : plans) {
        if (!p.link.parentId) continue;
        auto parent = collectedTags.find(*p.link.parentId);
        if (parent == collectedTags.end()) continue;
        std::vector<std::string> merged = parent->second;
        for (const std::string& t : p.model.tag)
            if (std::find(merged.begin(), merged.end(), t) == merged.end()) merged.push_back(t);
        p.model.tag = std::move(merged);
    }
    return plans;
}

DateTime inferenceWindowStart(Tx& tx, AppDatabase& db, const std::optional<std::string>& zone) {
    if (!zone || zone->empty()) return DateTime::now();
    const ZoneTime zt = ZoneTime::named(*zone);
    const DateTime now = nowInTimezone(*zone);
    std::optional<std::string> latest;
    // Date texts of unpadded years sort wrongly as text; every date of this program's era has
    // four digits, and a row of another shape reads as no generated day.
    tx.query("SELECT MAX(date) FROM events_in_day WHERE timezone = '' AND plan_is_updated = 1", {},
             [&](const ResultRow& r) {
                 const SqlCell c = r.cellAt(0);
                 if (c.type == SqlType::text) latest = std::string(c.bytes);
             });
    (void)db;
    const std::optional<CivilDate> last = latest ? parseLocalDate(*latest) : std::nullopt;
    if (!last || *last < CivilDate{2026, 3, 1}) return now;
    const DateTime start = zt.startOfDay(last->nextDay());
    const DateTime floor = now.add(-std::chrono::hours(72));
    return start.isBefore(floor) ? floor : start;
}

}  // namespace ksv
