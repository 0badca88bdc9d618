// The settings record: its defaults, text and JSON forms, equality and hash, and the day start.
#include <gtest/gtest.h>

#include <unordered_set>

#include "model/settings_model.hpp"

using namespace ksv;

namespace {
SettingsModel customised() {
    SettingsModel s;
    s.themeMode = ThemeMode::dark;
    s.themeColor = 0xFF112233;
    s.backgroundImage = "assets/images/a.jpg";
    s.locale = "ja";
    s.timezone = "Asia/Tokyo";
    s.latitude = 35.5;
    s.longitude = -0.25;
    s.separator = "";
    s.colon = "：";
    s.dayStartTime = timeOfDay(5, 30);
    s.autoGenerateTasks = false;
    s.timelinePosition = TimelinePosition::right;
    s.minFreeTimeMinutes = 45;
    return s;
}
}  // namespace

// All 19 fields appear in the record's order with the convention's value texts.
TEST(SettingsModelTest, TextForm) {
    EXPECT_EQ(toString(SettingsModel{}),
              "SettingsModel(themeMode: ThemeMode.system, themeColor: 4280391411, backgroundImage: null, "
              "backgroundImageDark: null, locale: , timezone: null, latitude: null, longitude: null, apiVersion: jsonv1, "
              "exportTaskMinTimeTakenMinutes: 3, logCleanupDays: 366, trashCleanupDays: 180, separator: null, "
              "colon: null, dayStartTime: null, autoGenerateTasks: true, timelinePosition: TimelinePosition.none, "
              "showFreeTimeOnTimeline: true, minFreeTimeMinutes: 30)");
    EXPECT_EQ(toString(customised()),
              "SettingsModel(themeMode: ThemeMode.dark, themeColor: 4279312947, backgroundImage: assets/images/a.jpg, "
              "backgroundImageDark: null, locale: ja, timezone: Asia/Tokyo, latitude: 35.5, longitude: -0.25, "
              "apiVersion: jsonv1, exportTaskMinTimeTakenMinutes: 3, logCleanupDays: 366, trashCleanupDays: 180, "
              "separator: , colon: ：, dayStartTime: 0000-01-01 05:30:00.000Z, autoGenerateTasks: false, "
              "timelinePosition: TimelinePosition.right, showFreeTimeOnTimeline: true, minFreeTimeMinutes: 45)");
}

// Enums by name, counts as integers, the day start as ISO text, absent values as null.
TEST(SettingsModelTest, JsonForm) {
    EXPECT_EQ(toJson(customised()).dump(),
              R"({"themeMode":"dark","themeColor":4279312947,"backgroundImage":"assets/images/a.jpg",)"
              R"("backgroundImageDark":null,"locale":"ja","timezone":"Asia/Tokyo","latitude":35.5,"longitude":-0.25,)"
              R"("apiVersion":"jsonv1","exportTaskMinTimeTakenMinutes":3,"logCleanupDays":366,"trashCleanupDays":180,)"
              R"("separator":"","colon":"：","dayStartTime":"0000-01-01T05:30:00.000Z","autoGenerateTasks":false,)"
              R"("timelinePosition":"right","showFreeTimeOnTimeline":true,"minFreeTimeMinutes":45})");
}

// Every field takes part in equality and the hash; an empty separator differs from none, and a
// latitude of -0.0 equals 0.0 (and hashes alike, as equal values must).
TEST(SettingsModelTest, EqualityAndHash) {
    const SettingsModel base = customised();
    std::vector<SettingsModel> variants(19, base);
    variants[0].themeMode = ThemeMode::light;
    variants[1].themeColor = 1;
    variants[2].backgroundImage.reset();
    variants[3].backgroundImageDark = "x";
    variants[4].locale = "es";
    variants[5].timezone.reset();
    variants[6].latitude = 35.25;
    variants[7].longitude.reset();
    variants[8].apiVersion = "v2";
    variants[9].exportTaskMinTimeTakenMinutes = 4;
    variants[10].logCleanupDays = 0;
    variants[11].trashCleanupDays = 0;
    variants[12].separator.reset();
    variants[13].colon = ":";
    variants[14].dayStartTime = timeOfDay(5, 30, 1);
    variants[15].autoGenerateTasks = true;
    variants[16].timelinePosition = TimelinePosition::left;
    variants[17].showFreeTimeOnTimeline = false;
    variants[18].minFreeTimeMinutes = 46;
    std::unordered_set<std::size_t> hashes{std::hash<SettingsModel>{}(base)};
    for (std::size_t i = 0; i < variants.size(); ++i) {
        EXPECT_NE(variants[i], base) << i;
        hashes.insert(std::hash<SettingsModel>{}(variants[i]));
    }
    EXPECT_EQ(hashes.size(), 20u);

    SettingsModel zero = base, negativeZero = base;
    zero.latitude = 0.0;
    negativeZero.latitude = -0.0;
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(std::hash<SettingsModel>{}(zero), std::hash<SettingsModel>{}(negativeZero));
}

// The day begins strictly after its start: exactly 06:00 is still before it, and a set start
// replaces the default.
TEST(SettingsModelTest, DayStart) {
    SettingsModel s;
    EXPECT_EQ(s.dayStartTimeOrDefault(), timeOfDay(6, 0));
    EXPECT_FALSE(s.isAfterDayStart(DateTime::utc(2026, 3, 1, 5, 59, 59)));
    EXPECT_FALSE(s.isAfterDayStart(DateTime::utc(2026, 3, 1, 6, 0, 0)));
    EXPECT_TRUE(s.isAfterDayStart(DateTime::utc(2026, 3, 1, 6, 0, 0, 0, 1)));
    EXPECT_FALSE(s.isAfterDayStart(CivilDateTime{{2026, 3, 1}, 6, 0, 0, 0}));

    s.dayStartTime = timeOfDay(4, 15);
    EXPECT_EQ(s.dayStartTimeOrDefault(), timeOfDay(4, 15));
    EXPECT_TRUE(s.isAfterDayStart(DateTime::utc(2026, 3, 1, 5, 0)));
    EXPECT_FALSE(s.isAfterDayStart(DateTime::utc(2026, 3, 1, 4, 15)));
}
