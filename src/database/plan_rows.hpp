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

#include "database/plan_categories_table.hpp"
#include "database/plan_infos_table.hpp"
#include "database/plan_state_in_days_table.hpp"
#include "model/plan.hpp"
#include "model/plan_category.hpp"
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

// Whether a stored definition text reads as a plan; PlanModel::parse gives the placeholder for
// one that does not.
bool storedPlanJsonReads(std::string_view json);
// The message of a refused switch of a plan whose stored definition does not read.
std::string unreadablePlanToggleText();

// The plan with its model replaced by the model rendered from its package template, overlaid
// with what the plan's own model says: a desc that is not a blank text, its own index, match,
// at, conditions, active flag and style when set, its tags when there are any, its assignment
// unless the default, its comment unless empty; always its own off, sleep and maxCount; the
// rendered id; the rendered triggers followed by its own. Everything outside the model stays.
Plan planWithTemplateModel(const Plan& plan, const PlanModel& rendered);
// A package plan whose own desc is a blank text: it shows the description its template renders.
bool descComesFromTemplate(const Plan& plan);
// The template id a package plan's path names: the integer after the first "#", when at least
// one character stands before it; none otherwise.
std::optional<std::int64_t> packPlanTemplateId(std::string_view packPlanPath);

// The category of a plan_categories row; variables read leniently (an unreadable text gives the
// empty map).
PlanCatg planCatgFromRow(const PlanCategory& row);
// A new row under a fresh uuid, pending, modified here.
PlanCategoriesCompanion planCatgInsertCompanion(const PlanCatg& category);
// The columns an edited category is written back with, updated now; a category in conflict keeps
// its status (the column is absent).
PlanCategoriesCompanion planCatgUpdateCompanion(const PlanCatg& category);

// The columns of a new state row of the plan on the date (its id is left to SQLite). The time
// zone is always the empty text; need_del is false without a flag; diff is NULL without one.
PlanStateInDaysCompanion planStateCompanion(std::string_view dateText, const Uuid& plan, const PlanState& state);
// The stored state; code and content are not stored and read as 0 and "". StateError for a
// status code no PlanStatus carries, FormatError or JsonTypeError for a diff text that is not a
// JSON object.
PlanState planStateFromRow(const PlanStateInDay& row);

}  // namespace ksv
