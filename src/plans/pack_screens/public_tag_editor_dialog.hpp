// The dialog in which one public tag of a package is entered or changed: "Tag Name" (with a
// search over the tags the package's plans use, when there are any) and "Description";
// "Cancel", "Delete" (for an existing tag) and "Confirm". It only answers; the Public Tags
// section decides what the answer does (applyPublicTagResult).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/plan_pack_public_tag.hpp"
#include "plans/pack_screens/plan_pack_page_state.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

// "Add Public Tag" without a tag, else "Public Tag".
std::string publicTagDialogTitle(bool existing);

// The texts as typed on Confirm; name and description empty with delete set on Delete; none for
// Cancel and closing.
Task<std::optional<PublicTagEditResult>> showPublicTagEditorDialog(Gtk::Widget* over, std::optional<PlanPackPublicTag> tag,
                                                                   std::vector<std::string> tagNames);

}  // namespace ksv
