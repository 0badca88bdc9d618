// The process's countdown store as the root and the screens reach it: missing before start-up
// made it, reloaded when a downloaded list was applied (not on local changes), and cleared of
// ended countdowns by its start-up job.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/app_providers.hpp"
#include "app/countdown_providers.hpp"
#include "app/start_up.hpp"
#include "app/startup_jobs.hpp"
#include "database/user_pref_store.hpp"
#include "engine/countdown_service.hpp"
#include "platform/errors.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

const Uuid kProviderTask = Uuid::parse("0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4b01");

// Builds one entry of the stored list through the model's own toJson, so the tests don't spell out
// the format. The task and the 25 minutes are fixed; only state and name vary.
std::string storedCountdown(CountdownState state, const std::string& name) {
    TaskCountdown::Options o;
    o.state = state;
    return TaskCountdown(kProviderTask, 25min, name, "", false, o).toJson().dump();
}

// Blocks until the write has finished. The future is a parameter of the coroutine, not a capture,
// so it lives in the coroutine's frame for as long as the wait needs it.
void settleWrite(Future<void> f) {
    runUntilComplete([](Future<void> w) -> Task<void> { co_await w; }(std::move(f)));
}

class CountdownProvidersTest : public ::testing::Test {
protected:
    // The service is one per process and a second init returns the existing one, so without this
    // the next test would get a service still tied to this test's preferences.
    void TearDown() override { CountdownService::shutDown(); }
    std::shared_ptr<PreferenceStore> prefs =
        std::make_shared<PreferenceStore>(test::freshDir("countdown-providers") / "prefs.json");
};

TEST_F(CountdownProvidersTest, MissingServiceIsAStateError) {
    // Makes the missing state certain, whatever ran earlier in the process.
    CountdownService::shutDown();
    const std::string expected = "CountdownService not initialized. Call CountdownService.init() first.";
    try {
        CountdownService::instance();
        ADD_FAILURE() << "no error";
    } catch (const StateError& e) {
        EXPECT_EQ(e.what(), expected);
    }
    ProviderContainer c;
    try {
        c.read(handleExpiredCountdownsProvider);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        // Searches for the message instead of comparing it whole, so an error that wraps the
        // StateError's text passes too.
        EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
    }

    CountdownService& made = CountdownService::init(prefs, nullptr);
    EXPECT_EQ(&CountdownService::init(prefs, nullptr), &made);
    // A second container, so the result doesn't depend on what the first kept from its failed
    // read.
    ProviderContainer after;
    EXPECT_EQ(after.read(handleExpiredCountdownsProvider).service, &made);
}

TEST_F(CountdownProvidersTest, AppliedChangeReloadsTheList) {
    // Must be stored before init, because the loaded name is checked right after it.
    settleWrite(prefs->setStringList(kTaskCountdownsKey, {storedCountdown(CountdownState::paused, "Before")}));
    CountdownService& service = CountdownService::init(prefs, [] { return userPrefStoreInstance(); });
    ASSERT_EQ(service.get(kProviderTask)->name, "Before");

    ProviderContainer c({sharedPreferencesProvider.overrideWithValue(prefs)});
    auto reload = reloadCountdownsOnApplied(c);
    UserPrefStore* sync = userPrefStoreInstance();
    ASSERT_NE(sync, nullptr);
    // Written past the service, which learns of the new name only by reloading.
    settleWrite(prefs->setStringList(kTaskCountdownsKey, {storedCountdown(CountdownState::paused, "Downloaded")}));

    int reloads = 0;
    service.addListener([&] { ++reloads; });
    sync->notify(UserPrefChange::localChanged);
    sync->notify(UserPrefChange::applied);
    ASSERT_TRUE(test::spinUntil([&] { return reloads == 1; }));
    EXPECT_EQ(service.get(kProviderTask)->name, "Downloaded");
}

TEST_F(CountdownProvidersTest, StartupJobDropsEndedCountdowns) {
    settleWrite(prefs->setStringList(kTaskCountdownsKey, {storedCountdown(CountdownState::ended, "Done")}));
    CountdownService::init(prefs, nullptr);
    registerCountdownStartupJob();
    const auto& jobs = StartupJobs::instance().jobs();
    // Looked up by name, since the process-wide list may hold other jobs.
    auto job = std::find_if(jobs.begin(), jobs.end(), [](const StartupJob& j) { return j.name == "removeEndedCountdowns"; });
    ASSERT_NE(job, jobs.end());
    ProviderContainer c;
    runUntilComplete(job->run(c));
    EXPECT_FALSE(CountdownService::instance().get(kProviderTask));
    // The key stays, holding an empty list; a removed key would give nullopt and fail here.
    EXPECT_EQ(prefs->getStringList(kTaskCountdownsKey), std::optional(PreferenceStore::StringList{}));
}

}  // namespace
