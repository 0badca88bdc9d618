// Where the program keeps its secrets (the account token, the two sync tokens and the master
// key): the desktop keyring over the Secret Service, scoped to one profile so that two profiles
// never read each other's items. There is no fallback to a file: without a usable keyring every
// call fails with SecretStoreError, whose text tells the user what to do.
//
// Values never reach the log.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/task.hpp"

namespace ksv {

class SecretStoreError : public std::runtime_error {
public:
    // The text the user sees; `detail` (the keyring's own reason) is kept for the log.
    explicit SecretStoreError(std::string detail);
    const std::string& detail() const { return detail_; }
    static constexpr const char* kMessage =
        "The system keyring is not available, so the secret could not be kept. Start or unlock the "
        "desktop keyring and try again.";

private:
    std::string detail_;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // None when nothing is stored under the name.
    virtual Task<std::optional<std::string>> read(std::string name) = 0;
    virtual Task<void> write(std::string name, std::string value) = 0;
    // Removing a name that holds nothing is no error.
    virtual Task<void> remove(std::string name) = 0;
};

// The desktop keyring. `profile` scopes every item (the profile's database path, say).
std::shared_ptr<SecretStore> makeKeyringSecretStore(std::string profile);

// Secrets in memory, for tests; `failing` makes every call fail as a missing keyring does.
class MemorySecretStore final : public SecretStore {
public:
    Task<std::optional<std::string>> read(std::string name) override;
    Task<void> write(std::string name, std::string value) override;
    Task<void> remove(std::string name) override;

    void setFailing(bool failing) { failing_ = failing; }
    const std::map<std::string, std::string>& items() const { return items_; }

private:
    void checkAvailable() const;
    std::map<std::string, std::string> items_;
    bool failing_ = false;
};

}  // namespace ksv
