// The entry points of a home-screen widget and of the quick-add window, which run where no main
// window runs: checking one of today's tasks off from the widget, today's list as the widget
// shows it, and one sync pass for such a change (a repository of its own over the process's
// state, events off, bounded waits: 5 s for the configuration and for the token store, 15 s for
// the pass). None of them fails towards its caller; what went wrong is logged. The Linux desktop
// has no home widget, so nothing calls the widget's callback there, but it works all the same.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/task_wrapper.hpp"
#include "platform/clock.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class PreferenceStore;
class ProviderContainer;
class SecretStore;

inline constexpr Duration kWidgetSyncLoadLimit = std::chrono::seconds(5);
inline constexpr Duration kWidgetSyncPassLimit = std::chrono::seconds(15);

// The action a widget asks for: "<scheme>://toggle-task?uuid=<the task's route id>".
inline constexpr std::string_view kWidgetToggleHost = "toggle-task";

Task<void> syncAfterWidgetChange(ProviderContainer& container);

// The main window's root keeps this for its life: from the first frame it runs refreshHomeWidget
// on every new list of today. While My Day shows today that is My Day's own list (tasksProvider,
// one query for both); otherwise todayTasksProvider, which only reads what is stored for today
// and makes no tasks. The follower never builds the shown day's list, whose generation pass
// belongs to My Day.
std::shared_ptr<void> followTodayListForHomeWidget(ProviderContainer& container);

// One sync pass in a provider container of its own over `preferences` (with a settings
// repository over it, the process's logger and this profile's keyring, or `secrets`).
Task<void> runBackgroundSync(std::shared_ptr<PreferenceStore> preferences, std::shared_ptr<SecretStore> secrets = nullptr);

// Today's entries as the day list shows them with the default filter: the settings read afresh
// from `preferences`, today their logical day.
Task<std::vector<TaskWrapper>> loadTodayTasksForWidget(AppDatabase& db, std::shared_ptr<PreferenceStore> preferences);

// Where the widget's callback works; the entry point uses the process's database and preference
// file and runBackgroundSync.
struct HomeWidgetServices {
    AppDatabase* database = nullptr;
    std::shared_ptr<PreferenceStore> preferences;
    std::function<Task<void>(std::shared_ptr<PreferenceStore>)> backgroundSync;
};

// The widget's callback: for a URI of the toggle action whose "uuid" names a task that is open
// and not deleted, stores "lastWidgetUpdateTs", checks the task off (toggleTaskDone: completion
// time, sub-tasks, reminder), refreshes the widget and syncs. Any other URI, or a task that is
// done, deleted or unknown, changes nothing. True when the task was checked off.
Task<bool> homeWidgetBackgroundCallback(std::optional<std::string> uri, HomeWidgetServices services);
Task<bool> homeWidgetBackgroundCallback(std::optional<std::string> uri);

// The uuid text of a toggle action's URI; none for another host, a missing or empty "uuid", or
// a text that is no URI.
std::optional<std::string> widgetToggleTaskParameter(const std::string& uri);

}  // namespace ksv
