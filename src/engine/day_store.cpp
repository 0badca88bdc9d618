#include "engine/day_store.hpp"

#include <map>
#include <unordered_map>

#include "database/app_database.hpp"
#include "database/p_task_dao.hpp"
#include "database/plan_state_dao.hpp"
#include "database/events_in_day_dao.hpp"
#include "database/clipping_category_dao.hpp"
#include "database/clipping_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/plan_rows.hpp"
#include "database/sql_condition.hpp"
#include "database/task_dao.hpp"
#include "database/task_rows.hpp"
#include "engine/active_plans.hpp"
#include "engine/task_bookings.hpp"
#include "model/json_read.hpp"
#include "model/task_date_time.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace {

using Json = nlohmann::ordered_json;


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

// The stand-in a stored definition that does not read is given (see PlanModel::parse).
bool holdsUnreadablePlaceholder(const Plan& plan) {
    static const PlanModel placeholder = PlanModel::parse("");
    return plan.model == placeholder;
}

}  // namespace

void linkGeneratedParents(std::span<const TaskModel> tasks, std::span<const Uuid> uuids,
                          const ParentSetter& setParent) {
    dayStoreLinkParents(tasks, uuids, setParent);
}

void linkGeneratedParents(std::span<const PTask> pTasks, std::span<const Uuid> uuids, const ParentSetter& setParent) {
    dayStoreLinkParents(pTasks, uuids, setParent);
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

namespace {

// The list index after an output: 1, 2, ..., count and back to 1.
std::int64_t nextDescListIndex(std::int64_t index, std::int64_t count) {
    return (index >= 0 && index < count) ? index + 1 : ((index % count) + count) % count + 1;
}

}  // namespace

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
    out.model.index = nextDescListIndex(*plan.model.index, n);
    return out;
}

bool isDayGenerated(Tx& tx, AppDatabase& db, const CivilDate& date) {
    const auto row = db.eventsInDayDao().getDayRow(tx, date);
    return row && row->planIsUpdated;
}

void updatePlanRow(Tx& tx, AppDatabase& db, const Plan& plan) { db.planDao().updatePlan(tx, plan); }

ClippingTexts clippingTextsOf(Tx& tx, AppDatabase& db) {
    Tx* t = &tx;
    AppDatabase* d = &db;
    return {[t, d](const Uuid& category) {
                try {
                    const auto found = d->clippingCategoryDao().getByUuid(*t, category);
                    return found && !found->deleted;
                } catch (const std::exception& e) {
                    // A row that cannot be read is no source of texts; the task says the
                    // category is not found instead of failing the day.
                    Logger::instance().warning("clipping category " + category.toString() + " cannot be read",
                                               e.what());
                    return false;
                }
            },
            [t, d](const Uuid& category, std::optional<std::int64_t> index) -> std::optional<std::string> {
                auto clipping = d->clippingDao().nthInCategory(*t, category, index);
                if (!clipping) return std::nullopt;
                return clipping->content;
            }};
}

void markDayGenerated(Tx& tx, AppDatabase& db, const CivilDate& date, Logger* logger) {
    const EventsInDayData row = db.eventsInDayDao().getOrCreateDayRow(tx, date);
    if (row.planIsUpdated) return;
    const DayPlanStates stored = db.planStateDao().getStatesOfDate(tx, date);
    struct Kept {
        const PlanState* state;
        const Plan* plan;
    };
    std::vector<Kept> kept;
    for (std::size_t i = 0; i < stored.states.size() && i < stored.plans.size(); ++i) {
        const auto& state = stored.states[i];
        if (state && (state->status != PlanStatus::beenHandled || state->hasEffect()))
            kept.push_back({&*state, &stored.plans[i]});
    }
    if (kept.empty()) return;

    for (const Kept& pair : kept) {
        const PlanState& state = *pair.state;
        Plan s;
        if (holdsUnreadablePlaceholder(*pair.plan)) {
            s = *pair.plan;
            // Its stored text is the only real copy of the definition: a diff laid over the
            // stand-in would be written over that text, so only the deletion applies.
            if (state.diff && state.diff->is_object() && !state.diff->empty())
                (logger ? *logger : Logger::instance())
                    .warning("state diff of plan " + pair.plan->uuid.toString() +
                             " not applied: its stored definition cannot be read");
            if (state.markedDeleted()) s.deleted = true;
        } else {
            try {
                s = applyStateDiff(state, *pair.plan);
            } catch (const std::exception& e) {
                // The definition stays as it was; deletion and rotation below still apply.
                (logger ? *logger : Logger::instance())
                    .error("state diff of plan " + pair.plan->uuid.toString() + " not applied", e.what());
                s = *pair.plan;
                if (state.markedDeleted()) s.deleted = true;
            }
        }
        std::optional<Plan> a = advanceDescIndex(state, s);
        Plan written = a ? std::move(*a) : s;

        // A package plan whose description its template gives showed the rendered one: that is
        // what turns over, through the plan's own index (the package's list is not the plan's
        // to shorten, so a list without index goes round as if it stood at its first entry).
        std::optional<Plan> shown;
        if (state.outputs() && descComesFromTemplate(s)) shown = renderedPackPlan(tx, db, s);
        if (shown && shown->model.desc.is_array() && !shown->model.desc.empty())
            written.model.index = nextDescListIndex(shown->model.index.value_or(1),
                                                    static_cast<std::int64_t>(shown->model.desc.size()));

        const Plan& from = shown ? *shown : s;
        const auto source = state.outputs() ? DescSource::tryParse(from.model.desc) : std::nullopt;
        if (source && !from.model.index) {
            db.clippingDao().consumeFirst(tx, source->id);
        } else if (source) {
            const std::int64_t count = db.clippingDao().countInCategory(tx, source->id);
            if (count > 0) written.model.index = ((*from.model.index % count) + count) % count + 1;
        }
        // Most days change nothing in most plans (a plain description, no diff): rewriting such a
        // row would only mark it changed, and send every plan to the other devices each day.
        if (written == *pair.plan) continue;
        updatePlanRow(tx, db, written);
    }
    db.eventsInDayDao().markPlansUpdated(tx, row.uuid);
}

void storeGeneratedDay(Tx& tx, AppDatabase& db, DayPassContext& ctx) {
    db.planStateDao().saveStatesOfDate(tx, ctx.date, ctx.plans, ctx.planStates);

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
            if (!task.deleted) bookGeneratedTask(tx, db, task);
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
        markDayGenerated(tx, db, ctx.date, ctx.logger);
    } catch (...) {
        if (ctx.logger) ctx.logger->error("storing the generated day " + formatDate(ctx.date) + " failed",
                                          std::current_exception());
        throw;
    }
}

}  // namespace ksv
