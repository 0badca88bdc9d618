// The expandable "Style" section of an item editor (tasks, plans, package plans): the summary
// under its title, the reminder switch for records that remind by themselves, the "Color" row
// with the "Select color" dialog, "Show in banner", "Hide" and the separator field. It reads the
// edited style through its owner's access and writes every change back there; the owner's form
// saves. The section follows the owner's controller and shows it again on every change.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/widgets/color_field_state.hpp"
#include "app/widgets/separator_field.hpp"
#include "model/color.hpp"
#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class EditControllerBase;

struct ColorFieldAccess {
    ItemStyleAccess style;
    bool isTask = false;
    std::function<bool()> hasParent;
};

class ColorField {
public:
    // `controller` is what the section listens to; it must outlive the section. `notice` (not
    // owned) stands under the reminder switch while that is shown.
    ColorField(EditControllerBase& controller, ColorFieldAccess access, Gtk::Widget* notice = nullptr);
    ~ColorField();
    ColorField(const ColorField&) = delete;
    ColorField& operator=(const ColorField&) = delete;

    Gtk::Widget& widget();
    void refresh();
    void languageChanged();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

// "Select color": the muted palette and the cross. The picked colour, kNoColorMarker for the
// cross, none when dismissed.
Task<std::optional<Color>> showColorDialog(Gtk::Widget* over, std::optional<Color> current);

}  // namespace ksv
