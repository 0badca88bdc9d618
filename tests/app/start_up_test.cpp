// Start-up against fake platform pieces: the launch route, the zone of the run, the first-run
// defaults and the intro flag.
#include <gtest/gtest.h>

#include "app/intro_state.hpp"
#include "app/start_up.hpp"
#include "database/user_pref_store.hpp"
#include "platform/embedder/time_zone_source.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

// A desktop zone source that answers as told and counts the questions.
class FakeTimeZoneSource final : public TimeZoneSource {
public:
    enum class Mode { answer, fail, silent };
    Mode mode = Mode::answer;
    std::string zone = "Europe/Berlin";
    int asked = 0;
    void localTimeZone(PluginCallback<std::string> done) override {
        ++asked;
        if (mode == Mode::answer) done(PluginResult<std::string>::ok(zone));
        else if (mode == Mode::fail) done(PluginResult<std::string>::fail("no zone here"));
        else kept = std::move(done);  // never answers
    }
    PluginCallback<std::string> kept;
};

std::shared_ptr<PreferenceStore> startUpStore(const std::string& name) {
    return std::make_shared<PreferenceStore>(test::freshDir(name) / "prefs.json");
}

void flush(PreferenceStore& store) {
    runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store.flushed()));
}

// Launch routes: a missed flag opens the wrong page; a loose comparison would start the
// quick-add window for routes that merely begin like it.
TEST(StartUpTest, LaunchArgumentsGiveTheFirstRoute) {
    struct Case {
        std::vector<std::string> args;
        std::string route;
        bool quickAdd;
    };
    const std::vector<Case> cases{
        {{}, "/", false},
        {{"--route", "/settings"}, "/settings", false},
        {{"--route=/task/abc/edit"}, "/task/abc/edit", false},
        {{"--quick-add"}, "/widget-add-task", true},
        {{"--route", "/widget-add-task"}, "/widget-add-task", true},
        {{"--route", "/widget-add-task/x"}, "/widget-add-task/x", false},
        {{"--route", "settings"}, "/", false},           // not a path: ignored
        {{"--route"}, "/", false},                       // no value
        {{"--verbose", "/plans"}, "/", false},           // nothing else is read
        {{"--route", "/a", "--route", "/b"}, "/b", false},
    };
    for (const auto& c : cases) {
        LaunchOptions o = parseLaunchArguments(c.args);
        EXPECT_EQ(o.route, c.route) << testing::PrintToString(c.args);
        EXPECT_EQ(isQuickAddLaunch(o), c.quickAdd) << testing::PrintToString(c.args);
    }
}

// A stored zone must be used without asking the desktop.
TEST(StartUpTest, StoredZoneIsUsedAndTheDesktopNotAsked) {
    auto store = startUpStore("zone-stored");
    SettingsRepository repo(store);
    SettingsModel s = repo.load();
    s.timezone = "Asia/Tokyo";
    runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(repo.save(s)));
    auto source = std::make_shared<FakeTimeZoneSource>();
    SettingsModel run = runUntilComplete(settleTimeZone(repo, source));
    EXPECT_EQ(run.timezone, "Asia/Tokyo");
    EXPECT_EQ(source->asked, 0);
}

// The desktop's zone is stored for later starts; without one the run uses Honolulu and stores
// nothing, so the next start asks again.
TEST(StartUpTest, DesktopZoneIsStoredAndAFailureFallsBackForTheRunOnly) {
    struct Case {
        FakeTimeZoneSource::Mode mode;
        bool noSource;
        std::string runZone;
        std::optional<std::string> storedZone;
    };
    const std::vector<Case> cases{
        {FakeTimeZoneSource::Mode::answer, false, "Europe/Berlin", "Europe/Berlin"},
        {FakeTimeZoneSource::Mode::fail, false, "Pacific/Honolulu", std::nullopt},
        {FakeTimeZoneSource::Mode::silent, false, "Pacific/Honolulu", std::nullopt},
        {FakeTimeZoneSource::Mode::answer, true, "Pacific/Honolulu", std::nullopt},
    };
    int i = 0;
    for (const auto& c : cases) {
        test::FakeClockScope clock;  // the silent source's time limit passes without real waiting
        auto store = startUpStore("zone-" + std::to_string(i++));
        SettingsRepository repo(store);
        auto source = std::make_shared<FakeTimeZoneSource>();
        source->mode = c.mode;
        SettingsModel run = runUntilComplete(settleTimeZone(repo, c.noSource ? nullptr : source));
        flush(*store);
        EXPECT_EQ(run.timezone, c.runZone) << i;
        EXPECT_EQ(store->getString(SettingsRepository::timezoneKey), c.storedZone) << i;
        EXPECT_EQ(PreferenceStore(store->path()).getString(SettingsRepository::timezoneKey), c.storedZone) << i;
        if (!c.noSource) {
            EXPECT_EQ(source->asked, 1) << i;
        }
    }
    SettingsRepository::forgetRunOnlyZone();
}

// The fallback zone outlives no run: a later save of any setting (the intro adopting a language)
// leaves the zone unstored, the next start with a desktop zone stores and uses that one, and a
// zone the user picks is stored even when it is the fallback itself.
TEST(StartUpTest, FallbackZoneIsNeverStoredByALaterSave) {
    test::FakeClockScope clock;
    auto store = startUpStore("zone-fallback-kept-out");
    SettingsRepository repo(store);
    auto source = std::make_shared<FakeTimeZoneSource>();
    source->mode = FakeTimeZoneSource::Mode::fail;
    SettingsModel run = runUntilComplete(settleTimeZone(repo, source));
    ASSERT_EQ(run.timezone, "Pacific/Honolulu");
    run.locale = "es";
    runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(repo.save(run)));
    flush(*store);
    EXPECT_EQ(store->getString(SettingsRepository::localeKey), "es");
    EXPECT_FALSE(PreferenceStore(store->path()).get(SettingsRepository::timezoneKey));
    // Later reads of this run see the zone it runs in.
    EXPECT_EQ(SettingsRepository(store).load().timezone, "Pacific/Honolulu");

    source->mode = FakeTimeZoneSource::Mode::answer;
    SettingsModel next = runUntilComplete(settleTimeZone(repo, source));
    flush(*store);
    EXPECT_EQ(next.timezone, "Europe/Berlin");
    EXPECT_EQ(next.locale, "es");
    EXPECT_EQ(PreferenceStore(store->path()).getString(SettingsRepository::timezoneKey), "Europe/Berlin");

    // Chosen by the user during a fallback run: stored.
    auto chosenStore = startUpStore("zone-fallback-chosen");
    SettingsRepository chosen(chosenStore);
    source->mode = FakeTimeZoneSource::Mode::fail;
    SettingsModel picked = runUntilComplete(settleTimeZone(chosen, source));
    SettingsRepository::forgetRunOnlyZone();
    runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(chosen.save(picked)));
    flush(*chosenStore);
    EXPECT_EQ(PreferenceStore(chosenStore->path()).getString(SettingsRepository::timezoneKey), "Pacific/Honolulu");
    SettingsRepository::forgetRunOnlyZone();
}

// The defaults are applied once; a stored light background is kept; a flag stored as false is
// no finished first run.
TEST(StartUpTest, FirstRunDefaultsAreWrittenOnce) {
    auto store = startUpStore("first-run");
    SettingsRepository repo(store);
    // The run's settings carry the defaults before they are stored.
    SettingsModel run = repo.load();
    applyFirstRunDefaults(*store, run);
    EXPECT_EQ(run.backgroundImage, "assets/images/sorvane-day-beach-unsplash.jpg");
    runUntilComplete(ensureFirstRunDefaults(store, repo));
    SettingsModel after = repo.load();
    EXPECT_EQ(after.backgroundImage, "assets/images/sorvane-day-beach-unsplash.jpg");
    EXPECT_EQ(after.backgroundImageDark, "assets/images/teluvio-night-light-unsplash.jpg");
    EXPECT_EQ(store->getBool("is_first_run_done"), true);

    // The user clears the backgrounds; a second start must not bring them back.
    after.backgroundImage.reset();
    after.backgroundImageDark.reset();
    runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(repo.save(after)));
    runUntilComplete(ensureFirstRunDefaults(store, repo));
    EXPECT_FALSE(repo.load().backgroundImage);
    SettingsModel later = repo.load();
    applyFirstRunDefaults(*store, later);
    EXPECT_FALSE(later.backgroundImage);

    // Stored false: applied again, but a chosen light background stays as it is (and so does a
    // dark one, which is only set together with the light default).
    auto other = startUpStore("first-run-false");
    SettingsRepository otherRepo(other);
    SettingsModel chosen = otherRepo.load();
    chosen.backgroundImage = "/home/u/mine.png";
    runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(otherRepo.save(chosen)));
    runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(other->setBool("is_first_run_done", false)));
    runUntilComplete(ensureFirstRunDefaults(other, otherRepo));
    EXPECT_EQ(otherRepo.load().backgroundImage, "/home/u/mine.png");
    EXPECT_FALSE(otherRepo.load().backgroundImageDark);
    EXPECT_EQ(other->getBool("is_first_run_done"), true);
}

// The intro flag: absent or of another kind reads as not done; finishing stores it first and
// then tells the listeners.
TEST(StartUpTest, IntroStateLoadsAndFinishes) {
    struct Case {
        std::optional<PreferenceStore::Value> stored;
        bool done;
    };
    const std::vector<Case> cases{{std::nullopt, false}, {true, true}, {false, false}, {std::string("yes"), false}};
    int i = 0;
    for (const auto& c : cases) {
        auto store = startUpStore("intro-" + std::to_string(i++));
        if (c.stored) runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(store->set("intro_done", *c.stored)));
        IntroState intro;
        EXPECT_FALSE(intro.loaded());
        EXPECT_THROW(runUntilComplete(intro.finishIntro()), StateError);
        int told = 0;
        auto sub = intro.changes().listen([&](const bool&) { ++told; });
        runUntilComplete(loadIntroState(intro, store));
        EXPECT_TRUE(intro.loaded());
        EXPECT_EQ(intro.introDone(), c.done) << i;
        EXPECT_EQ(told, 1);
        bool storedWhenTold = false;
        auto sub2 = intro.changes().listen([&](const bool&) { storedWhenTold = store->getBool("intro_done") == true; });
        runUntilComplete(intro.finishIntro());
        EXPECT_TRUE(intro.introDone());
        EXPECT_TRUE(storedWhenTold);
        EXPECT_EQ(PreferenceStore(store->path()).getBool("intro_done"), true);
    }
}

// One preference-sync store per process, whatever store later calls pass.
TEST(StartUpTest, UserPrefStoreIsMadeOnce) {
    auto store = startUpStore("user-pref");
    UserPrefStore& first = ensureUserPrefStore(store);
    EXPECT_EQ(userPrefStoreInstance(), &first);
    EXPECT_EQ(&ensureUserPrefStore(startUpStore("user-pref-2")), &first);
}

}  // namespace
