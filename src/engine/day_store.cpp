#include "engine/day_store.hpp"

#include <map>
#include <unordered_map>

#include "database/app_database.hpp"
#include "database/now_epoch_ms.hpp"
#include "database/p_task_dao.hpp"
#include "database/plan_rows.hpp"
#include "database/sql_condition.hpp"
#include "database/table_names.hpp"
#include "database/task_dao.hpp"
#include "database/task_rows.hpp"
#include "engine/task_bookings.hpp"
#include "model/json_read.hpp"
#include "model/task_date_time.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace {

using Json = nlohmann::ordered_json;
using table_names::params;

template <typename Entry>
void dayStoreLinkParents(std::span<const Entry> entries, std::span<const Uuid> uuids, const ParentSetter& setParent) {
    std::unordered_map<Uuid, Uuid> generatedOf;
    for (std::size_t j = 0; j < entries.size() && j < uuids.size(); ++j) {
        const std::optional<Uuid> plan = entries[j].planPk;
        if (plan) generatedOf[*plan] = uuids[j];
    }
    for (std::size_t j = 0; j < entries.size() && j < uuids.size(); ++j) {
        const std::optional<Uuid> parent = entries[j].parentId();
        if (!parent) continue;
        auto it = generatedOf.find(*parent);
        setParent(uuids[j], it == generatedOf.end() ? std::nullopt : std::optional<Uuid>(it->second));
    }
}

std::optional<EventsInDayData> dayStoreDayRow(Tx& tx, AppDatabase& db, const CivilDate& date) {
    return db.eventsInDay().selectOne(tx, "date = ? AND timezone = ''", params({formatDate(date)}));
}

EventsInDayData dayStoreDayRowOrCreate(Tx& tx, AppDatabase& db, const CivilDate& date) {
    if (auto row = dayStoreDayRow(tx, db, date)) return *row;
    auto c = EventsInDayCompanion::insert(
        {.uuid = Uuid::generate(), .timezone = std::string(), .date = formatDate(date), .planIsUpdated = false});
    db.eventsInDay().insert(tx, c);
    return *dayStoreDayRow(tx, db, date);
}

// The patched trigger list of a diff: "_" keeps the trigger at its position, a map without
// "pattern" takes the existing trigger's, an ask keeps the existing check's about and that.
Json dayStorePatchedTriggers(const Json& diffList, const PlanModel& model, const Json& existing) {
    Json out = Json::array();
    for (std::size_t i = 0; i < diffList.size(); ++i) {
        const Json& entry = diffList[i];
        const Json* old = existing.is_array() && i < existing.size() ? &existing[i] : nullptr;
        if (entry.is_null()) continue;
        if (entry.is_string() && entry.get_ref<const std::string&>() == "_" && old) {
            out.push_back(*old);
            continue;
        }
        if (entry.is_object()) {
            Json copy = entry;
            if (!copy.contains("pattern") && old && old->is_object() && old->contains("pattern"))
                copy["pattern"] = (*old)["pattern"];
            if (copy.contains("ask") && copy["ask"].is_object() && i < model.trigger.size()) {
                if (const auto* check = std::get_if<DynCheckP>(&model.trigger[i])) {
                    const Json ask = ksv::toJson(check->ask);
                    if (ask.contains("about")) copy["ask"]["about"] = ask["about"];
                    if (ask.contains("that")) copy["ask"]["that"] = ask["that"];
                }
            }
            out.push_back(std::move(copy));
            continue;
        }
        out.push_back(entry);
    }
    return out;
}

}  // namespace

void linkGeneratedParents(std::span<const TaskModel> tasks, std::span<const Uuid> uuids,
                          const ParentSetter& setParent) {
    dayStoreLinkParents(tasks, uuids, setParent);
}

void linkGeneratedParents(std::span<const PTask> pTasks, std::span<const Uuid> uuids, const ParentSetter& setParent) {
    dayStoreLinkParents(pTasks, uuids, setParent);
}

bool hasStateEffects(const PlanState& state) {
    return state.markedDeleted() || (state.diff && !state.diff->is_null() && !state.diff->empty()) || state.code != 0;
}

Plan applyStateDiff(const PlanState& state, const Plan& plan) {
    Plan out = plan;
    if (state.diff && state.diff->is_object() && !state.diff->empty()) {
        const Json diff = *state.diff;  // a copy: the state stays as stored
        Json definition = plan.model.toJson();
        const Json existingTriggers = definition.contains("trigger") ? definition["trigger"] : Json::array();
        for (const auto& [key, value] : diff.items()) {
            if (!plan.packPlanPath.empty() && (key == "trigger" || key == "desc")) continue;
            if (value.is_null()) {
                definition.erase(key);
            } else if (key == "trigger" && value.is_array()) {
                definition["trigger"] = dayStorePatchedTriggers(value, plan.model, existingTriggers);
            } else {
                definition[key] = value;
            }
        }
        out.model = PlanModel::fromJson(definition);
    }
    if (state.markedDeleted()) out.deleted = true;
    return out;
}

std::optional<Plan> advanceDescIndex(const PlanState& state, const Plan& plan) {
    if (!plan.packPlanPath.empty() || !state.outputs() || !plan.model.desc.is_array()) return std::nullopt;
    Plan out = plan;
    const auto n = static_cast<std::int64_t>(plan.model.desc.size());
    if (!plan.model.index) {
        if (n > 0) out.model.desc.erase(out.model.desc.begin());
        return out;
    }
    // An index over an empty list has nowhere to go; it stays until the list has entries.
    if (n == 0) return std::nullopt;
    const std::int64_t i = *plan.model.index;
    out.model.index = (i >= 0 && i < n) ? i + 1 : ((i % n) + n) % n + 1;
    return out;
}

bool isDayGenerated(Tx& tx, AppDatabase& db, const CivilDate& date) {
    const auto row = dayStoreDayRow(tx, db, date);
    return row && row->planIsUpdated;
}

void saveStatesOfDate(Tx& tx, AppDatabase& db, const CivilDate& date, std::span<const Plan> plans,
                      std::span<const PlanState> states) {
    if (plans.size() != states.size())
        throw ArgumentError("plans and states differ in length: " + std::to_string(plans.size()) + " and " +
                            std::to_string(states.size()));
    const std::string day = formatDate(date);
    const auto& table = db.planStateInDays();
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const PlanState& s = states[i];
        auto c = PlanStateInDaysCompanion::insert({.timezone = std::string(),
                                                  .planPk = plans[i].uuid,
                                                  .date = day,
                                                  .status = planStatusCode(s.status),
                                                  .needDel = s.markedDeleted()});
        std::optional<std::string> diff;
        if (s.diff && !s.diff->is_null()) diff = s.diff->dump();
        c.diff = diff;
        PlanStateInDaysCompanion set;
        set.status = planStatusCode(s.status);
        set.needDel = s.markedDeleted();
        set.diff = diff;
        static constexpr std::string_view target[] = {"plan_pk", "date", "timezone"};
        table.upsert(tx, c, target, set);
    }
}

std::vector<StoredPlanState> statesOfDate(Tx& tx, AppDatabase& db, const CivilDate& date) {
    const std::string day = formatDate(date);
    std::map<Uuid, PlanStateInDay> byPlan;
    for (const PlanStateInDay& row :
         db.planStateInDays().select(tx, "date = ? AND timezone = ''", params({day}))) {
        byPlan[row.planPk] = row;
    }
    std::vector<StoredPlanState> out;
    if (byPlan.empty()) return out;
    for (const PlanInfo& row : db.planInfos().select(
             tx, "deleted = 0 AND uuid IN (SELECT plan_pk FROM plan_state_in_days WHERE date = ? AND timezone = '')",
             params({day}), "seq")) {
        auto it = byPlan.find(row.uuid);
        if (it == byPlan.end()) continue;
        try {
            PlanState state;
            state.status = planStatusFromCode(it->second.status);
            state.needDel = it->second.needDel;
            if (it->second.diff) state.diff = parseJsonBounded(*it->second.diff);
            out.push_back({std::move(state), planFromRow(row)});
        } catch (const std::exception& e) {
            logSkippedRow("plan_state_in_days", e);
        }
    }
    return out;
}

void updatePlanRow(Tx& tx, AppDatabase& db, const Plan& plan) {
    PlanInfosCompanion set;
    set.json = plan.model.toJsonText();
    set.tagsJoined = joinTags(plan.model.tag);
    set.off = plan.model.off;
    set.comment = plan.model.comment;
    set.deleted = plan.deleted;
    set.seq = plan.seq;
    set.updatedAt = nowEpochMs();
    set.syncStatus = SyncStatus::pending;
    db.planInfos().update(tx, set, "uuid = ?", params({uuidValue(plan.uuid)}));
}

ClippingTexts clippingTextsOf(Tx& tx, AppDatabase& db) {
    Tx* t = &tx;
    AppDatabase* d = &db;
    return {[t, d](const Uuid& category) {
                return d->clippingCategories()
                    .selectOne(*t, "uuid = ? AND deleted = 0", params({uuidValue(category)}))
                    .has_value();
            },
            [t, d](const Uuid& category, std::optional<std::int64_t> index) -> std::optional<std::string> {
                const std::int64_t count = countClippings(*t, *d, category);
                if (count == 0) return std::nullopt;
                const std::int64_t at = index && *index >= 1 ? (*index - 1) % count : 0;
                const auto rows = d->clippingItems().select(*t, "category_id = ? AND deleted = 0",
                                                            params({uuidValue(category)}), "seq, rowid",
                                                            std::nullopt);
                if (static_cast<std::size_t>(at) >= rows.size()) return std::nullopt;
                return rows[static_cast<std::size_t>(at)].content;
            }};
}

std::int64_t countClippings(Tx& tx, AppDatabase&, const Uuid& category) {
    std::int64_t count = 0;
    tx.query("SELECT COUNT(*) FROM clipping_items WHERE category_id = ? AND deleted = 0",
             params({uuidValue(category)}), [&](const ResultRow& r) { count = r.cellAt(0).integer; });
    return count;
}

void consumeNextClipping(Tx& tx, AppDatabase& db, const Uuid& category) {
    const auto rows =
        db.clippingItems().select(tx, "category_id = ? AND deleted = 0", params({uuidValue(category)}), "seq, rowid", 1);
    if (rows.empty()) return;
    const ClippingItem& first = rows.front();
    ClippingItemsCompanion set;
    set.used = first.used + 1;
    set.deleted = first.used + 1 >= first.number;
    set.updatedAt = nowEpochMs();
    set.syncStatus = SyncStatus::pending;
    set.lastModifiedBy = std::string();
    db.clippingItems().update(tx, set, "uuid = ?", params({uuidValue(first.uuid)}));
}

void markDayGenerated(Tx& tx, AppDatabase& db, const CivilDate& date, Logger* logger) {
    const EventsInDayData row = dayStoreDayRowOrCreate(tx, db, date);
    if (row.planIsUpdated) return;
    std::vector<StoredPlanState> kept;
    for (StoredPlanState& pair : statesOfDate(tx, db, date))
        if (pair.state.status != PlanStatus::beenHandled || hasStateEffects(pair.state)) kept.push_back(std::move(pair));
    if (kept.empty()) return;

    for (const StoredPlanState& pair : kept) {
        Plan s = pair.plan;
        try {
            s = applyStateDiff(pair.state, pair.plan);
        } catch (const std::exception& e) {
            // The definition stays as it was; deletion and rotation below still apply.
            if (logger) logger->error("state diff of plan " + pair.plan.uuid.toString() + " not applied", e.what());
            if (pair.state.markedDeleted()) s.deleted = true;
        }
        const std::optional<Plan> a = advanceDescIndex(pair.state, s);
        updatePlanRow(tx, db, a ? *a : s);

        if (!pair.state.outputs()) continue;
        const auto source = DescSource::tryParse(s.model.desc);
        if (!source) continue;
        if (!s.model.index) {
            consumeNextClipping(tx, db, source->id);
        } else {
            const std::int64_t count = countClippings(tx, db, source->id);
            if (count > 0) {
                Plan indexed = s;
                indexed.model.index = ((*s.model.index % count) + count) % count + 1;
                updatePlanRow(tx, db, indexed);
            }
        }
    }
    EventsInDayCompanion mark;
    mark.planIsUpdated = true;
    mark.syncStatus = SyncStatus::pending;
    db.eventsInDay().update(tx, mark, "uuid = ?", params({uuidValue(row.uuid)}));
}

void storeGeneratedDay(Tx& tx, AppDatabase& db, DayPassContext& ctx) {
    saveStatesOfDate(tx, db, ctx.date, ctx.plans, ctx.planStates);

    const std::vector<PTask> pTasks = db.pTaskDao().pTasksOfDate(tx, ctx.date, ctx.zone);
    if (!pTasks.empty()) {
        std::map<Uuid, PTask> byPlan;
        for (const PTask& p : pTasks) byPlan[p.planPk] = p;
        ctx.tasks = applyChangedPTasks(std::move(ctx.tasks), byPlan);
        for (const PTask& p : pTasks)
            if (p.abandoned) ctx.abandonedPlans.insert(p.planPk);
        db.pTaskDao().deletePTasksOfDate(tx, ctx.date, ctx.zone);
    }

    ctx.insertedUuids.clear();
    if (!ctx.tasks.empty()) {
        ctx.insertedUuids = db.taskDao().insertTasks(tx, ctx.tasks);
        linkGeneratedParents(std::span<const TaskModel>(ctx.tasks), ctx.insertedUuids,
                             [&](const Uuid& u, const std::optional<Uuid>& parent) {
                                 db.taskDao().setParent(tx, u, parent);
                             });
        for (const TaskModel& task : ctx.tasks) {
            // A task stored deleted was cancelled by the user before its day: nothing to book.
            if (!task.link.progressId || task.deleted) continue;
            const Duration taken = task.style && task.style->timeTaken ? *task.style->timeTaken : Duration::zero();
            recordTaskProgress(tx, db, *task.link.progressId, taken, 1,
                               task.link.pgReason == PgReason::planned ? ProgressLogReason::planned
                                                                       : ProgressLogReason::proposed);
        }
        for (std::size_t j = 0; j < ctx.tasks.size(); ++j) {
            const TaskModel& task = ctx.tasks[j];
            if (!task.planPk || !ctx.abandonedPlans.count(*task.planPk)) continue;
            if (!task.deleted) revertTaskProgress(tx, db, task, ProgressLogReason::taskDeleted);
            const Uuid one[] = {ctx.insertedUuids[j]};
            db.taskDao().softDeleteTasks(tx, one);
        }
    }

    try {
        if (ctx.beforeDayMark) ctx.beforeDayMark(tx);
        markDayGenerated(tx, db, ctx.date, ctx.logger);
    } catch (...) {
        if (ctx.logger) ctx.logger->error("storing the generated day " + formatDate(ctx.date) + " failed",
                                          std::current_exception());
        throw;
    }
}

}  // namespace ksv
