// The account's identity and tokens: the user name, e-mail and its verification in the
// preference store; the account token, the two sync tokens and the master key text in the
// secret store, never in the preference file. Sign-in, registration, the user refresh, sign-out,
// deletion and the sync tokens go through the account client; all changes are made to this one
// instance, so every holder sees them at once.
//
// The two token callbacks (accessToken, freshAccessToken) are what the sync and inference clients
// are handed; they stay virtual so those clients can be tested with a fake.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/account_api_client.hpp"
#include "platform/async.hpp"
#include "platform/task.hpp"

namespace ksv {

class PreferenceStore;
class SecretStore;

// True when the token must be refreshed before use: not three parts, a payload that does not
// read as a JSON object, no integer `exp`, or fewer than 61 s left by `now`.
bool isJwtExpiring(const std::string& token, WallTime now);

class TokenRepository {
public:
    static constexpr const char* kUsernameKey = "ksvUsername";
    static constexpr const char* kEmailKey = "ksvEmail";
    static constexpr const char* kEmailVerifiedKey = "ksvEmailVerified";
    static constexpr const char* kAccountTokenKey = "token4Account";
    static constexpr const char* kAccessTokenKey = "accessToken4Sync";
    static constexpr const char* kRefreshTokenKey = "refreshToken4Sync";
    static constexpr const char* kMasterKeyKey = "ksvMasterKey";
    // In the preference store, never the key: the fingerprint (masterKeyFingerprint) of the key
    // this device holds, written once the keyring took the key and removed with it. A keyring
    // that later has no key, or another one, is then noticed instead of syncing in clear.
    static constexpr const char* kMasterKeyHeldKey = "ksvMasterKeyHeld";
    static constexpr Duration kLogoutLimit = std::chrono::seconds(10);

    // Checks a master key text and yields its bytes; throws when it does not read. Given by the
    // owner of the key format; without one every stored text is kept as it is.
    using MasterKeyReader = std::function<std::string(const std::string& text)>;

    TokenRepository(std::shared_ptr<PreferenceStore> preferences, std::shared_ptr<SecretStore> secrets,
                    std::string accountUri, MasterKeyReader readMasterKey = {});
    virtual ~TokenRepository();

    // Once per instance: reads the seven keys, moving any of the four secrets still found in the
    // preference file into the secret store (removed from the file only after the keyring has it).
    Task<void> load();

    Task<void> login(std::string username, std::string password);
    Task<void> registerAccount(std::string username, std::string email, std::string password);
    Task<UserInfoModel> refreshUser();
    Task<void> obtainSyncTokens(std::string username, std::string password);
    Task<std::optional<std::string>> refreshSyncTokens();
    Task<void> clearTokens();
    // Never fails: the service is given 10 s, then the local tokens go.
    Task<void> logout();
    Task<void> deleteAccount(std::string username, std::string password);
    // Waits for the keyring: a key the keyring did not take fails the action.
    Task<void> setMasterKeyText(std::string text);
    Task<void> clearMasterKey();
    Task<void> clearSyncTokens();

    // The token to send now; none when there is none.
    virtual Task<std::optional<std::string>> accessToken();
    // A token that is not about to expire (refreshed once for every caller meanwhile); none
    // without a refresh token.
    virtual Task<std::optional<std::string>> freshAccessToken();

    // Called after every change of who is signed in (a sign-in, a sign-out, a session the service
    // ended, the account deleted), so what the device knew of the account it had is forgotten.
    using AccountChange = std::function<Task<void>()>;
    void onAccountChange(AccountChange change) { accountChange_ = std::move(change); }

    const std::optional<std::string>& username() const { return username_; }
    const std::optional<std::string>& email() const { return email_; }
    const std::optional<bool>& emailVerified() const { return emailVerified_; }
    const std::optional<std::string>& accountToken() const { return accountToken_; }
    const std::optional<std::string>& currentAccessToken() const { return accessToken_; }
    const std::optional<std::string>& refreshToken() const { return refreshToken_; }
    // The master key in its text form; none when no key is set (or the stored one did not read).
    const std::optional<std::string>& masterKeyText() const { return masterKeyText_; }
    // A key may be stored but could not be had at load: its text does not read, or the keyring
    // failed to give it. Sync must not run without it (it would send in clear); setting or
    // deleting a key ends this.
    bool masterKeyUnreadable() const { return masterKeyUnreadable_; }
    // The keyring itself failed at load (locked, or no keyring service): nothing of the four
    // secrets is known, so sync waits; retryKeyring reads them again.
    bool keyringUnavailable() const { return keyringUnavailable_; }
    // Reads the four secrets again after the keyring failed at load; true when it answered now
    // (the tokens and the key are then as a fresh load would have them). False while it still
    // fails; true at once when it had not failed.
    Task<bool> retryKeyring();
    bool isLoggedIn() const { return isLoggedIn_; }
    AccountApiClient* client() const { return client_.get(); }

protected:
    // For fakes of the two token callbacks.
    TokenRepository() = default;

private:
    Task<void> moveLegacySecret(const char* key);
    // The four secrets from the keyring (legacy ones moved first), then the key checked against
    // what this device remembers holding.
    Task<void> readSecrets();
    Task<void> checkHeldKey();
    std::string fingerprintOf(const std::string& text) const;
    Task<void> storeText(const char* key, const std::optional<std::string>& value);
    AccountApiClient& requireClient() const;
    Task<void> accountChanged();

    std::shared_ptr<PreferenceStore> preferences_;
    std::shared_ptr<SecretStore> secrets_;
    std::string accountUri_;
    MasterKeyReader readMasterKey_;
    std::optional<std::string> username_;
    std::optional<std::string> email_;
    std::optional<bool> emailVerified_;
    std::optional<std::string> accountToken_;
    std::optional<std::string> accessToken_;
    std::optional<std::string> refreshToken_;
    std::optional<std::string> masterKeyText_;
    bool masterKeyUnreadable_ = false;
    bool keyringUnavailable_ = false;
    bool isLoggedIn_ = false;
    bool loaded_ = false;
    std::unique_ptr<AccountApiClient> client_;
    AccountChange accountChange_;
    std::optional<SharedFuture<std::optional<std::string>>> refreshInFlight_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ksv
