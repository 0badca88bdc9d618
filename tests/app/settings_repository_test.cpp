// The settings' keys in a real preference store: defaults, the save and removal rules, the
// stored day start, and what loading does with values it cannot use.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "app/settings_repository.hpp"
#include "app/shared_preferences.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using R = SettingsRepository;

namespace {

std::shared_ptr<PreferenceStore> freshStore(const std::string& name) {
    return std::make_shared<PreferenceStore>(test::freshDir(name) / "prefs.json");
}

void saveAndWait(const R& repo, const SettingsModel& s) {
    runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(repo.save(s)));
}

// The file as another process would read it.
nlohmann::json fileOf(const PreferenceStore& store) {
    std::ifstream in(store.path());
    return nlohmann::json::parse(in);
}

SettingsModel everythingSet() {
    SettingsModel s;
    s.themeMode = ThemeMode::light;
    s.themeColor = 0xFF00FF00;
    s.backgroundImage = "/home/u/.cache/app.kestrova/background_1.jpg";
    s.backgroundImageDark = "assets/images/teluvio-night-light-unsplash.jpg";
    s.locale = "zh";
    s.timezone = "Europe/Berlin";
    s.latitude = 52.52;
    s.longitude = 13.405;
    s.exportTaskMinTimeTakenMinutes = 10;
    s.logCleanupDays = 0;
    s.trashCleanupDays = 30;
    s.separator = " | ";
    s.colon = "=";
    s.dayStartTime = timeOfDay(4, 30);
    s.autoGenerateTasks = false;
    s.timelinePosition = TimelinePosition::left;
    s.showFreeTimeOnTimeline = false;
    s.minFreeTimeMinutes = 15;
    return s;
}

}  // namespace

// An empty store must load as every documented default.
TEST(SettingsRepositoryTest, EmptyStoreLoadsDefaults) {
    const SettingsModel s = R(freshStore("empty")).load();
    EXPECT_EQ(s, SettingsModel{});
    EXPECT_EQ(s.themeMode, ThemeMode::system);
    EXPECT_EQ(s.themeColor, 4280391411);
    EXPECT_EQ(s.locale, "");
    EXPECT_EQ(s.apiVersion, "jsonv1");
    EXPECT_EQ(s.exportTaskMinTimeTakenMinutes, 3);
    EXPECT_EQ(s.logCleanupDays, 366);
    EXPECT_EQ(s.trashCleanupDays, 180);
    EXPECT_FALSE(s.dayStartTime);
    EXPECT_TRUE(s.autoGenerateTasks);
    EXPECT_EQ(s.timelinePosition, TimelinePosition::none);
    EXPECT_TRUE(s.showFreeTimeOnTimeline);
    EXPECT_EQ(s.minFreeTimeMinutes, 30);
}

// Every field survives a save, a flush to disk and a fresh store reading the file, under the
// documented keys and kinds; apiVersion is never stored.
TEST(SettingsRepositoryTest, SavedRecordReadsBackFromTheFile) {
    auto store = freshStore("roundtrip");
    SettingsModel s = everythingSet();
    s.apiVersion = "something-else";
    saveAndWait(R(store), s);

    EXPECT_EQ(fileOf(*store), nlohmann::json::parse(R"({
        "settings_theme_mode": 1, "settings_theme_color": 4278255360,
        "settings_background_image": "/home/u/.cache/app.kestrova/background_1.jpg",
        "settings_background_image_dark": "assets/images/teluvio-night-light-unsplash.jpg",
        "settings_locale": "zh", "settings_timezone": "Europe/Berlin",
        "settings_location_lat": 52.52, "settings_location_lng": 13.405,
        "settings_export_task_min_time_taken_minutes": 10, "settings_log_cleanup_days": 0,
        "settings_trash_cleanup_days": 30, "settings_separator": " | ", "settings_colon": "=",
        "settings_day_start_time": "04:30", "settings_auto_generate_tasks": false,
        "settings_timeline_position": 0, "settings_show_free_time_on_timeline": false,
        "settings_min_free_time_minutes": 15})"));

    SettingsModel expected = everythingSet();
    EXPECT_EQ(R(std::make_shared<PreferenceStore>(store->path())).load(), expected);
}

// None removes the optional keys, and empty texts follow each key's own rule: images and the
// zone are removed (and an empty stored one reads as none), the locale is kept empty, and an
// empty separator or colon is stored and read as the empty text. A latitude of 0 is a place.
TEST(SettingsRepositoryTest, RemovalAndEmptyTextRules) {
    auto store = freshStore("removal");
    R repo(store);
    saveAndWait(repo, everythingSet());

    SettingsModel s = everythingSet();
    s.backgroundImage = "";
    s.backgroundImageDark.reset();
    s.timezone = "";
    s.locale = "";
    s.latitude = 0.0;
    s.longitude.reset();
    s.separator = "";
    s.colon = "";
    s.dayStartTime.reset();
    saveAndWait(repo, s);

    for (auto key : {R::backgroundImageKey, R::backgroundImageDarkKey, R::timezoneKey, R::longitudeKey, R::dayStartTimeKey})
        EXPECT_FALSE(store->containsKey(key)) << key;
    EXPECT_EQ(store->getString(R::localeKey), "");
    EXPECT_EQ(store->getDouble(R::latitudeKey), 0.0);
    EXPECT_EQ(store->getString(R::separatorKey), "");
    EXPECT_EQ(store->getString(R::colonKey), "");

    const SettingsModel loaded = repo.load();
    EXPECT_FALSE(loaded.backgroundImage);
    EXPECT_FALSE(loaded.timezone);
    EXPECT_EQ(loaded.latitude, 0.0);
    EXPECT_EQ(loaded.separator, "");
    EXPECT_EQ(loaded.colon, "");
    EXPECT_FALSE(loaded.dayStartTime);
    EXPECT_EQ(loaded.dayStartTimeOrDefault(), timeOfDay(6, 0));

    store->setString(R::backgroundImageDarkKey, "");
    store->setString(R::timezoneKey, "");
    EXPECT_FALSE(repo.load().backgroundImageDark);
    EXPECT_FALSE(repo.load().timezone);
}

// The stored day start is read loosely and always written back as hour and minute.
TEST(SettingsRepositoryTest, DayStartTimeTexts) {
    struct Case {
        const char* stored;
        std::optional<DateTime> loaded;
        const char* savedAs;  // null: the key is removed
    } cases[] = {
        {"6:5", timeOfDay(6, 5), "06:05"},
        {"06:00:30", timeOfDay(6, 0, 30), "06:00"},
        {"23:45", timeOfDay(23, 45), "23:45"},
    };
    for (const auto& c : cases) {
        auto store = freshStore("daystart");
        store->setString(R::dayStartTimeKey, c.stored);
        R repo(store);
        const SettingsModel s = repo.load();
        EXPECT_EQ(s.dayStartTime, c.loaded) << c.stored;
        saveAndWait(repo, s);
        EXPECT_EQ(store->getString(R::dayStartTimeKey), c.savedAs) << c.stored;
    }
    for (const char* unreadable : {"6", "ab:cd", "25:00"}) {
        auto store = freshStore("daystart-bad");
        store->setString(R::dayStartTimeKey, unreadable);
        EXPECT_FALSE(R(store).load().dayStartTime) << unreadable;
    }
}

// The version tag comes from the program, not the store: a stored key of that name is ignored.
TEST(SettingsRepositoryTest, ApiVersionIsAlwaysTheProgramsOwn) {
    auto store = freshStore("api");
    store->setString("settings_api_version", "v0");
    EXPECT_EQ(R(store).load().apiVersion, "jsonv1");
}

// A value of the wrong kind, an index naming no value or a number out of range must read as the
// key's default instead of failing the whole load, leave the other settings alone, and stay in
// the store through saves that do not change that setting; a real change replaces it.
TEST(SettingsRepositoryTest, UnusableValuesReadAsDefaultsAndSurviveUnrelatedSaves) {
    auto store = freshStore("unusable");
    store->setString(R::themeModeKey, "dark");
    store->setInt(R::timelinePositionKey, 7);
    store->setInt(R::trashCleanupDaysKey, -5);
    store->setInt(R::themeColorKey, 0x1FFFFFFFF);
    store->setString(R::latitudeKey, "52.5");
    store->setDouble(R::longitudeKey, 500.0);
    store->setInt(R::autoGenerateTasksKey, 1);
    store->setBool(R::localeKey, true);
    store->setString(R::dayStartTimeKey, "late");
    store->setInt(R::minFreeTimeMinutesKey, 20);
    store->setInt(R::exportTaskMinTimeTakenMinutesKey, 0);

    R repo(store);
    SettingsModel s = repo.load();
    SettingsModel expected;
    expected.minFreeTimeMinutes = 20;
    expected.exportTaskMinTimeTakenMinutes = 0;
    EXPECT_EQ(s, expected);

    s.minFreeTimeMinutes = 25;  // the user changes one unrelated setting
    saveAndWait(repo, s);
    EXPECT_EQ(store->getString(R::themeModeKey), "dark");
    EXPECT_EQ(store->getInt(R::timelinePositionKey), 7);
    EXPECT_EQ(store->getInt(R::trashCleanupDaysKey), -5);
    EXPECT_EQ(store->getString(R::latitudeKey), "52.5");
    EXPECT_EQ(store->getString(R::dayStartTimeKey), "late");
    EXPECT_EQ(store->getInt(R::minFreeTimeMinutesKey), 25);

    s.themeMode = ThemeMode::dark;  // now the user picks a theme mode
    s.latitude = 52.5;
    saveAndWait(repo, s);
    EXPECT_EQ(store->getInt(R::themeModeKey), 2);
    EXPECT_EQ(store->getDouble(R::latitudeKey), 52.5);
    EXPECT_EQ(store->getString(R::dayStartTimeKey), "late");
    EXPECT_EQ(repo.load().themeMode, ThemeMode::dark);
}

// A whole number where a real belongs (a hand-edited file) is taken as that real.
TEST(SettingsRepositoryTest, WholeNumberCoordinates) {
    auto store = freshStore("coords");
    store->setInt(R::latitudeKey, 35);
    store->setInt(R::longitudeKey, -180);
    const SettingsModel s = R(store).load();
    EXPECT_EQ(s.latitude, 35.0);
    EXPECT_EQ(s.longitude, -180.0);
}

// Code outside the settings screens must see each save at once through the process's store.
TEST(SettingsRepositoryTest, LoadSettingsSeesEverySave) {
    R repo(sharedPreferences());
    EXPECT_EQ(runUntilComplete(loadSettings()), SettingsModel{});
    SettingsModel s = everythingSet();
    repo.save(s);  // not awaited: memory is updated at once
    EXPECT_EQ(runUntilComplete(loadSettings()), s);
    s.timezone = "Asia/Tokyo";
    saveAndWait(repo, s);
    EXPECT_EQ(runUntilComplete(loadSettings()).timezone, "Asia/Tokyo");
    EXPECT_EQ(sharedPreferences(), repo.store());
}
