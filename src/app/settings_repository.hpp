// Converts between SettingsModel and its 18 keys in the preference store. Loading reads the
// store's memory, so it is synchronous and reflects every save already started.
//
// A stored value of another kind than the key holds (a text where a number belongs), an enum
// index that names no value, or a number out of its range reads as the key's default and is
// logged. Such a value is not overwritten by a later save while the setting still holds the
// default it was read as: only a real change replaces what another program version may have
// written.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/settings_model.hpp"
#include "platform/async.hpp"
#include "platform/preference_store.hpp"
#include "platform/task.hpp"

namespace ksv {

class SettingsRepository {
public:
    static constexpr std::string_view themeModeKey = "settings_theme_mode";
    static constexpr std::string_view themeColorKey = "settings_theme_color";
    static constexpr std::string_view backgroundImageKey = "settings_background_image";
    static constexpr std::string_view backgroundImageDarkKey = "settings_background_image_dark";
    static constexpr std::string_view localeKey = "settings_locale";
    static constexpr std::string_view timezoneKey = "settings_timezone";
    static constexpr std::string_view latitudeKey = "settings_location_lat";
    static constexpr std::string_view longitudeKey = "settings_location_lng";
    static constexpr std::string_view exportTaskMinTimeTakenMinutesKey = "settings_export_task_min_time_taken_minutes";
    static constexpr std::string_view logCleanupDaysKey = "settings_log_cleanup_days";
    static constexpr std::string_view trashCleanupDaysKey = "settings_trash_cleanup_days";
    static constexpr std::string_view separatorKey = "settings_separator";
    static constexpr std::string_view colonKey = "settings_colon";
    static constexpr std::string_view dayStartTimeKey = "settings_day_start_time";
    static constexpr std::string_view autoGenerateTasksKey = "settings_auto_generate_tasks";
    static constexpr std::string_view timelinePositionKey = "settings_timeline_position";
    static constexpr std::string_view showFreeTimeOnTimelineKey = "settings_show_free_time_on_timeline";
    static constexpr std::string_view minFreeTimeMinutesKey = "settings_min_free_time_minutes";

    // Copies share the store and what the last load found unreadable.
    explicit SettingsRepository(std::shared_ptr<PreferenceStore> store);

    // The zone of a run whose desktop could not tell one, or none. It is this run's only: loads
    // give it while no zone is stored, and a save leaves the zone unstored while the settings
    // hold exactly it, so a later settings change (any of them) never makes it the user's zone.
    // The user choosing a zone ends it (forgetRunOnlyZone). Process-wide, like the store.
    static void setRunOnlyZone(std::optional<std::string> zone);
    static void forgetRunOnlyZone() { setRunOnlyZone(std::nullopt); }

    SettingsModel load() const;
    // Writes (or removes) the 18 keys now, in memory; the future completes when all are on disk.
    Future<void> save(const SettingsModel& settings) const;

    const std::shared_ptr<PreferenceStore>& store() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// A fresh record from the process's preference store (app/shared_preferences.hpp), for code that
// runs outside the settings screens and must see the latest settings each time.
Task<SettingsModel> loadSettings();

}  // namespace ksv
