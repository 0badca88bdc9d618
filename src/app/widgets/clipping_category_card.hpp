// One entry of the clippings page's category list: an icon, the name on one line, and the count of
// its clippings at the end; a tap anywhere on the row opens the category. The entry without uuid
// stands for the uncategorised clippings.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/clipping_catg.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

struct ClippingCategoryCardContent {
    std::string iconName;
    std::string name;
    std::int64_t count = 0;
    // The route a tap pushes.
    std::string route;
    friend bool operator==(const ClippingCategoryCardContent&, const ClippingCategoryCardContent&) = default;
};

// What the card of a category-list entry shows and opens, in the current language.
ClippingCategoryCardContent clippingCategoryCardContent(const ClippingCatg& entry);

class ClippingCategoryCard {
public:
    ClippingCategoryCard(const ClippingCategoryCardContent& content, std::function<void()> onTap);
    ~ClippingCategoryCard();
    ClippingCategoryCard(const ClippingCategoryCard&) = delete;
    ClippingCategoryCard& operator=(const ClippingCategoryCard&) = delete;

    Gtk::Widget& widget();

private:
    struct View;
    std::unique_ptr<View> view_;
};

}  // namespace ksv
