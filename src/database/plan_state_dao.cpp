/*
 * Stores and reads the plan states of one date. Each operation on a Tx has a coroutine counterpart
 * that hands it to the attached database as a callback, so the Tx forms can also be combined
 * inside a larger transaction. Saving first deletes the date's rows and then writes the new ones
 * in one batch; reading joins the states with their plans and converts both through the plan_rows
 * functions.
 */
#include "database/plan_state_dao.hpp"

#include <unordered_map>

#include "database/app_database.hpp"
#include "database/plan_rows.hpp"
#include "database/table_names.hpp"
#include "database/task_rows.hpp"
#include "model/task_date_time.hpp"
#include "platform/errors.hpp"

namespace ksv {

namespace {
using table_names::col;
using table_names::kPlans;
using table_names::params;
constexpr std::string_view kPlanStates = "plan_state_in_days";
}  // namespace

SqlCondition PlanStateDao::ofDate(const std::string& dateText) {
    return {"date = ? AND timezone = ''", params({dateText})};
}

SqlCondition PlanStateDao::ofPlanAndDate(const Uuid& plan, const std::string& dateText) {
    // The values are bound by position, so their order must follow the question marks: plan first,
    // then date.
    return {"plan_pk = ? AND date = ? AND timezone = ''", params({uuidValue(plan), dateText})};
}

DayPlanStates PlanStateDao::getStatesOfDate(Tx& tx, const CivilDate& day) const {
    // Column names are qualified by table because both tables are selected from at once. The uuid
    // as second sort key gives plans with equal seq a fixed order.
    const std::string sql = "SELECT " + planInfos().selectColumns(kPlans) + ", " +
                            planStateInDays().selectColumns(kPlanStates) + " FROM \"plan_infos\" JOIN " +
                            "\"plan_state_in_days\" ON " + col(kPlanStates, "plan_pk") + " = " + col(kPlans, "uuid") +
                            " AND " + col(kPlanStates, "date") + " = ? AND " + col(kPlanStates, "timezone") +
                            " = '' WHERE " + col(kPlans, "deleted") + " = 0 ORDER BY " + col(kPlans, "seq") + ", " +
                            col(kPlans, "uuid");
    auto readPlan = planInfos().reader(kPlans);
    auto readState = planStateInDays().reader(kPlanStates);
    DayPlanStates out;
    tx.query(sql, params({formatDate(day)}), [&](const ResultRow& r) {
        try {
            // Both conversions finish before either list grows. If the state were converted after
            // the plan was pushed, a bad row would shift all later pairs.
            Plan plan = planFromRow(readPlan(r));
            PlanState state = planStateFromRow(readState(r));
            out.plans.push_back(std::move(plan));
            out.states.emplace_back(std::move(state));
        } catch (const std::exception& e) {
            logSkippedRow(kPlanStates, e);
        }
    });
    return out;
}

Task<DayPlanStates> PlanStateDao::getStatesOfDate(CivilDate day) {
    // The day is captured by value, but the object only by pointer, so the DAO must outlive the
    // awaited task.
    auto body = [this, day](Tx& tx) { return getStatesOfDate(tx, day); };
    co_return co_await attachedDatabase().run(std::move(body));
}

void PlanStateDao::saveStatesOfDate(Tx& tx, const CivilDate& day, std::span<const Plan> plans,
                                    std::span<const PlanState> states) const {
    if (plans.size() != states.size()) throw ArgumentError("plans 和 stateList 长度必须一致");
    const std::string date = formatDate(day);
    // The removal of the old states belongs to the same transaction: a failure half-way must
    // leave the date's earlier states, not none.
    attachedDatabase().batch(tx, [&](Tx& t) {
        // Runs even for empty lists, so saving no plans clears the date.
        deleteStatesOfDate(t, day);
        // After the removal the date holds only the rows written here, so a plan's row is looked
        // up in what this loop wrote instead of read back: a plan listed twice keeps one row,
        // with the later state.
        std::unordered_map<Uuid, std::int64_t> written;
        written.reserve(plans.size());
        for (std::size_t i = 0; i < plans.size(); ++i) {
            // Traced for plans A, B, A with states s1, s2, s3: A is inserted with s1 and B with
            // s2, then the third turn finds A's id and updates that row to s3. A second insert
            // would break the rule of one row per plan, date and time zone.
            const PlanStateInDaysCompanion c = planStateCompanion(date, plans[i].uuid, states[i]);
            const auto existing = written.find(plans[i].uuid);
            if (existing == written.end()) {
                written.emplace(plans[i].uuid, planStateInDays().insert(t, c));
            } else {
                // Only the state's columns are set; plan, date and time zone are the same for the
                // repeated plan.
                PlanStateInDaysCompanion set;
                set.status = c.status;
                set.needDel = c.needDel;
                set.diff = c.diff;
                planStateInDays().update(t, set, "id = ?", params({existing->second}));
            }
        }
    });
}

Task<void> PlanStateDao::saveStatesOfDate(CivilDate day, std::vector<Plan> plans, std::vector<PlanState> states) {
    // The lists move into the callback, which keeps them alive while the spans made from them are
    // in use. A length mismatch is thrown from inside the callback.
    auto body = [this, day, plans = std::move(plans), states = std::move(states)](Tx& tx) {
        saveStatesOfDate(tx, day, plans, states);
    };
    co_await attachedDatabase().transaction(std::move(body));
}

void PlanStateDao::deleteStatesOfDate(Tx& tx, const CivilDate& day) const {
    const SqlCondition where = ofDate(formatDate(day));
    planStateInDays().deleteWhere(tx, where.sql, where.params);
}

Task<void> PlanStateDao::deleteStatesOfDate(CivilDate day) {
    auto body = [this, day](Tx& tx) { deleteStatesOfDate(tx, day); };
    co_await attachedDatabase().run(std::move(body));
}

}  // namespace ksv
