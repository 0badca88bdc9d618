// One device of the sync repository tests: its own database file, preference file and in-memory
// keyring, and a repository over them (without synced preferences).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "database/app_database.hpp"
#include "platform/preference_store.hpp"
#include "platform/secret_store.hpp"
#include "support/test_env.hpp"
#include "sync/sync_repository.hpp"
#include "sync/sync_state_notifier.hpp"

namespace ksv::test {

struct RepositoryDevice {
    explicit RepositoryDevice(const std::string& name)
        : dir(freshDir(name)),
          db(AppDatabase::forPath(dir / "kestrova.db")),
          prefs(std::make_shared<PreferenceStore>(dir / "prefs.json")),
          secrets(std::make_shared<MemorySecretStore>()) {
        repo = std::make_shared<SyncRepository>(*db, prefs, state, [] { return static_cast<UserPrefStore*>(nullptr); });
    }
    std::filesystem::path dir;
    std::unique_ptr<AppDatabase> db;
    std::shared_ptr<PreferenceStore> prefs;
    std::shared_ptr<MemorySecretStore> secrets;
    SyncStateNotifier state;
    std::shared_ptr<SyncRepository> repo;
};

}  // namespace ksv::test
