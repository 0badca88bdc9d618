// A small modal question with a few answers, each a text button; "Cancel" first. The chip of the
// tag chips editor asks "Delete" or "Copy" with it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/task.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

struct ChoiceOption {
    std::string label;
    // What the dialog answers; an option whose value is "delete" is drawn in the error colour.
    std::string value;
};

// The chosen option's value; none for "Cancel", Escape or closing the window.
Task<std::optional<std::string>> showChoiceDialog(Gtk::Widget* over, std::string title, std::string message,
                                                  std::vector<ChoiceOption> options);

}  // namespace ksv
