// All user settings of the application as one value. It lives in the device's preference store
// (see app/settings_repository.hpp) and nowhere else: not in the database, not in sync, not in
// the data export. A default-constructed record is what an empty store loads as.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "model/date_time.hpp"
#include "model/enums.hpp"
#include "model/record.hpp"
#include "model/time_of_day.hpp"

namespace ksv {

struct SettingsModel {
    static constexpr std::string_view kRecordName = "SettingsModel";
    static constexpr std::int64_t kDefaultThemeColor = 0xFF2196F3;
    static constexpr std::string_view kApiVersion = "jsonv1";

    ThemeMode themeMode = ThemeMode::system;
    std::int64_t themeColor = kDefaultThemeColor;  // ARGB seed colour
    // A file path, or an application asset under "assets/images/".
    std::optional<std::string> backgroundImage;
    std::optional<std::string> backgroundImageDark;
    std::string locale;               // "" follows the desktop; else "en", "zh", "es" or "ja"
    std::optional<std::string> timezone;  // IANA name in which days are counted
    std::optional<double> latitude;   // degrees
    std::optional<double> longitude;  // degrees
    std::string apiVersion = std::string(kApiVersion);  // sent to the inference service; not stored
    std::int64_t exportTaskMinTimeTakenMinutes = 3;
    std::int64_t logCleanupDays = 366;    // 0: never
    std::int64_t trashCleanupDays = 180;  // 0: never
    std::optional<std::string> separator;  // none: the day summary's own
    std::optional<std::string> colon;
    std::optional<DateTime> dayStartTime;  // a time of day (time_of_day.hpp); none: 06:00
    bool autoGenerateTasks = true;
    TimelinePosition timelinePosition = TimelinePosition::none;
    bool showFreeTimeOnTimeline = true;
    std::int64_t minFreeTimeMinutes = 30;

    static constexpr auto fields = std::make_tuple(
        field("themeMode", &SettingsModel::themeMode), field("themeColor", &SettingsModel::themeColor),
        field("backgroundImage", &SettingsModel::backgroundImage),
        field("backgroundImageDark", &SettingsModel::backgroundImageDark), field("locale", &SettingsModel::locale),
        field("timezone", &SettingsModel::timezone), field("latitude", &SettingsModel::latitude),
        field("longitude", &SettingsModel::longitude), field("apiVersion", &SettingsModel::apiVersion),
        field("exportTaskMinTimeTakenMinutes", &SettingsModel::exportTaskMinTimeTakenMinutes),
        field("logCleanupDays", &SettingsModel::logCleanupDays),
        field("trashCleanupDays", &SettingsModel::trashCleanupDays), field("separator", &SettingsModel::separator),
        field("colon", &SettingsModel::colon), field("dayStartTime", &SettingsModel::dayStartTime),
        field("autoGenerateTasks", &SettingsModel::autoGenerateTasks),
        field("timelinePosition", &SettingsModel::timelinePosition),
        field("showFreeTimeOnTimeline", &SettingsModel::showFreeTimeOnTimeline),
        field("minFreeTimeMinutes", &SettingsModel::minFreeTimeMinutes));

    // Reals compare so that 0.0 equals -0.0.
    friend bool operator==(const SettingsModel& a, const SettingsModel& b) { return fieldsEqual(a, b); }

    const DateTime& dayStartTimeOrDefault() const { return dayStartTime ? *dayStartTime : defaultDayStartTime(); }
    // Whether the moment's time of day is strictly later than the day start. Callers pass the
    // current moment in the settings' zone (a wall reading) or a DateTime read in its own zone.
    bool isAfterDayStart(const CivilDateTime& wall) const { return isTimeOfDayAfter(wall, dayStartTimeOrDefault()); }
    bool isAfterDayStart(const DateTime& moment) const { return isTimeOfDayAfter(moment, dayStartTimeOrDefault()); }
};

}  // namespace ksv
