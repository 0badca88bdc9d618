// The process's one preference store, over PreferenceStore::defaultPath(). Start-up, the settings
// loader and every other reader in the process share it, so a write is seen by every later read
// at once; a second store over the same file would only see it after a reload.
#pragma once

#include <memory>

#include "platform/preference_store.hpp"

namespace ksv {

// Made (and its file read) on the first call; the same instance afterwards.
std::shared_ptr<PreferenceStore> sharedPreferences();

}  // namespace ksv
