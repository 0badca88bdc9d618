// The edit form of one stored clipping: content as typed, category, Number and Used read from
// their fields within their bounds, the check before saving, and the record as it is saved
// (trimmed content; the title state reset when the content's link changed, so the fetcher
// looks at it again). A clipping is never copied from its editor.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/widgets/edit_controller.hpp"
#include "model/clipping.hpp"

namespace ksv {

class ClippingEditController : public EditController<Clipping> {
public:
    explicit ClippingEditController(Clipping clipping) : EditController<Clipping>(std::move(clipping)) {}

    void setContent(std::string text);
    void setNumberText(std::string_view text);
    void setUsedText(std::string_view text);
    void setCategory(std::optional<Uuid> categoryId);

    // "Clipping content cannot be empty" for a blank content.
    std::vector<std::string> errors() const override;
    std::optional<DraftType> entityKind() const override { return DraftType::clipping; }
    std::optional<Uuid> recordUuid() const override { return current().uuid; }
    bool isDeleted() const override { return current().deleted; }
    bool canCopy() const override { return false; }

    Clipping preparedForSave() const;
    // The link the "Open link" button opens; none hides it.
    std::optional<std::string> link() const;
};

}  // namespace ksv
