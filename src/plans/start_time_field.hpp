// The "Start Time" row of the plan editors: the working value's text (or the form's prompt), the
// precision mark after the title ("(On time)" / "(Approximately)", pressed to switch), a clear
// button while there is a text, and the swap button (clock → time word → order → clock). A press
// on the value opens the editor of its form; its context menu (right click, the Menu key)
// offers "Edit as text...". Every change reports the normalised at text to the owner; what the
// row shows and does is StartTimeFieldState's.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/widgets/tag_picker_dialog.hpp"
#include "app/widgets/time_dialog.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

struct StartTimeFieldHooks {
    std::function<void(std::optional<std::string>)> changed;
    // The current time of the settings' zone, where the clock picker opens without a time.
    std::function<HourMinute()> now;
    // The plan tags behind the order dialog's search, read afresh each time it opens.
    TagSource planTags;
};

class StartTimeField {
public:
    StartTimeField(std::optional<std::string> initialAt, StartTimeFieldHooks hooks);
    ~StartTimeField();
    StartTimeField(const StartTimeField&) = delete;
    StartTimeField& operator=(const StartTimeField&) = delete;

    Gtk::Widget& widget();
    void languageChanged();
    // StartTimeFieldState::precisionAlone of the row's draft.
    bool holdsPrecisionAlone() const;

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
