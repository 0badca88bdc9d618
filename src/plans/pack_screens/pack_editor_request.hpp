// What the plan package page hands to the editors it pushes for one of its entries: its form,
// and whether that page (which owns the form) is still there. The two editors' shared pieces:
// the entry's index from the route, the page shown without a package, their Save and Delete.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "app/widgets/entity_edit_frame_state.hpp"
#include "platform/router.hpp"

namespace ksv {

class PlanPackEditController;

struct PackEditorRequest {
    PlanPackEditController* pack = nullptr;
    std::weak_ptr<bool> packPageAlive;

    bool usable() const;
};

// The route's "index" (0 when missing or not a number).
std::size_t packEditorIndex(const RouteLocation& location);
// "Plan Pack not found": an editor opened without its package page (a typed route).
std::string packEditorMissingText();
// Save and Delete that change the package page's form only while that page is still there.
EntityEditFrameActions packEditorActions(const PackEditorRequest& request, std::function<void()> save,
                                         std::function<void()> remove);

}  // namespace ksv
