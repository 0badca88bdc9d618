// The data-access object of plan_state_in_days: the state the inference service gave each plan
// on a date, stored by the generation pass and read back with the plans. Only rows whose time
// zone is the empty text are written or read.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "database/app_dao_base.hpp"
#include "database/sql_condition.hpp"
#include "model/civil_date.hpp"
#include "model/plan.hpp"
#include "model/plan_state.hpp"
#include "platform/task.hpp"

namespace ksv {

// The stored states of a date with their plans, pairwise: states[i] belongs to plans[i].
struct DayPlanStates {
    std::vector<std::optional<PlanState>> states;
    std::vector<Plan> plans;
};

class PlanStateDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;

    static SqlCondition ofDate(const std::string& dateText);
    static SqlCondition ofPlanAndDate(const Uuid& plan, const std::string& dateText);

    // The plans that are not deleted and have a state row on the date, by seq, with their
    // states. A row that cannot be read (a status code no PlanStatus carries, a diff that is no
    // JSON object, a plan row that does not convert) is left out and logged.
    DayPlanStates getStatesOfDate(Tx& tx, const CivilDate& day) const;
    Task<DayPlanStates> getStatesOfDate(CivilDate day);

    // Replaces the date's states with one row per distinct plan, carrying the state of its last
    // occurrence; all in one transaction. ArgumentError "plans 和 stateList 长度必须一致" when the
    // lists differ in length, before anything is changed.
    void saveStatesOfDate(Tx& tx, const CivilDate& day, std::span<const Plan> plans,
                          std::span<const PlanState> states) const;
    Task<void> saveStatesOfDate(CivilDate day, std::vector<Plan> plans, std::vector<PlanState> states);

    void deleteStatesOfDate(Tx& tx, const CivilDate& day) const;
    Task<void> deleteStatesOfDate(CivilDate day);
};

}  // namespace ksv
