// The "Category" drop-down of the clipping dialogs over the category list: "Uncategorized" first,
// then every stored category by name; a spinner while the list loads and "Error: ..." when it
// fails. It reports only the user's choices, not the values its owner sets.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "model/uuid.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class ProviderContainer;

class ClippingCategoryChooser {
public:
    explicit ClippingCategoryChooser(ProviderContainer& container);
    ~ClippingCategoryChooser();
    ClippingCategoryChooser(const ClippingCategoryChooser&) = delete;
    ClippingCategoryChooser& operator=(const ClippingCategoryChooser&) = delete;

    Gtk::Widget& widget();
    void set(const std::optional<Uuid>& categoryId);
    void setLocked(bool locked);

    std::function<void(std::optional<Uuid>)> onPicked;

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
