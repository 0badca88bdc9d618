// The display-free steps of start-up between the preference store and the root: the launch
// route from the program's arguments, the zone of the run, the first-run defaults and the
// process's preference-sync store.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_repository.hpp"
#include "model/settings_model.hpp"
#include "platform/clock.hpp"
#include "platform/preference_store.hpp"
#include "platform/task.hpp"

namespace ksv {

class TimeZoneSource;
class UserPrefStore;

inline constexpr std::string_view kFirstRunDoneKey = "is_first_run_done";
inline constexpr std::string_view kDefaultBackgroundImage = "assets/images/sorvane-day-beach-unsplash.jpg";
inline constexpr std::string_view kDefaultBackgroundImageDark = "assets/images/teluvio-night-light-unsplash.jpg";
inline constexpr std::string_view kLogoImage = "assets/images/kestrova_logo.png";
// The zone of a run whose desktop cannot tell its own.
inline constexpr std::string_view kFallbackTimeZone = "Pacific/Honolulu";
inline constexpr std::string_view kQuickAddRoute = "/widget-add-task";

// "--route PATH" (or "--route=PATH") opens that page; "--quick-add" launches the quick-add
// window. Nothing else is read; the last route given wins. A route must begin with "/".
struct LaunchOptions {
    std::string route = "/";
};
LaunchOptions parseLaunchArguments(const std::vector<std::string>& arguments);
// Only the exact quick-add route starts the quick-add window ("/widget-add-task/x" does not).
bool isQuickAddLaunch(const LaunchOptions& options);

// The settings of this run. A stored zone is used as it is and the desktop is not asked.
// Otherwise the desktop's zone is stored (the save is started, not awaited) and used; when the
// desktop gives none (no source, a failure, or no answer within `answerLimit`), the run uses
// "Pacific/Honolulu" and stores nothing, so the next start asks again.
Task<SettingsModel> settleTimeZone(SettingsRepository repository, std::shared_ptr<TimeZoneSource> source,
                                   Duration answerLimit = std::chrono::seconds(3));

// The defaults of a first start laid over the run's settings at once: the two default
// backgrounds when no light background is set. The run's settings must carry them from the
// start, since any settings update of this run stores the whole record and would erase the
// stored defaults again. Nothing happens once the first run is recorded as done.
void applyFirstRunDefaults(const PreferenceStore& preferences, SettingsModel& settings);

// Stores the defaults of a first start once (as applyFirstRunDefaults over the stored settings),
// then "is_first_run_done" = true.
Task<void> ensureFirstRunDefaults(std::shared_ptr<PreferenceStore> preferences, SettingsRepository repository);

// The process's one preference-sync store, made over `preferences` on the first call.
UserPrefStore& ensureUserPrefStore(std::shared_ptr<PreferenceStore> preferences);
// None until ensureUserPrefStore ran.
UserPrefStore* userPrefStoreInstance();

}  // namespace ksv
