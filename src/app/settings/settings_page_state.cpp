/*
 * Keeps one raw text and one touched flag for each field next to the values the controller holds.
 * Typed text goes through setFieldText into both, while fieldError and the group checks read the
 * raw text, so a number that did not parse is still caught. The Save and leave flows run
 * validateForms first and store only when it passes; save itself checks nothing.
 */
#include "app/settings/settings_page_state.hpp"

#include "app/settings/settings_fields.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// The enumerators run from 0 (exportMinMinutes) to 7 (longitude), and each value is a slot in
// texts_ and touched_. A new enumerator also needs a larger kSettingsFieldCount, or its index runs
// past both arrays.
std::size_t settingsFieldIndex(SettingsField field) { return static_cast<std::size_t>(field); }

}  // namespace

std::string nonNegativeIntegerError() {
    return tr("Must be a non-negative integer", "必须是非负整数", "0以上の整数を入力してください",
              "Debe ser un entero no negativo");
}

std::string minFreeMinutesError() {
    return tr("Must be between 1 and 120", "必须在 1 到 120 之间", "1〜120の間で入力してください",
              "Debe estar entre 1 y 120");
}

// The texts are copied from the form once. A later change made directly through controller() does
// not reach them; only setFieldText does. The touched flags start false, so loaded values show no
// error.
SettingsPageState::SettingsPageState(SettingsNotifier& notifier) : controller_(notifier) {
    const SettingsModel& s = controller_.current();
    texts_[settingsFieldIndex(SettingsField::exportMinMinutes)] = integerFieldText(s.exportTaskMinTimeTakenMinutes);
    // An unset optional becomes an empty text here, as do the unset coordinates below.
    texts_[settingsFieldIndex(SettingsField::separator)] = s.separator.value_or("");
    texts_[settingsFieldIndex(SettingsField::colon)] = s.colon.value_or("");
    texts_[settingsFieldIndex(SettingsField::logCleanupDays)] = integerFieldText(s.logCleanupDays);
    texts_[settingsFieldIndex(SettingsField::trashCleanupDays)] = integerFieldText(s.trashCleanupDays);
    texts_[settingsFieldIndex(SettingsField::minFreeMinutes)] = integerFieldText(s.minFreeTimeMinutes);
    texts_[settingsFieldIndex(SettingsField::latitude)] = s.latitude ? coordinateText(*s.latitude) : "";
    texts_[settingsFieldIndex(SettingsField::longitude)] = s.longitude ? coordinateText(*s.longitude) : "";
}

const std::string& SettingsPageState::fieldText(SettingsField field) const { return texts_[settingsFieldIndex(field)]; }

void SettingsPageState::setFieldText(SettingsField field, std::string text) {
    const std::size_t i = settingsFieldIndex(field);
    touched_[i] = true;
    // The text is stored even when it does not parse, so the field keeps what was typed while the
    // form may still hold another value.
    texts_[i] = std::move(text);
    // Read the stored copy from here on: the parameter has been moved from.
    const std::string& t = texts_[i];
    switch (field) {
        case SettingsField::exportMinMinutes: controller_.setExportMinMinutesText(t); break;
        case SettingsField::separator: controller_.setSeparatorText(t); break;
        case SettingsField::colon: controller_.setColonText(t); break;
        case SettingsField::logCleanupDays: controller_.setLogCleanupDaysText(t); break;
        case SettingsField::trashCleanupDays: controller_.setTrashCleanupDaysText(t); break;
        case SettingsField::minFreeMinutes: controller_.setMinFreeMinutesText(t); break;
        case SettingsField::latitude: controller_.setLatitudeText(t); break;
        case SettingsField::longitude: controller_.setLongitudeText(t); break;
    }
}

// Judges the raw text whether or not the field was touched; fieldError adds that condition. No
// value means the text is fine.
std::optional<std::string> SettingsPageState::checkField(SettingsField field) const {
    const std::string& t = texts_[settingsFieldIndex(field)];
    switch (field) {
        case SettingsField::exportMinMinutes:
        case SettingsField::logCleanupDays:
        case SettingsField::trashCleanupDays:
            // Only whether the text parses matters here; the number itself is dropped, since
            // setFieldText has already handed the text to the controller.
            if (!parseNonNegativeInt(t)) return nonNegativeIntegerError();
            return std::nullopt;
        case SettingsField::minFreeMinutes:
            if (!parseMinFreeMinutes(t)) return minFreeMinutesError();
            return std::nullopt;
        // Latitude reaches 90 degrees either side of the equator and longitude 180 either side of
        // the prime meridian, hence the two limits.
        case SettingsField::latitude: return coordinateFieldError(t, 90);
        case SettingsField::longitude: return coordinateFieldError(t, 180);
        case SettingsField::separator:
        case SettingsField::colon: return std::nullopt;
    }
    // The switch names every enumerator, so only a value outside the enum gets here.
    return std::nullopt;
}

std::optional<std::string> SettingsPageState::fieldError(SettingsField field) const {
    if (!touched_[settingsFieldIndex(field)]) return std::nullopt;
    return checkField(field);
}

bool SettingsPageState::checkGroup(std::initializer_list<SettingsField> fields) {
    bool valid = true;
    // The loop does not stop at the first failure, so every bad field of the group shows its error
    // in one go.
    for (SettingsField f : fields) {
        touched_[settingsFieldIndex(f)] = true;  // a failing field shows its error now
        if (checkField(f)) valid = false;
    }
    return valid;
}

bool SettingsPageState::validateForms() {
    // The separator and the colon cannot fail checkField; listing them only marks them as touched.
    if (!checkGroup({SettingsField::exportMinMinutes, SettingsField::separator, SettingsField::colon})) return false;
    if (!checkGroup({SettingsField::logCleanupDays, SettingsField::trashCleanupDays})) return false;
    // The minimum is checked like every other field while its field is shown; otherwise Save
    // would store a value the user never sees corrected.
    if (controller_.current().showFreeTimeOnTimeline && !checkGroup({SettingsField::minFreeMinutes})) return false;
    // The location is checked by the controller on its form values, not through checkGroup, so
    // this step leaves the coordinates' touched flags as they were.
    auto errors = controller_.validateLocation();
    if (!errors.empty()) {
        std::string joined;
        // One error per line: "A" and "B" become "A\nB", with no break before the first.
        for (const auto& e : errors) joined += (joined.empty() ? "" : "\n") + e;
        pageError_ = joined;
        return false;
    }
    pageError_.reset();
    return true;
}

Task<void> SettingsPageState::save() { co_await controller_.save(); }

Task<bool> SettingsPageState::onSavePressed() {
    // On failure nothing is stored and false keeps the page open, with the errors that
    // validateForms has just set.
    if (!validateForms()) co_return false;
    co_await save();
    co_return true;
}

// The callback is taken by reference and used after the coroutine may have been suspended, so the
// caller must keep it alive until the task ends.
Task<SettingsPageState::Leave> SettingsPageState::onLeaveRequest(const AskUnsaved& ask) {
    if (!controller_.hasUnsavedChanges()) co_return Leave::close;
    std::optional<bool> answer = co_await ask();
    // The empty answer has to be handled before the value is read below.
    if (!answer) co_return Leave::stay;
    if (!*answer) co_return Leave::close;
    if (!validateForms()) co_return Leave::stay;
    co_await save();
    co_return Leave::close;
}

}  // namespace ksv
