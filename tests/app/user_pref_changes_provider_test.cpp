// A change the preference-sync store announces reaches the provider's listeners, through the
// process's one store, whichever of the two was made first.
#include <gtest/gtest.h>

#include "app/app_providers.hpp"
#include "app/start_up.hpp"
#include "app/user_pref_changes_provider.hpp"
#include "database/user_pref_store.hpp"
#include "support/test_env.hpp"

using namespace ksv;

TEST(UserPrefChangesProviderTest, AnnouncedChangesReachTheListeners) {
    const auto dir = test::freshDir("user-pref-changes");
    auto store = std::make_shared<PreferenceStore>(dir / "prefs.json");
    ProviderContainer c({sharedPreferencesProvider.overrideWithValue(store)});
    std::vector<UserPrefChange> seen;
    auto sub = c.listen(userPrefChangesProvider, [&](const auto&, const AsyncValue<UserPrefChange>& v) {
        if (v.hasValue()) seen.push_back(*v.valueOrNull());
    });
    ASSERT_NE(userPrefStoreInstance(), nullptr);
    userPrefStoreInstance()->notify(UserPrefChange::applied);
    userPrefStoreInstance()->notify(UserPrefChange::localChanged);
    ASSERT_TRUE(test::spinUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector{UserPrefChange::applied, UserPrefChange::localChanged}));
}
