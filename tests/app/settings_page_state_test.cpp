// The settings form and page without widgets, on a real preference store: which setters store at
// once and which wait for Save, the page's checks in their order, and the ways out of a dirty
// page with the unsaved-changes dialog's answer scripted.
#include <gtest/gtest.h>

#include "app/app_providers.hpp"
#include "app/settings/settings_page_state.hpp"
#include "model/time_of_day.hpp"
#include "platform/event_loop.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

class SettingsPageStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test::freshDir("settings_page");
        store = std::make_shared<PreferenceStore>(dir / "prefs.json");
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            sharedPreferencesProvider.overrideWithValue(store),
            settingsRepositoryProvider.overrideWithValue(SettingsRepository(store)),
            loggerProvider.overrideWithValue(&Logger::instance()), appModeProvider.overrideWithValue(AppMode::normal)});
        (void)container->read(settingsProvider);
    }
    void TearDown() override { EventLoop::instance().runUntilIdle(); }

    SettingsNotifier& notifier() { return container->notifier(settingsProvider); }
    SettingsModel stored() const { return SettingsRepository(store).load(); }
    // A dialog that answers as scripted and counts how often it was asked.
    SettingsPageState::AskUnsaved answering(std::optional<bool> answer) {
        return [this, answer]() -> Task<std::optional<bool>> {
            ++asked;
            co_return answer;
        };
    }

    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    std::unique_ptr<ProviderContainer> container;
    int asked = 0;
};

// Immediate fields reach the store at once and leave the page clean; a deferred edit made
// before stays unsaved (only the one field goes into the settings).
TEST_F(SettingsPageStateTest, ImmediateFieldsStoreOnlyThemselves) {
    SettingsPageState page(notifier());
    auto& c = page.controller();
    c.setTimelinePosition(TimelinePosition::left);
    c.setThemeColor(0xFF4CAF50);
    c.setThemeMode(ThemeMode::dark);
    c.setLocale("ja");
    c.setTimezone("Asia/Tokyo");
    c.setDayStartTime(timeOfDay(5, 30));
    c.setAutoGenerateTasks(false);
    c.setBackgroundImage(std::string("assets/images/x.jpg"));
    c.setBackgroundImageDark(std::string("/tmp/dark.jpg"));
    EventLoop::instance().runUntilIdle();
    SettingsModel s = stored();
    EXPECT_EQ(s.themeColor, 0xFF4CAF50);
    EXPECT_EQ(s.themeMode, ThemeMode::dark);
    EXPECT_EQ(s.locale, "ja");
    EXPECT_EQ(s.timezone, "Asia/Tokyo");
    EXPECT_EQ(store->getString("settings_day_start_time"), "05:30");
    EXPECT_FALSE(s.autoGenerateTasks);
    EXPECT_EQ(s.backgroundImage, "assets/images/x.jpg");
    EXPECT_EQ(s.backgroundImageDark, "/tmp/dark.jpg");
    EXPECT_EQ(s.timelinePosition, TimelinePosition::none) << "a deferred field was stored with an immediate one";
    EXPECT_TRUE(c.hasUnsavedChanges());
    c.setTimelinePosition(TimelinePosition::none);
    EXPECT_FALSE(c.hasUnsavedChanges()) << "immediate fields must not make the page dirty";
}

// Typing: texts that read change the form, others leave the last valid value; separators keep
// line breaks and an empty one is none.
TEST_F(SettingsPageStateTest, FieldTextsAndTheirErrors) {
    SettingsPageState page(notifier());
    EXPECT_EQ(page.fieldText(SettingsField::logCleanupDays), "366");
    EXPECT_EQ(page.fieldText(SettingsField::latitude), "");
    EXPECT_EQ(page.fieldError(SettingsField::logCleanupDays), std::nullopt);
    page.setFieldText(SettingsField::logCleanupDays, "0");
    EXPECT_EQ(page.controller().current().logCleanupDays, 0);
    for (const char* bad : {"-1", "1.5", "abc", ""}) {
        page.setFieldText(SettingsField::logCleanupDays, bad);
        EXPECT_EQ(page.controller().current().logCleanupDays, 0) << bad;
        EXPECT_EQ(page.fieldError(SettingsField::logCleanupDays), "Must be a non-negative integer") << bad;
    }
    page.setFieldText(SettingsField::separator, "a\nb");
    EXPECT_EQ(page.controller().current().separator, "a\nb");
    page.setFieldText(SettingsField::separator, "");
    EXPECT_EQ(page.controller().current().separator, std::nullopt);
    page.setFieldText(SettingsField::minFreeMinutes, "0");
    EXPECT_EQ(page.controller().current().minFreeTimeMinutes, 30);
    EXPECT_EQ(page.fieldError(SettingsField::minFreeMinutes), "Must be between 1 and 120");
    page.setFieldText(SettingsField::longitude, "abc");
    EXPECT_EQ(page.controller().current().longitude, std::nullopt);
    EXPECT_EQ(page.fieldError(SettingsField::longitude), "Invalid");
    page.setFieldText(SettingsField::latitude, "95");
    EXPECT_EQ(page.controller().current().latitude, 95.0) << "an out-of-range number stays in the form";
    EXPECT_EQ(page.fieldError(SettingsField::latitude), "Invalid");
}

// The location's lines: bounds are valid, and both lines show latitude first.
TEST_F(SettingsPageStateTest, LocationRanges) {
    struct Case {
        std::optional<double> lat, lng;
        std::vector<std::string> errors;
    };
    const std::string latLine = "Latitude must be between -90 and 90";
    const std::string lngLine = "Longitude must be between -180 and 180";
    const std::vector<Case> cases{{-90.0, 180.0, {}},
                                  {90.5, std::nullopt, {latLine}},
                                  {std::nullopt, -180.5, {lngLine}},
                                  {95.0, 200.0, {latLine, lngLine}},
                                  {std::nullopt, std::nullopt, {}}};
    for (const auto& c : cases) {
        SettingsPageState page(notifier());
        SettingsModel v = page.controller().current();
        v.latitude = c.lat;
        v.longitude = c.lng;
        page.controller().setValue(v);
        EXPECT_EQ(page.controller().validateLocation(), c.errors);
    }
}

// Save with latitude 95: the page stays, its error line reads the range, nothing is stored.
// Corrected, Save stores the whole form and clears the line.
TEST_F(SettingsPageStateTest, SaveChecksTheLocation) {
    SettingsPageState page(notifier());
    page.setFieldText(SettingsField::latitude, "95");
    page.setFieldText(SettingsField::longitude, "200");
    EXPECT_FALSE(runUntilComplete(page.onSavePressed()));
    EXPECT_EQ(page.pageError(), "Latitude must be between -90 and 90\nLongitude must be between -180 and 180");
    EXPECT_EQ(stored().latitude, std::nullopt);
    page.setFieldText(SettingsField::latitude, "52.5");
    page.setFieldText(SettingsField::longitude, "13.4");
    page.setFieldText(SettingsField::trashCleanupDays, "7");
    EXPECT_TRUE(runUntilComplete(page.onSavePressed()));
    EXPECT_EQ(page.pageError(), std::nullopt);
    EXPECT_EQ(stored().latitude, 52.5);
    EXPECT_EQ(stored().trashCleanupDays, 7);
}

// The checks run card by card: a bad Task Summary field stops before the location is looked at
// (the page line stays as it was); a bad free-time minimum blocks Save while its field shows.
TEST_F(SettingsPageStateTest, ChecksStopAtTheFirstFailingCard) {
    SettingsPageState page(notifier());
    page.setFieldText(SettingsField::latitude, "95");
    page.setFieldText(SettingsField::exportMinMinutes, "x");
    EXPECT_FALSE(page.validateForms());
    EXPECT_EQ(page.pageError(), std::nullopt);
    page.setFieldText(SettingsField::exportMinMinutes, "4");
    page.setFieldText(SettingsField::latitude, "");
    page.setFieldText(SettingsField::minFreeMinutes, "500");
    EXPECT_FALSE(page.validateForms()) << "an invalid minimum must block Save like any other field";
    page.controller().setShowFreeTimeOnTimeline(false);
    EXPECT_TRUE(page.validateForms()) << "a hidden field does not block";
}

// The ways out of the page by the answer of the dialog.
TEST_F(SettingsPageStateTest, LeaveFlows) {
    using Leave = SettingsPageState::Leave;
    {  // clean: no question
        SettingsPageState page(notifier());
        EXPECT_EQ(runUntilComplete(page.onLeaveRequest(answering(true))), Leave::close);
        EXPECT_EQ(asked, 0);
    }
    {  // dismissed: stays dirty with its edit
        SettingsPageState page(notifier());
        page.setFieldText(SettingsField::trashCleanupDays, "9");
        EXPECT_EQ(runUntilComplete(page.onLeaveRequest(answering(std::nullopt))), Leave::stay);
        EXPECT_TRUE(page.controller().hasUnsavedChanges());
        EXPECT_EQ(stored().trashCleanupDays, 180);
    }
    {  // Discard: closes, nothing stored
        SettingsPageState page(notifier());
        page.setFieldText(SettingsField::trashCleanupDays, "9");
        EXPECT_EQ(runUntilComplete(page.onLeaveRequest(answering(false))), Leave::close);
        EXPECT_EQ(stored().trashCleanupDays, 180);
    }
    {  // Save: stores and closes
        SettingsPageState page(notifier());
        page.setFieldText(SettingsField::trashCleanupDays, "9");
        EXPECT_EQ(runUntilComplete(page.onLeaveRequest(answering(true))), Leave::close);
        EXPECT_EQ(stored().trashCleanupDays, 9);
    }
    {  // Save with an invalid field: stays with its errors, nothing stored, nothing dropped
        SettingsPageState page(notifier());
        page.setFieldText(SettingsField::logCleanupDays, "5");
        page.setFieldText(SettingsField::exportMinMinutes, "abc");
        EXPECT_EQ(runUntilComplete(page.onLeaveRequest(answering(true))), Leave::stay);
        EXPECT_EQ(stored().logCleanupDays, 366);
        EXPECT_EQ(page.fieldError(SettingsField::exportMinMinutes), "Must be a non-negative integer");
        EXPECT_TRUE(page.controller().hasUnsavedChanges());
    }
    EXPECT_EQ(asked, 4);
}

// The colour already chosen leaves listeners unnotified but is saved again.
TEST_F(SettingsPageStateTest, SameColourNotifiesNobody) {
    SettingsPageState page(notifier());
    int heard = 0;
    page.controller().addListener([&] { ++heard; });
    page.controller().setThemeColor(SettingsModel::kDefaultThemeColor);
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(store->getInt("settings_theme_color"), SettingsModel::kDefaultThemeColor);
}

}  // namespace
