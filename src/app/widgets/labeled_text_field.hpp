// A list row of a caption over an outlined one-line text field with a faded hint while empty and
// an optional button at its end; every change of the text is reported whole. The caption stays
// in sight while the field has the focus or text, which a placeholder does not. The trigger
// editors, the plan controls and the Name fields of the small add dialogs use it.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Gtk {
class Entry;
class Widget;
}

namespace ksv {

struct LabeledTextFieldFields {
    std::string text;  // the field's first text
    std::string label;
    std::string hint;
    std::function<void(const std::string&)> onChanged;
    Gtk::Widget* trailing = nullptr;  // owned by the caller; shown at the field's end
};

class LabeledTextField {
public:
    explicit LabeledTextField(LabeledTextFieldFields fields);
    ~LabeledTextField();
    LabeledTextField(const LabeledTextField&) = delete;
    LabeledTextField& operator=(const LabeledTextField&) = delete;

    Gtk::Widget& widget();
    // The text field itself (focus, selection, activation).
    Gtk::Entry& field();
    std::string text() const;
    // Replaces the text without reporting it (the owner's value came back).
    void setText(const std::string& text);
    void setLabel(const std::string& label, const std::string& hint);

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
