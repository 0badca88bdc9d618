#include "app/user_pref_changes_provider.hpp"

#include "app/app_providers.hpp"
#include "app/start_up.hpp"
#include "database/user_pref_store.hpp"

namespace ksv {

// Over the process's one store, so a change applied by sync reaches every listener.
const StreamProvider<UserPrefChange> userPrefChangesProvider("userPrefChangesProvider", [](Ref ref) {
    return ensureUserPrefStore(ref.watch(sharedPreferencesProvider)).changes();
});

}  // namespace ksv
