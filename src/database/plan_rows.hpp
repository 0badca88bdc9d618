// The conversions between plan rows and the records the program works with: plan_infos rows and
// Plans (the definition parsed from `json`; a text that does not read gives the placeholder
// definition, never an error), the companions that insert and update plans, the overlay of a
// package plan on the definition rendered from its template, and the rows of plan_state_in_days.
// The copied columns tags_joined, off and comment are not read: the definition's own values are
// authoritative.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "database/plan_infos_table.hpp"
#include "database/plan_state_in_days_table.hpp"
#include "model/plan.hpp"
#include "model/plan_state.hpp"

namespace ksv {

// Fails only for a time stamp out of DateTime's range.
Plan planFromRow(const PlanInfo& row);

// The columns of a new row under a fresh uuid (the plan's own is not used), with `seq` or else
// the plan's own key; time stamps, version and sync status are left to their defaults.
PlanInfosCompanion planInsertCompanion(const Plan& plan, std::optional<std::int64_t> seq = std::nullopt);
// The columns a changed plan is written back with, by its uuid: pending (also a row in
// conflict), modified here, updated now. seq, version, created_at and enable_sync are absent,
// so the row keeps them; the order of a plan changes only through its own writes.
PlanInfosCompanion planUpdateCompanion(const Plan& plan);
// The pg_reason text: "proposed" for proposed, "planned" otherwise (also without a reason).
std::string pgReasonColumn(const std::optional<PgReason>& reason);

// The columns of a new state row of the plan on the date (its id is left to SQLite). The time
// zone is always the empty text; need_del is false without a flag; diff is NULL without one.
PlanStateInDaysCompanion planStateCompanion(std::string_view dateText, const Uuid& plan, const PlanState& state);
// The stored state; code and content are not stored and read as 0 and "". StateError for a
// status code no PlanStatus carries, FormatError or JsonTypeError for a diff text that is not a
// JSON object.
PlanState planStateFromRow(const PlanStateInDay& row);

}  // namespace ksv
