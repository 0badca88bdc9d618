// The editors the trigger dialog shows for one trigger: the five easy editors (wheels, weekday
// chips, the day selector row and the start date field) and the four pattern editors (one text
// field per key). Each writes every change into the dialog's TriggerEditController at once; its
// state (easy_trigger_editor_states.hpp, trigger_pattern_editor_state.hpp) lives as long as the
// editor.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/date_locale_names.hpp"
#include "app/widgets/tag_picker_dialog.hpp"
#include "model/civil_date.hpp"
#include "model/enums.hpp"

namespace Gtk {
class Widget;
}

namespace ksv {

class TriggerEditController;

struct TriggerEditorContext {
    DateLocaleNames names;
    CivilDate today;
    TagSource planTags;
};

class TriggerEditorView {
public:
    virtual ~TriggerEditorView() = default;
    virtual Gtk::Widget& widget() = 0;
    // Messages Save shows before the controller's validation (a "That" that is no object).
    virtual std::vector<std::string> blockingMessages() const { return {}; }
};

// The easy editor when `preferEasy` and the trigger opens safely in one (easyEditorPattern),
// else the editor of its pattern; for an unknown pattern the text "Not supported yet: " and the
// pattern.
std::unique_ptr<TriggerEditorView> buildTriggerEditor(TriggerEditController& controller, bool preferEasy,
                                                      const TriggerEditorContext& context);

// The start date field's text: "Unspecified" without a date; with year precision a January 1 is
// the year alone, with month precision a first of a month is year and month; else the full date.
std::string fromDayText(const std::optional<CivilDate>& date, std::optional<PeriodAttr> precision);

}  // namespace ksv
