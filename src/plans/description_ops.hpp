// The operations on a plan's description (`desc` and `index`) that the description section and
// the description source dialog share, over any edit form whose value is a plan definition (the
// plan page's and the package plan form's). The reading ones look at the form's current plan;
// the others build a copy with only `desc` or `index` changed and hand it to setValue, so nothing
// happens when nothing changes. Changing `desc` leaves `index` alone, except where noted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/widgets/edit_controller.hpp"
#include "model/plan_model.hpp"

namespace ksv {

using PlanForm = EditController<PlanModel>;

inline constexpr std::string_view kDescPlaceholder = "error behavior";

std::string descAsText(const PlanModel& plan);
std::string descTextOrPlaceholder(const PlanModel& plan);
std::vector<std::string> descLinesOrPlaceholder(const PlanModel& plan);
bool isTextListDesc(const PlanModel& plan);
bool hasDescSource(const PlanModel& plan);
// The form's "format" text of a source map; empty when absent or not a text.
std::string descFormatText(const PlanModel& plan);

bool setDescText(PlanForm& form, const std::string& text);
bool setDescLines(PlanForm& form, std::string_view text);
bool setDescFormat(PlanForm& form, const std::string& format);
// None resets the index; a step adds to it (none counting 0).
bool setDescIndex(PlanForm& form, std::optional<int> step);
// A list of texts becomes its entries joined by line breaks. The index is cleared with it: a
// text desc with an index can never be saved, and the index meant nothing for a single text.
bool setDescSingleLine(PlanForm& form);
bool setDescMultiLine(PlanForm& form);
bool clearDescSource(PlanForm& form);
// The map of a clipping source; `keepFormat` carries a "format" the plan has over to the new map.
bool setClippingDescSource(PlanForm& form, const Uuid& id, const std::string& name, bool keepFormat = false);

// "Total 1 item", "Total 3 items": the list's count by the plural rule of the current language.
std::string descCountText(std::size_t count);

}  // namespace ksv
