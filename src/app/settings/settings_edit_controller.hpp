// The settings page's form over SettingsModel. Language, zone, day start, theme, colour,
// background images and automatic generation are immediate: their setters change the form and
// store the one field in the settings at once (other unsaved edits stay unsaved). Everything
// else changes only the form and reaches the store with the page's Save.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/widgets/edit_controller.hpp"
#include "model/settings_model.hpp"
#include "platform/async.hpp"

namespace ksv {

class SettingsNotifier;

class SettingsEditController : public EditController<SettingsModel> {
public:
    // Starts from the notifier's state; the notifier outlives the controller (it is the root's).
    explicit SettingsEditController(SettingsNotifier& notifier);

    SettingsNotifier& notifier() const { return notifier_; }

    // Immediate fields: the form first, then the settings, without waiting for the store.
    void setThemeMode(ThemeMode mode);
    void setThemeColor(std::int64_t argb);
    void setBackgroundImage(std::optional<std::string> value);
    void setBackgroundImageDark(std::optional<std::string> value);
    void setAutoGenerateTasks(bool on);
    void setLocale(std::string code);
    void setTimezone(std::string name);
    void setDayStartTime(const DateTime& time);

    // Deferred fields, from their texts: a text that does not read leaves the form as it is.
    void setLatitudeText(std::string_view text);
    void setLongitudeText(std::string_view text);
    void setExportMinMinutesText(std::string_view text);
    void setLogCleanupDaysText(std::string_view text);
    void setTrashCleanupDaysText(std::string_view text);
    void setSeparatorText(std::string_view text);
    void setColonText(std::string_view text);
    void setMinFreeMinutesText(std::string_view text);
    void setTimelinePosition(TimelinePosition position);
    void setShowFreeTimeOnTimeline(bool on);

    // "Latitude must be between -90 and 90", then the longitude's line; empty when both fit.
    std::vector<std::string> validateLocation() const;
    // Only the ten deferred fields count: immediate ones are stored already.
    bool hasUnsavedChanges() const;
    bool isDirty() const override { return hasUnsavedChanges(); }
    std::vector<std::string> errors() const override { return validateLocation(); }

    // Stores the whole form (immediate fields already hold the same values).
    Future<void> save();

private:
    template <typename Change>
    void changeNow(Change change);
    template <typename Change>
    void changeForm(Change change);

    SettingsNotifier& notifier_;
};

}  // namespace ksv
