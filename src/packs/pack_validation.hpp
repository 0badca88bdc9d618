// The checks a plan package passes before it is saved or exported, and the idempotence test.
// Each plan entry is rendered under every true/false combination of the package's boolean
// variables, since a template may switch features on and off with them; messages are English,
// in a fixed order, each once (the first occurrence keeps its place), and never raised.
//
// The combinations double with every boolean variable, so a check renders at most
// kPackRenderBudget plans × combinations (or once per plan, for a package with more plans than
// that) and at most BoolVariableCombinations::kMaxNames boolean variables. Beyond that it
// renders nothing: the message list says why, no plan counts as idempotent, and used tags come
// from the entries' own tag lists.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/ordered_set.hpp"
#include "model/plan_model.hpp"
#include "model/plan_pack_model.hpp"
#include "packs/pack_plan_editor_state.hpp"

namespace ksv {

inline constexpr std::size_t kPackRenderBudget = 4096;

// The message refusing a check of `planCount` plans under every combination of
// `boolVariableCount` boolean variables, or none when it stays within the bounds.
std::optional<std::string> combinationLimitMessage(std::size_t boolVariableCount, std::size_t planCount);

// The features of a plan that make generating it again give another result, in this order:
// delay_if, off, start_if, stop_if, sleep, max_count, del_if, index, desc (not a text),
// trigger.ask (a DynCheckP trigger), trigger.on (a DateRP trigger with an on list, empty too).
std::vector<std::string> nonIdempotentKeys(const PlanModel& plan);

// The distinct messages of one entry over all combinations: a failed render's error, else the
// rendered plan's validation.
std::vector<std::string> planMessages(const PlanTemplate& plan, const std::vector<PlanPackVariable>& variables);
// The tags of one entry over all combinations: the rendered plan's tags, or the text elements of
// the entry's own tag list where it does not render.
OrderedSet<std::string> usedTags(const PlanTemplate& plan, const std::vector<PlanPackVariable>& variables);
// Every combination renders into a plan without non-idempotent features; stops at the first
// that does not.
bool isIdempotent(const PlanTemplate& plan, const std::vector<PlanPackVariable>& variables);
bool allPlansIdempotent(const std::vector<PlanTemplate>& plans, const std::vector<PlanPackVariable>& variables);

// The package's messages: the name; each variable's name ("variables[n]: ..."); each plan's id
// ("plans[n]: id must be a positive integer", "plans[n]: duplicate plan id 3") and messages;
// each public tag ("public_tags[n]: name cannot be empty", "public_tags[n]: tag \"x\" is not
// used by any plan"). Positions count from 1.
std::vector<std::string> validate(const PlanPackModel& model);

// The form of a package that is saved and exported: variables with a blank var_name and a
// blank name dropped, plans without a desc (missing, null or a blank text) dropped, public tags
// with a blank name dropped, idempotent recomputed over the kept plans, missing plan ids given.
PlanPackModel cleanedPlanPackModel(const PlanPackModel& model);

// The pack plan editor's check of its text: the parse error alone when it does not read; else
// the distinct messages over all combinations, where a render that fails on an undefined name is
// checked again without the top-level keys that still hold template syntax.
std::vector<std::string> packPlanEditMessages(PackPlanEditorState& state, const std::vector<PlanPackVariable>& variables);

}  // namespace ksv
