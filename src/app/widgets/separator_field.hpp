// The "Separator" row of an item editor's style section: a text field of one or two lines whose
// every change is written into the edited item's style through its edit controller. An empty
// text stores no separator; an item without a style gets one holding only the separator (and
// keeps none while the text is empty); any other style keeps all its other values.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "model/style_model.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

// The edited item's style as its edit controller holds it.
struct ItemStyleAccess {
    std::function<std::optional<StyleModel>()> style;
    std::function<void(std::optional<StyleModel>)> setStyle;
};

// What the field shows: the style's separator, "" without a style or separator.
std::string separatorTextOf(const std::optional<StyleModel>& style);
// The style after the field changed to `text`.
std::optional<StyleModel> styleWithSeparator(const std::optional<StyleModel>& style, const std::string& text);

// A managed widget. The style is written only when the text changes it.
Gtk::Widget* newSeparatorField(ItemStyleAccess access);

// Over any edit controller with currentStyle() and setStyle(optional<StyleModel>); the
// controller must outlive the field.
template <typename Controller>
Gtk::Widget* newSeparatorFieldFor(Controller& controller) {
    return newSeparatorField({[&controller] { return controller.currentStyle(); },
                              [&controller](std::optional<StyleModel> s) { controller.setStyle(std::move(s)); }});
}

}  // namespace ksv
