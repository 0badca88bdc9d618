/*
 * Keeps the store in a function-local static, which C++ initialises once.
 */
#include "app/shared_preferences.hpp"

namespace ksv {

std::shared_ptr<PreferenceStore> sharedPreferences() {
    static const auto store = std::make_shared<PreferenceStore>(PreferenceStore::defaultPath());
    return store;
}

}  // namespace ksv
