// What the plan package page hands to the editors it pushes for one of its entries: its form,
// and whether that page (which owns the form) is still there.
#pragma once

#include <memory>

namespace ksv {

class PlanPackEditController;

struct PackEditorRequest {
    PlanPackEditController* pack = nullptr;
    std::weak_ptr<bool> packPageAlive;

    bool usable() const { return pack && !packPageAlive.expired() && *packPageAlive.lock(); }
};

}  // namespace ksv
