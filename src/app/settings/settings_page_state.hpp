// The settings page without its widgets: the form controller, the texts and error lines of the
// page's number and text fields, the page's error line, and the Save and leave flows. The page
// renders this and forwards what the user types and presses; tests script the dialog's answer.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings/settings_edit_controller.hpp"
#include "platform/task.hpp"

namespace ksv {

enum class SettingsField {
    exportMinMinutes,  // Task Summary
    separator,
    colon,
    logCleanupDays,  // Data Management
    trashCleanupDays,
    minFreeMinutes,  // Appearance, while free time is shown
    latitude,        // Language & Region
    longitude,
};
inline constexpr std::size_t kSettingsFieldCount = 8;

class SettingsPageState {
public:
    // What the unsaved-changes dialog answered: true Save, false Discard, none dismissed.
    using AskUnsaved = std::function<Task<std::optional<bool>>()>;
    enum class Leave { stay, close };

    explicit SettingsPageState(SettingsNotifier& notifier);

    SettingsEditController& controller() { return controller_; }
    const SettingsEditController& controller() const { return controller_; }

    // The text a field starts with, from the form as the page opened.
    const std::string& fieldText(SettingsField field) const;
    // The user typed: the form takes the value when it reads, and the field's check runs from
    // now on.
    void setFieldText(SettingsField field, std::string text);
    // The error line under a field, once the user has touched it (or Save checked it).
    std::optional<std::string> fieldError(SettingsField field) const;
    // The error line at the bottom of the page (the location's ranges).
    const std::optional<std::string>& pageError() const { return pageError_; }

    // Checks the Task Summary fields, then the Data Management ones, then the free-time minimum
    // while it is shown, then the location. The first group that fails shows its errors and
    // stops; only the location sets the page's error line, and only a pass clears it.
    bool validateForms();
    // Stores the whole form.
    Task<void> save();
    // App-bar Save: true when the settings were stored and the page should close.
    Task<bool> onSavePressed();
    // Any way out but Cancel. Without unsaved changes the page closes at once; else the dialog
    // decides: dismissed stays, Discard closes, Save stores and closes, or stays with its errors
    // when a field is invalid (nothing is dropped without the user seeing why).
    Task<Leave> onLeaveRequest(const AskUnsaved& ask);

private:
    std::optional<std::string> checkField(SettingsField field) const;
    bool checkGroup(std::initializer_list<SettingsField> fields);

    SettingsEditController controller_;
    std::array<std::string, kSettingsFieldCount> texts_;
    std::array<bool, kSettingsFieldCount> touched_{};
    std::optional<std::string> pageError_;
};

// The error lines of the fields, in the current language.
std::string nonNegativeIntegerError();
std::string minFreeMinutesError();

}  // namespace ksv
