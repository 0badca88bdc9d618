// The input for the value of one package variable, as the plan category dialog shows one per
// variable of its bound package: a text field for string and integer variables, a switch for
// booleans, and a picker row (the value, or "Unspecified", and a drop-down arrow) for durations,
// times and dates. It keeps its own value once started and reports every change as a text; the
// conversions are in variable_value_editor_state.hpp.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "model/plan_pack_variable.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class VariableValueEditor {
public:
    VariableValueEditor(PlanPackVariable variable, std::string value, std::function<void(const std::string&)> onChanged);
    ~VariableValueEditor();
    VariableValueEditor(const VariableValueEditor&) = delete;
    VariableValueEditor& operator=(const VariableValueEditor&) = delete;

    Gtk::Widget& widget();
    const std::string& value() const;
    // Nothing for the value it holds; else it is kept, shown and reported.
    void setValue(const std::string& text);
    // What a picker row opens (for tests, and the row's own tap).
    void pick();

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace ksv
