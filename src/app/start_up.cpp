/*
 * Works out the launch route and completes the loaded settings for a run. settleTimeZone loads the
 * record and fills in a missing zone; applyFirstRunDefaults lays the backgrounds over a record in
 * memory, and ensureFirstRunDefaults writes the same ones to the store and sets the flag that both
 * check. The preference-sync store sits in a static slot, empty until it is first asked for.
 */
#include "app/start_up.hpp"

#include "database/user_pref_store.hpp"
#include "platform/async.hpp"
#include "platform/embedder/time_zone_source.hpp"
#include "platform/errors.hpp"
#include "platform/logger.hpp"

namespace ksv {

LaunchOptions parseLaunchArguments(const std::vector<std::string>& arguments) {
    LaunchOptions out;
    constexpr std::string_view routeFlag = "--route";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view a = arguments[i];
        std::string value;
        // Takes the next argument whatever it is: "--route --quick-add" yields a warning and no
        // quick-add launch. A "--route" in last place has no value and is skipped.
        if (a == routeFlag && i + 1 < arguments.size()) value = arguments[++i];
        else if (a.starts_with("--route=")) value = std::string(a.substr(routeFlag.size() + 1));
        else if (a == "--quick-add") value = std::string(kQuickAddRoute);
        else continue;
        // A rejected route leaves an earlier valid one in force.
        if (value.starts_with("/")) out.route = value;
        else Logger::instance().warning("Ignoring a launch route that does not begin with /: " + value);
    }
    return out;
}

bool isQuickAddLaunch(const LaunchOptions& options) { return options.route == kQuickAddRoute; }

namespace {

// The desktop's zone, or the failure that there is none; a source that never answers fails
// after `limit` instead of holding up start-up for ever.
Task<std::string> askDesktopZone(std::shared_ptr<TimeZoneSource> source, Duration limit) {
    if (!source) throw StateError("No time zone source is registered");
    // Both callbacks below capture this completer, so either the desktop's answer or the timeout
    // can end the wait.
    Completer<std::string> answer;
    source->localTimeZone([answer](PluginResult<std::string> r) mutable {
        if (r.succeeded() && !r.value->empty()) answer.complete(*r.value);
        else answer.completeError(StateError(r.error.empty() ? "The desktop gave no time zone" : r.error));
    });
    Timer timeout = Timer::once(limit, [answer]() mutable {
        answer.completeError(TimeoutError("The desktop did not tell its time zone in time"));
    });
    std::string zone = co_await answer.future();
    co_return zone;
}

}  // namespace

Task<SettingsModel> settleTimeZone(SettingsRepository repository, std::shared_ptr<TimeZoneSource> source,
                                   Duration answerLimit) {
    // Must come before the load, which would otherwise return an earlier fallback as the zone and
    // end here without asking the desktop.
    SettingsRepository::forgetRunOnlyZone();
    SettingsModel settings = repository.load();
    if (settings.timezone) co_return settings;
    try {
        std::string zone = co_await askDesktopZone(std::move(source), answerLimit);
        // A copy, so that settings still has no zone if the fallback below is reached.
        SettingsModel withZone = settings;
        withZone.timezone = zone;
        // The save's failure only means the next start asks again.
        Future<void> saved = repository.save(withZone);
        // The future is passed as a parameter so that the coroutine frame owns it; the lambda
        // object itself is gone after this statement.
        spawn([](Future<void> f) -> Task<void> { co_await f; }(std::move(saved)), "storing the desktop's time zone");
        co_return withZone;
    } catch (const std::exception& e) {
        Logger::instance().info(std::string("Running in ") + std::string(kFallbackTimeZone) + ": " + e.what());
    }
    // Used for this run only: every later save of the settings leaves it unstored.
    SettingsRepository::setRunOnlyZone(std::string(kFallbackTimeZone));
    // The record was loaded before the fallback was set, so it needs the zone by hand.
    settings.timezone = std::string(kFallbackTimeZone);
    co_return settings;
}

namespace {
bool firstRunIsDone(const PreferenceStore& preferences) {
    try {
        return preferences.getBool(kFirstRunDoneKey).value_or(false);
    } catch (const PreferenceKindError&) {
        return false;  // a value of another kind is no record of a finished first run
    }
}
}  // namespace

void applyFirstRunDefaults(const PreferenceStore& preferences, SettingsModel& settings) {
    // A light background that is already set leaves the dark one alone too, even when that is
    // empty.
    if (firstRunIsDone(preferences) || settings.backgroundImage) return;
    settings.backgroundImage = std::string(kDefaultBackgroundImage);
    settings.backgroundImageDark = std::string(kDefaultBackgroundImageDark);
}

Task<void> ensureFirstRunDefaults(std::shared_ptr<PreferenceStore> preferences, SettingsRepository repository) {
    if (firstRunIsDone(*preferences)) co_return;
    SettingsModel settings = repository.load();
    if (!settings.backgroundImage) {
        applyFirstRunDefaults(*preferences, settings);
        co_await repository.save(settings);
    }
    // Written last: if the save above throws, the flag stays unset and the next start tries again.
    co_await preferences->setBool(kFirstRunDoneKey, true);
}

namespace {
std::unique_ptr<UserPrefStore>& userPrefStoreSlot() {
    static std::unique_ptr<UserPrefStore> slot;
    return slot;
}
}  // namespace

UserPrefStore& ensureUserPrefStore(std::shared_ptr<PreferenceStore> preferences) {
    auto& slot = userPrefStoreSlot();
    // Later calls return the existing store and ignore their argument.
    if (!slot) slot = std::make_unique<UserPrefStore>(std::move(preferences));
    return *slot;
}

UserPrefStore* userPrefStoreInstance() { return userPrefStoreSlot().get(); }

}  // namespace ksv
