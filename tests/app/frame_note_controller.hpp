// A small record kind for the tests of the generic edit page: a note whose text must not be
// empty, stored under a uuid, possibly in the trash.
#pragma once

#include <string>
#include <vector>

#include "app/widgets/edit_controller.hpp"

namespace ksv::test {

class FrameNoteController : public EditController<std::string> {
public:
    using EditController::EditController;
    std::vector<std::string> errors() const override {
        if (current().empty()) return {"Text is required", "Say something"};
        return {};
    }
    std::optional<DraftType> entityKind() const override { return kind; }
    std::optional<Uuid> recordUuid() const override { return uuid; }
    bool isDeleted() const override { return deleted; }
    bool canCopy() const override { return true; }

    DraftType kind = DraftType::clipping;
    std::optional<Uuid> uuid = Uuid::generate();
    bool deleted = false;
};

}  // namespace ksv::test
