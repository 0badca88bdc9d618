// "Add Category" from the plans page: a name, the plan package to bind (offered only when a
// package can be bound: "Plan Packs", first entry "None") and the sync switch, "Cancel" and
// "Add". A blank name does nothing; "Add" stays disabled while the submit runs, the sheet closes
// when it succeeded and shows its failure otherwise.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/plan_pack.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

// The name "Add" submits: trimmed; none when nothing is left.
std::optional<std::string> addCategorySheetName(std::string_view typed);

// The packages the sheet offers: stored ones that canBindToCategory, in the given order.
std::vector<PlanPack> bindablePlanPacks(const std::vector<PlanPack>& packs);

using AddCategorySubmit = std::function<Task<void>(std::string name, std::optional<PlanPack> pack, bool enableSync)>;

// Completes when the sheet has closed. `packs` is the package list as the page has it.
Task<void> showAddCategorySheet(Gtk::Widget* over, std::vector<PlanPack> packs, AddCategorySubmit onSubmit);

}  // namespace ksv
