/*
 * Shows one variable's value in a control that fits its type and reports edits as text. Typing,
 * switching, picking and setValue all meet in Parts::set, which stores the text, redraws the
 * control and then calls onChanged. The redraw goes through render, which holds a flag up so that
 * the widget signals it causes are not taken for user edits. Pickers run as a job that the
 * destructor cancels.
 */
#include "plans/pack_screens/variable_value_editor.hpp"

#include <gtkmm.h>

#include "app/widgets/accessible.hpp"
#include "app/widgets/date_picker.hpp"
#include "app/widgets/duration_wheel_picker.hpp"
#include "app/widgets/time_dialog.hpp"
#include "app/widgets/widget_life.hpp"
#include "model/date_time.hpp"
#include "plans/pack_screens/variable_value_editor_state.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"

namespace ksv {

// Holds the value, the job and the widgets for every type; the constructor packs only those the
// variable's type needs. It sits on the heap behind a pointer, so the signal handlers can keep
// references to it.
struct VariableValueEditor::Parts {
    PlanPackVariable variable;
    std::string value;
    std::function<void(const std::string&)> onChanged;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    Job picking;

    Gtk::Frame frame;
    Gtk::Box column{Gtk::ORIENTATION_VERTICAL, 4};
    Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Label label;
    Gtk::Label description;
    Gtk::Entry entry;
    Gtk::Switch toggle;
    Gtk::Button picker;
    Gtk::Box pickerBox{Gtk::ORIENTATION_HORIZONTAL, 8};
    Gtk::Label pickerText;
    Gtk::Image arrow;
    // True while render writes to the widgets. Without it, setValue("yes") on a switch showing
    // "true" would turn the switch off, and its handler would then replace "yes" with "false".
    bool filling = false;

    bool isText() const { return variable.type == PlanPackVarType::string || variable.type == PlanPackVarType::integer; }

    void render() {
        filling = true;
        switch (variable.type) {
            case PlanPackVarType::string:
            case PlanPackVarType::integer:
                // After typing, the entry already holds the value. Setting it again would move the
                // cursor.
                if (entry.get_text().raw() != value) entry.set_text(value);
                break;
            case PlanPackVarType::boolean: toggle.set_active(booleanValueOn(value)); break;
            case PlanPackVarType::duration: pickerText.set_text(durationValueText(value)); break;
            case PlanPackVarType::time:
            case PlanPackVarType::date: pickerText.set_text(pickerValueText(value)); break;
        }
        filling = false;
    }

    // The single way a value changes. An equal text stops here, so nothing is redrawn or reported
    // twice. The value is stored before onChanged runs, so a listener that calls value() sees the
    // new one.
    void set(const std::string& text) {
        if (text == value) return;
        value = text;
        render();
        if (onChanged) onChanged(value);
    }

    // Opens the dialog for the variable's type and waits for it. A dismissed dialog gives no value
    // and leaves the old text, even one that does not read as the type.
    Task<void> pickValue(Gtk::Widget* over) {
        switch (variable.type) {
            case PlanPackVarType::duration: {
                // A text that does not read as a duration starts the wheel at zero; the text
                // itself changes only on a pick.
                const Duration start = variableDuration(value).value_or(Duration::zero());
                const std::optional<Duration> picked = co_await showDurationWheelPicker(over, start);
                if (picked) set(pickedDurationText(*picked));
                break;
            }
            case PlanPackVarType::time: {
                const auto [h, m] = timePickerStart(value);
                const std::optional<HourMinute> picked = co_await showTimeDialog(over, variableValueLabel(variable), {h, m});
                if (picked) set(pickedTimeText(picked->hour, picked->minute));
                break;
            }
            case PlanPackVarType::date: {
                // datePickerStart holds the day within the same bounds that are given to the
                // dialog below, so the two pairs of dates must be changed together.
                const CivilDate start = datePickerStart(value, DateTime::now().civil().date);
                const std::optional<CivilDate> picked =
                    co_await showDatePicker(over, {start, CivilDate{2020, 1, 1}, CivilDate{2050, 1, 1}});
                if (picked) set(pickedDateText(*picked));
                break;
            }
            default: break;
        }
    }
};

VariableValueEditor::VariableValueEditor(PlanPackVariable variable, std::string value,
                                         std::function<void(const std::string&)> onChanged)
    : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    p.variable = std::move(variable);
    p.value = std::move(value);
    p.onChanged = std::move(onChanged);
    const std::string label = variableValueLabel(p.variable);
    p.label.set_text(label);
    p.label.set_xalign(0);
    p.column.set_border_width(10);
    p.frame.add(p.column);
    p.frame.get_style_context()->add_class("ksv-variable-value");
    switch (p.variable.type) {
        case PlanPackVarType::string:
        case PlanPackVarType::integer:
            // The purpose is a hint to input methods and on-screen keyboards. Letters can still be
            // entered and are stored and reported as typed.
            if (p.variable.type == PlanPackVarType::integer) p.entry.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
            setAccessibleName(p.entry, label);
            p.entry.signal_changed().connect([&p] {
                if (!p.filling) p.set(p.entry.get_text().raw());
            });
            p.column.pack_start(p.label, Gtk::PACK_SHRINK);
            p.column.pack_start(p.entry, Gtk::PACK_SHRINK);
            break;
        case PlanPackVarType::boolean:
            setAccessibleName(p.toggle, label);
            p.toggle.set_valign(Gtk::ALIGN_CENTER);
            // The property also changes when render calls set_active, hence the test of the flag.
            p.toggle.property_active().signal_changed().connect([&p] {
                if (!p.filling) p.set(booleanValueText(p.toggle.get_active()));
            });
            p.row.pack_start(p.label, Gtk::PACK_EXPAND_WIDGET);
            p.row.pack_end(p.toggle, Gtk::PACK_SHRINK);
            p.column.pack_start(p.row, Gtk::PACK_SHRINK);
            break;
        // Durations, times and dates share this row; pickValue tells them apart.
        default:
            p.pickerText.set_xalign(0);
            p.arrow.set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_BUTTON);
            p.pickerBox.pack_start(p.pickerText, Gtk::PACK_EXPAND_WIDGET);
            p.pickerBox.pack_end(p.arrow, Gtk::PACK_SHRINK);
            p.picker.set_relief(Gtk::RELIEF_NONE);
            p.picker.add(p.pickerBox);
            setAccessibleName(p.picker, label);
            p.picker.signal_clicked().connect([this] { pick(); });
            p.column.pack_start(p.label, Gtk::PACK_SHRINK);
            p.column.pack_start(p.picker, Gtk::PACK_SHRINK);
            break;
    }
    if (const std::optional<std::string> d = variableValueDescription(p.variable)) {
        p.description.set_text(*d);
        p.description.set_xalign(0);
        p.description.set_line_wrap(true);
        p.description.get_style_context()->add_class("dim-label");
        p.column.pack_start(p.description, Gtk::PACK_SHRINK);
    }
    // Fills the control once the handlers are connected. The flag keeps this first fill from
    // reaching onChanged.
    p.render();
    p.frame.show_all();
}

// The flag is cleared before the cancel, so a callback that runs during or after it does not
// report an error for an editor that is going away.
VariableValueEditor::~VariableValueEditor() {
    *parts_->alive = false;
    parts_->picking.cancel();
}

Gtk::Widget& VariableValueEditor::widget() { return parts_->frame; }

const std::string& VariableValueEditor::value() const { return parts_->value; }

void VariableValueEditor::setValue(const std::string& text) { parts_->set(text); }

void VariableValueEditor::pick() {
    Parts& p = *parts_;
    // One picker at a time, and none for types edited in place, for which pickValue has no dialog.
    if (p.picking.active() || p.isText() || p.variable.type == PlanPackVarType::boolean) return;
    // The picker takes the keyboard focus from a text field that still holds it.
    releaseKeyboardFocus(p.frame);
    // The picked value has already been stored by pickValue, so the callback only logs a failure.
    // It holds its own share of the flag because it may outlive the editor.
    p.picking = start(p.pickValue(&p.frame), [alive = p.alive](Result<void> r) {
        if (*alive && r.error()) Logger::instance().error("A variable value could not be picked", r.error());
    });
}

}  // namespace ksv
