/*
 * Turns the settings record into preference-store values and back. storedForms is the one table of
 * how a record looks in the store: save writes from it, and load uses it to note which default
 * stood in for an unusable value. Those notes live in the shared State, where save consults them
 * before it writes a key. A load should therefore come before a save, or nothing marks an unusable
 * stored value as one to keep.
 */
#include "app/settings_repository.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "app/shared_preferences.hpp"
#include "model/number_text.hpp"
#include "model/time_of_day.hpp"
#include "platform/logger.hpp"

namespace ksv {

using Value = PreferenceStore::Value;
// What save writes under a key; none removes it.
using StoredForm = std::optional<Value>;

// The const methods load and save can change this, because constness covers only the pointer to
// it.
struct SettingsRepository::State {
    std::shared_ptr<PreferenceStore> store;
    // Keys whose stored value the last load could not use, with the form of the default it
    // used instead.
    std::map<std::string, StoredForm, std::less<>> unreadable;
};

namespace {

using R = SettingsRepository;

// Counts of minutes and days: never negative, and small enough that turning them into
// microseconds cannot overflow.
constexpr std::int64_t kMaxCount = std::numeric_limits<std::int32_t>::max();

// Readers go by key, so the order is free, but the size must match the entries: with fewer than 18
// the array would still compile and end in entries with an empty key, which save would then
// remove.
std::array<std::pair<std::string_view, StoredForm>, 18> storedForms(const SettingsModel& s) {
    // Empty text and no text both remove the key, matching unlessEmpty on the way in.
    auto textUnlessEmpty = [](const std::optional<std::string>& t) -> StoredForm {
        if (!t || t->empty()) return std::nullopt;
        return Value(*t);
    };
    // Here empty text is a value of its own and is stored, so an empty separator comes back as
    // empty and not as none.
    auto textUnlessNone = [](const std::optional<std::string>& t) -> StoredForm {
        if (!t) return std::nullopt;
        return Value(*t);
    };
    auto real = [](const std::optional<double>& d) -> StoredForm {
        if (!d) return std::nullopt;
        return Value(*d);
    };
    auto integer = [](std::int64_t v) -> StoredForm { return Value(v); };
    auto flag = [](bool b) -> StoredForm { return Value(b); };
    return {{
        {R::themeModeKey, integer(static_cast<std::int64_t>(enumIndex(s.themeMode)))},
        {R::themeColorKey, integer(s.themeColor)},
        {R::backgroundImageKey, textUnlessEmpty(s.backgroundImage)},
        {R::backgroundImageDarkKey, textUnlessEmpty(s.backgroundImageDark)},
        {R::localeKey, Value(s.locale)},
        {R::timezoneKey, textUnlessEmpty(s.timezone)},
        {R::latitudeKey, real(s.latitude)},
        {R::longitudeKey, real(s.longitude)},
        {R::exportTaskMinTimeTakenMinutesKey, integer(s.exportTaskMinTimeTakenMinutes)},
        {R::logCleanupDaysKey, integer(s.logCleanupDays)},
        {R::trashCleanupDaysKey, integer(s.trashCleanupDays)},
        {R::separatorKey, textUnlessNone(s.separator)},
        {R::colonKey, textUnlessNone(s.colon)},
        {R::dayStartTimeKey, s.dayStartTime ? StoredForm(Value(formatHourMinute(*s.dayStartTime))) : std::nullopt},
        {R::autoGenerateTasksKey, flag(s.autoGenerateTasks)},
        {R::timelinePositionKey, integer(static_cast<std::int64_t>(enumIndex(s.timelinePosition)))},
        {R::showFreeTimeOnTimelineKey, flag(s.showFreeTimeOnTimeline)},
        {R::minFreeTimeMinutesKey, integer(s.minFreeTimeMinutes)},
    }};
}

// Reads keys for one load, noting and logging every value that cannot be used.
class Reader {
public:
    // Keeps references to both arguments, so a reader must not outlive the load that made it.
    Reader(const PreferenceStore& store, std::vector<std::string>& unusable) : store_(store), unusable_(unusable) {}

    std::optional<std::string> text(std::string_view key) { return typed(key, [&] { return store_.getString(key); }); }
    std::optional<bool> flag(std::string_view key) { return typed(key, [&] { return store_.getBool(key); }); }

    // Both bounds are allowed values: for the theme colour 4294967295 is taken and 4294967296 is
    // rejected.
    std::optional<std::int64_t> integer(std::string_view key, std::int64_t min, std::int64_t max) {
        auto v = typed(key, [&] { return store_.getInt(key); });
        if (v && (*v < min || *v > max)) return reject(key, std::to_string(*v) + ", which is out of range");
        return v;
    }

    // A whole number where a real belongs is taken as that real.
    std::optional<double> real(std::string_view key, double limit) {
        // Uses the untyped get, since two kinds are acceptable here: a stored integer 52 becomes
        // 52.0.
        auto stored = store_.get(key);
        if (!stored) return std::nullopt;
        double v;
        if (auto* d = std::get_if<double>(&*stored)) v = *d;
        else if (auto* i = std::get_if<std::int64_t>(&*stored)) v = static_cast<double>(*i);
        else return reject(key, "a value that is not a number");
        // The finite test is needed beside the limit, because a NaN compares false with every
        // limit and would pass.
        if (!std::isfinite(v) || std::abs(v) > limit) return reject(key, doubleText(v) + ", which is out of range");
        return v;
    }

    // Reads back the number that storedForms took from enumIndex, so enumerators must keep their
    // indexes or a stored choice would turn into another one.
    template <typename E>
    std::optional<E> index(std::string_view key) {
        auto v = typed(key, [&] { return store_.getInt(key); });
        if (!v) return std::nullopt;
        if (auto e = enumByIndex<E>(*v)) return e;
        return reject(key, std::to_string(*v) + ", which names no " + std::string(EnumInfo<E>::textName));
    }

    // Returns nullopt itself, so callers with different optional types can reject and return in
    // one statement.
    std::nullopt_t reject(std::string_view key, const std::string& what) {
        Logger::instance().warning("Setting \"" + std::string(key) + "\" holds " + what + "; its default is used");
        unusable_.emplace_back(key);
        return std::nullopt;
    }

private:
    // Only a mismatch of kind becomes a default; another exception from the getter leaves load.
    template <typename F>
    auto typed(std::string_view key, F get) -> decltype(get()) {
        try {
            return get();
        } catch (const PreferenceKindError& e) {
            Logger::instance().warning(std::string(e.what()) + "; the setting's default is used");
            unusable_.emplace_back(key);
            return std::nullopt;
        }
    }

    const PreferenceStore& store_;
    std::vector<std::string>& unusable_;
};

// Empty text becomes none without being noted as unusable, so the next save may remove the key.
std::optional<std::string> unlessEmpty(std::optional<std::string> t) {
    if (t && t->empty()) return std::nullopt;
    return t;
}

// One variable behind setRunOnlyZone, load and save, made on first use.
std::optional<std::string>& runOnlyZone() {
    static std::optional<std::string> zone;
    return zone;
}

// The writes were already started by the caller, so this only waits for them in turn. The first
// failure is thrown and ends the wait. The vector is taken by value so that the coroutine owns the
// futures while suspended.
Task<void> awaitAll(std::vector<Future<void>> writes) {
    for (auto& w : writes) co_await w;
}

}  // namespace

SettingsRepository::SettingsRepository(std::shared_ptr<PreferenceStore> store) : state_(std::make_shared<State>()) {
    state_->store = std::move(store);
}

const std::shared_ptr<PreferenceStore>& SettingsRepository::store() const { return state_->store; }

void SettingsRepository::setRunOnlyZone(std::optional<std::string> zone) { runOnlyZone() = std::move(zone); }

SettingsModel SettingsRepository::load() const {
    std::vector<std::string> unusable;
    Reader r(*state_->store, unusable);
    SettingsModel s;  // its defaults are those of absent keys

    s.backgroundImage = unlessEmpty(r.text(backgroundImageKey));
    s.backgroundImageDark = unlessEmpty(r.text(backgroundImageDarkKey));
    s.timezone = unlessEmpty(r.text(timezoneKey));
    // Comes after the stored zone is read, so a zone in the store wins over the run's own.
    if (!s.timezone) s.timezone = runOnlyZone();
    if (auto v = r.index<ThemeMode>(themeModeKey)) s.themeMode = *v;
    if (auto v = r.integer(themeColorKey, 0, 0xFFFFFFFF)) s.themeColor = *v;
    if (auto v = r.text(localeKey)) s.locale = *v;
    // Assigned directly, unlike the fields that keep a default: absent and rejected both mean no
    // location. The limit applies to either sign, so -90 and 90 pass.
    s.latitude = r.real(latitudeKey, 90.0);
    s.longitude = r.real(longitudeKey, 180.0);
    if (auto v = r.integer(exportTaskMinTimeTakenMinutesKey, 0, kMaxCount)) s.exportTaskMinTimeTakenMinutes = *v;
    if (auto v = r.integer(logCleanupDaysKey, 0, kMaxCount)) s.logCleanupDays = *v;
    if (auto v = r.integer(trashCleanupDaysKey, 0, kMaxCount)) s.trashCleanupDays = *v;
    s.separator = r.text(separatorKey);
    s.colon = r.text(colonKey);
    // Text is the right kind but may still not parse, so this key needs its own rejection to be
    // noted as unusable.
    if (auto v = r.text(dayStartTimeKey)) {
        s.dayStartTime = parseTimeOfDay(*v);
        if (!s.dayStartTime) r.reject(dayStartTimeKey, "\"" + *v + "\", which is no time of day");
    }
    if (auto v = r.flag(autoGenerateTasksKey)) s.autoGenerateTasks = *v;
    if (auto v = r.index<TimelinePosition>(timelinePositionKey)) s.timelinePosition = *v;
    if (auto v = r.flag(showFreeTimeOnTimelineKey)) s.showFreeTimeOnTimeline = *v;
    if (auto v = r.integer(minFreeTimeMinutesKey, 0, kMaxCount)) s.minFreeTimeMinutes = *v;
    s.apiVersion = std::string(SettingsModel::kApiVersion);

    // Done last, because the noted form must come from the finished record. Clearing first drops
    // keys that have become readable since the previous load.
    state_->unreadable.clear();
    for (const auto& [key, form] : storedForms(s))
        for (const auto& bad : unusable)
            if (bad == key) state_->unreadable[bad] = form;
    return s;
}

Future<void> SettingsRepository::save(const SettingsModel& settings) const {
    PreferenceStore& store = *state_->store;
    std::vector<Future<void>> writes;
    // The store test matters: a key that already holds something goes through the normal rules
    // below, even when the settings name the run's zone.
    const bool zoneIsRunOnly = runOnlyZone() && settings.timezone == runOnlyZone() && !store.get(timezoneKey);
    for (auto& [key, form] : storedForms(settings)) {
        if (key == timezoneKey && zoneIsRunOnly) continue;
        if (auto it = state_->unreadable.find(key); it != state_->unreadable.end()) {
            if (it->second == form) continue;  // unchanged since it was read as the default
            // The setting has really changed, so the old value gives way. Without the erase, a
            // later return to the default would be skipped and the changed value would stay
            // stored.
            state_->unreadable.erase(it);
        }
        writes.push_back(form ? store.set(key, std::move(*form)) : store.remove(key));
    }
    Completer<void> done;
    // Detached, so the waiting goes on even if the caller drops the future.
    start(awaitAll(std::move(writes)), [done](Result<void> r) mutable { done.complete(std::move(r)); }).detach();
    return done.future();
}

// Uses a repository of its own, so what this load finds unusable does not reach the notes of other
// repositories.
Task<SettingsModel> loadSettings() { co_return SettingsRepository(sharedPreferences()).load(); }

}  // namespace ksv
