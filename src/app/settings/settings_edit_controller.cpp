/*
 * Holds the settings form apart from the stored settings and decides when an edit crosses over.
 * Each setter hands a small change function to one of two helpers: changeNow() applies it to the
 * form and to a copy of the notifier's state, which is then stored, while changeForm() applies it
 * to the form alone. Edits of the second kind wait there until save() sends the whole form.
 * hasUnsavedChanges() compares these waiting fields with the initial values, and
 * validateLocation() checks the coordinates in the form.
 */
#include "app/settings/settings_edit_controller.hpp"

#include "app/settings/settings_fields.hpp"
#include "app/settings_notifier.hpp"
#include "app/settings_repository.hpp"
#include "platform/logger.hpp"
#include "platform/task.hpp"

namespace ksv {

namespace {

// Wraps the notifier's future in a task, the form in which changeNow() hands the running save to
// spawn().
Task<void> awaitSettingsSave(Future<void> saved) { co_await saved; }

}  // namespace

SettingsEditController::SettingsEditController(SettingsNotifier& notifier)
    : EditController<SettingsModel>(notifier.state()), notifier_(notifier) {}

// Runs the change twice, on the form and on a copy of the stored settings. The change must
// therefore copy its value and not move it: a moved string would be gone at the second run. Both
// runs end before this returns, so setters may capture their arguments by reference. If the
// latitude is edited but unsaved when the theme changes, the store gets the new theme and keeps
// its old latitude.
template <typename Change>
void SettingsEditController::changeNow(Change change) {
    SettingsModel form = current();
    change(form);
    setValue(std::move(form));
    // Only the one field goes into the settings: the form's other unsaved edits stay unsaved.
    SettingsModel stored = notifier_.state();
    change(stored);
    spawn(awaitSettingsSave(notifier_.update(std::move(stored))), "saving a setting");
}

// Changes a copy and passes it to setValue(), so the form goes from one whole state to the next.
template <typename Change>
void SettingsEditController::changeForm(Change change) {
    SettingsModel form = current();
    change(form);
    setValue(std::move(form));
}

void SettingsEditController::setThemeMode(ThemeMode mode) {
    changeNow([mode](SettingsModel& s) { s.themeMode = mode; });
}
void SettingsEditController::setThemeColor(std::int64_t argb) {
    changeNow([argb](SettingsModel& s) { s.themeColor = argb; });
}
void SettingsEditController::setBackgroundImage(std::optional<std::string> value) {
    changeNow([&value](SettingsModel& s) { s.backgroundImage = value; });
}
void SettingsEditController::setBackgroundImageDark(std::optional<std::string> value) {
    changeNow([&value](SettingsModel& s) { s.backgroundImageDark = value; });
}
void SettingsEditController::setAutoGenerateTasks(bool on) {
    changeNow([on](SettingsModel& s) { s.autoGenerateTasks = on; });
}
void SettingsEditController::setLocale(std::string code) {
    changeNow([&code](SettingsModel& s) { s.locale = code; });
}
void SettingsEditController::setTimezone(std::string name) {
    // A zone the user picks is theirs to keep, even the one this run fell back to.
    SettingsRepository::forgetRunOnlyZone();
    changeNow([&name](SettingsModel& s) { s.timezone = name; });
}
void SettingsEditController::setDayStartTime(const DateTime& time) {
    changeNow([&time](SettingsModel& s) { s.dayStartTime = time; });
}

// An empty text clears the coordinate, and one that does not read, such as "abc", keeps the former
// number. The range is not checked here: "91" enters the form and validateLocation() reports it.
void SettingsEditController::setLatitudeText(std::string_view text) {
    if (text.empty()) return changeForm([](SettingsModel& s) { s.latitude.reset(); });
    if (auto v = parseCoordinateText(text)) changeForm([v](SettingsModel& s) { s.latitude = *v; });
}
void SettingsEditController::setLongitudeText(std::string_view text) {
    if (text.empty()) return changeForm([](SettingsModel& s) { s.longitude.reset(); });
    if (auto v = parseCoordinateText(text)) changeForm([v](SettingsModel& s) { s.longitude = *v; });
}
// There is no branch for an empty text, as this number cannot be unset: emptying the field leaves
// the last valid number in the form.
void SettingsEditController::setExportMinMinutesText(std::string_view text) {
    if (auto v = parseNonNegativeInt(text)) changeForm([v](SettingsModel& s) { s.exportTaskMinTimeTakenMinutes = *v; });
}
void SettingsEditController::setLogCleanupDaysText(std::string_view text) {
    if (auto v = parseNonNegativeInt(text)) changeForm([v](SettingsModel& s) { s.logCleanupDays = *v; });
}
void SettingsEditController::setTrashCleanupDaysText(std::string_view text) {
    if (auto v = parseNonNegativeInt(text)) changeForm([v](SettingsModel& s) { s.trashCleanupDays = *v; });
}
// Takes any text as it is, blanks and line breaks included; an empty one unsets the separator.
void SettingsEditController::setSeparatorText(std::string_view text) {
    changeForm([text](SettingsModel& s) {
        if (text.empty()) s.separator.reset();
        else s.separator = std::string(text);
    });
}
void SettingsEditController::setColonText(std::string_view text) {
    changeForm([text](SettingsModel& s) {
        if (text.empty()) s.colon.reset();
        else s.colon = std::string(text);
    });
}
// "0" and "121" are outside what the parser takes, 1 to 120, and leave the form unchanged.
void SettingsEditController::setMinFreeMinutesText(std::string_view text) {
    if (auto v = parseMinFreeMinutes(text)) changeForm([v](SettingsModel& s) { s.minFreeTimeMinutes = *v; });
}
void SettingsEditController::setTimelinePosition(TimelinePosition position) {
    changeForm([position](SettingsModel& s) { s.timelinePosition = position; });
}
void SettingsEditController::setShowFreeTimeOnTimeline(bool on) {
    changeForm([on](SettingsModel& s) { s.showFreeTimeOnTimeline = on; });
}

// The limits themselves are valid: 90 passes and 90.5 gives the line. A missing coordinate is no
// error.
std::vector<std::string> SettingsEditController::validateLocation() const {
    std::vector<std::string> errors;
    const auto& s = current();
    if (s.latitude && (*s.latitude < -90 || *s.latitude > 90)) errors.emplace_back("Latitude must be between -90 and 90");
    if (s.longitude && (*s.longitude < -180 || *s.longitude > 180))
        errors.emplace_back("Longitude must be between -180 and 180");
    return errors;
}

// A new deferred field has to be added to this comparison, or an edit of it would not count as
// unsaved.
bool SettingsEditController::hasUnsavedChanges() const {
    const auto& a = current();
    const auto& b = initial();
    // The reals compare as the record does, so 0.0 and -0.0 are one value.
    auto sameReal = [](const std::optional<double>& x, const std::optional<double>& y) {
        // One value present and the other missing is a difference. Two missing values are equal,
        // and so are two NaNs, which == alone would call different.
        if (x.has_value() != y.has_value()) return false;
        return !x || *x == *y || (*x != *x && *y != *y);
    };
    return !sameReal(a.latitude, b.latitude) || !sameReal(a.longitude, b.longitude) ||
           a.exportTaskMinTimeTakenMinutes != b.exportTaskMinTimeTakenMinutes || a.logCleanupDays != b.logCleanupDays ||
           a.trashCleanupDays != b.trashCleanupDays || a.separator != b.separator || a.colon != b.colon ||
           a.timelinePosition != b.timelinePosition || a.showFreeTimeOnTimeline != b.showFreeTimeOnTimeline ||
           a.minFreeTimeMinutes != b.minFreeTimeMinutes;
}

// Sends the form without looking at validateLocation(); whoever calls this checks errors() first.
Future<void> SettingsEditController::save() {
    return notifier_.update(current());
}

}  // namespace ksv
