// Binding a plan package to a new plan category: which packages may be bound, the placeholder
// plans that stand for the package's templates in the category (each keeps off, sleep and
// max_count, a copy of the desc and triggers its template renders, and the path
// "<package version>#<template id>"), the path's reading, and the values a category keeps for the
// package's variables with the check that the required ones are given.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/widgets/entity_edit_frame_state.hpp"
#include "model/plan.hpp"
#include "model/plan_category.hpp"
#include "model/plan_pack.hpp"
#include "packs/plan_render_result.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class Tx;

// Whether generation can render every template of the package afresh each day: false as soon as
// one template fails to render with the default values, renders a desc that is not a plain text
// (a list or a source), or a "DateRP" trigger with an `on` list. A package without templates
// may be bound.
bool canBindToCategory(const PlanPackModel& model);
// The same over renders already made (one per template, with no values given).
bool canBindRenders(const std::vector<PlanRenderResult>& renders);

// "1.2.0#3"
std::string packPlanPath(std::string_view packageVersion, std::int64_t id);
// (version, id) when the first "#" has at least one character before it and an integer after it.
std::optional<std::pair<std::string, std::int64_t>> parsePackPlanPath(std::string_view path);
// The subtitle of a package plan's origin row: "Version 1.0.0 · From plan 1", or the raw path
// when it does not read.
std::string packPlanOriginText(std::string_view path);

// The "Plan Packs" row of a plan's "More" (icon, title, packPlanOriginText); none for a plan that
// was not made from a package.
std::optional<RecordInfoRow> planPackOriginRow(const Plan& plan);

// The placeholder of one template: off, sleep and max_count of the rendered plan, and a copy of
// its desc and triggers, so the stored plan reads as the plan it stands for (off false, a blank
// desc and nothing else when rendering fails), in the category, with the path and creation time.
Plan packPlaceholder(const PlanTemplate& entry, const PlanPackModel& model,
                     const std::map<std::string, std::string>& values, const Uuid& category, const DateTime& createdAt,
                     std::int64_t id);

// Stores one placeholder per template with a numeric id (templates without an id get none) in
// one batch: PlanLimitExceededException, with nothing stored, when they would pass the plan
// limit. ArgumentError for an id that is present but not a number (a malformed package).
void instantiatePackPlans(Tx& tx, AppDatabase& db, const Uuid& category, const std::map<std::string, std::string>& values,
                          const PlanPackModel& model);
Task<void> instantiatePackPlans(AppDatabase& db, Uuid category, std::map<std::string, std::string> values,
                                PlanPackModel model);

// A placeholder's copy of its template's render follows a new render (`after`) of what rendered
// `before`: a desc that is blank or still the old render's takes the new one, and the triggers
// that were the old render's give way to the new render's, the plan's own added ones after them.
// Unchanged when `after` is none (the template no longer renders).
void followTemplateRender(Plan& plan, const std::optional<PlanModel>& before, const std::optional<PlanModel>& after);
// Every placeholder of the category follows its template from the package and values it was
// rendered with to the new ones (the category's values or the package changed), in the same
// transaction as that change; placeholders whose path names no template stay as they are.
void refreshPackPlanCopies(Tx& tx, AppDatabase& db, const Uuid& category, const PlanPackModel& beforeModel,
                           const std::map<std::string, std::string>& beforeValues, const PlanPackModel& afterModel,
                           const std::map<std::string, std::string>& afterValues);

// The values a new category bound to the package starts with: each variable with a non-blank
// var_name (as stored, not trimmed) to its default as text; a later variable of the same name wins.
std::map<std::string, std::string> defaultVariableValues(const PlanPackModel& model);

// The category's value for a variable: its entry under the var_name as stored, else the default
// as text; an entry that is present but blank stays blank.
std::string effectiveVariableValue(const PlanCatg& category, const PlanPackVariable& variable);
// The variables the category dialog shows: a non-blank var_name, required or not.
std::vector<PlanPackVariable> requiredCategoryVariables(const PlanPackModel& model);
std::vector<PlanPackVariable> optionalCategoryVariables(const PlanPackModel& model);
// The required variables whose effective value is blank, in package order; while any is left the
// category's package plans take no part in task generation.
std::vector<PlanPackVariable> missingRequiredVariables(const PlanCatg& category, const PlanPackModel& model);
// The category with the variable's value set to `value`; the same category when it holds it already.
PlanCatg withVariableValue(PlanCatg category, const std::string& varName, const std::string& value);

}  // namespace ksv
