/*
 * Keeps the account's sign-in state, its tokens and the master key text in memory, backed by the
 * keyring for the secrets and by the preferences for name, email and the key's fingerprint. load()
 * has to finish first, because it reads the secrets and then builds the client that the account
 * calls go through. If the keyring does not answer, retryKeyring repeats that step later. login
 * obtains the account token, obtainSyncTokens the access and refresh pair, and freshAccessToken
 * hands out the access token, renewing it when it is close to expiry. Two flags record why a
 * master key may be absent: the keyring is unavailable, or the key is unreadable, changed or gone.
 */
#include "app/token_repository.hpp"

#include <nlohmann/json.hpp>

#include "app/account_errors.hpp"
#include "platform/base64.hpp"
#include "platform/errors.hpp"
#include "platform/event_loop.hpp"
#include "platform/logger.hpp"
#include "platform/master_key_text.hpp"
#include "platform/preference_store.hpp"
#include "platform/secret_store.hpp"
#include "platform/secure_bytes.hpp"

namespace ksv {

// Answers true for a token it cannot make sense of, so a malformed one leads to a refresh just as
// an old one does.
bool isJwtExpiring(const std::string& token, WallTime now) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = token.find('.', start);
        // Empty pieces are kept: "a..c" gives three parts, while an empty token gives one and
        // fails the count below.
        parts.push_back(token.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (parts.size() != 3) return true;
    std::string payload = parts[1];
    // JWT parts leave out the base64 padding, so it is put back up to a multiple of four: 18
    // characters get "==", 19 get "=". A remainder of 1 cannot come from whole bytes.
    switch (payload.size() % 4) {
        case 1: return true;
        case 2: payload += "=="; break;
        case 3: payload += "="; break;
        default: break;
    }
    try {
        const std::vector<std::uint8_t> bytes = base64::decode(payload, base64::Alphabet::urlSafe);
        const nlohmann::json claims = nlohmann::json::parse(bytes.begin(), bytes.end());
        if (!claims.is_object()) return true;
        auto exp = claims.find("exp");
        if (exp == claims.end() || !exp->is_number_integer()) return true;
        // The token counts as expiring 60 seconds early, so that it does not run out during the
        // request it is fetched for. With exp at 1000, second 939 is still good and second 940 is
        // not.
        const std::int64_t nowSeconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
        return !(nowSeconds < exp->get<std::int64_t>() - 60);
    } catch (const std::exception&) {
        return true;
    }
}

namespace {

// One of the four secrets that could not be read at load: the repository goes on without it.
void logTokenStoreProblem(const char* key, const std::exception& e) {
    const auto* keyring = dynamic_cast<const SecretStoreError*>(&e);
    Logger::instance().warning(std::string("Could not read ") + key + " from the keyring",
                               keyring ? keyring->detail() : e.what());
}

}  // namespace

TokenRepository::TokenRepository(std::shared_ptr<PreferenceStore> preferences, std::shared_ptr<SecretStore> secrets,
                                 std::string accountUri, MasterKeyReader readMasterKey)
    : preferences_(std::move(preferences)), secrets_(std::move(secrets)), accountUri_(std::move(accountUri)),
      readMasterKey_(std::move(readMasterKey)) {}

TokenRepository::~TokenRepository() { *alive_ = false; }

// Throws until load() has built the client, which happens after the secrets are read. The
// reference ends when client_ is replaced, as retryKeyring does.
AccountApiClient& TokenRepository::requireClient() const {
    if (!client_) throw StateError("The token repository is not loaded");
    return *client_;
}

// Moves one secret from the preferences to the keyring, and does nothing once the preference is
// gone. A failed write leaves by exception before the removal, and a run that stops between the
// two steps just repeats the write next time.
Task<void> TokenRepository::moveLegacySecret(const char* key) {
    std::optional<std::string> old;
    try {
        old = preferences_->getString(key);
    } catch (const PreferenceKindError&) {
        old.reset();  // not a secret this program wrote; left alone
    }
    if (!old) co_return;
    // The value stays in the file until the keyring holds it.
    co_await secrets_->write(key, *old);
    co_await preferences_->remove(key);
}

Task<void> TokenRepository::load() {
    if (loaded_) co_return;
    // Set before the first suspension so that a second call does not load again. That second call
    // returns at once, even while the first is still reading.
    loaded_ = true;
    auto readPref = [this](auto getter, const char* key) {
        try {
            return getter(key);
        } catch (const PreferenceKindError&) {
            // A preference of the wrong kind counts as not set: this is an empty value of the
            // getter's own return type.
            return decltype(getter(key)){};
        }
    };
    username_ = readPref([this](const char* k) { return preferences_->getString(k); }, kUsernameKey);
    email_ = readPref([this](const char* k) { return preferences_->getString(k); }, kEmailKey);
    emailVerified_ = readPref([this](const char* k) { return preferences_->getBool(k); }, kEmailVerifiedKey);

    // The secrets come first because the client is constructed with the account token they yield.
    co_await readSecrets();
    client_ = std::make_unique<AccountApiClient>(accountUri_, accountToken_);
    isLoggedIn_ = accountToken_ && !accountToken_->empty();
}

Task<void> TokenRepository::readSecrets() {
    keyringUnavailable_ = false;
    masterKeyUnreadable_ = false;
    // The two arrays run in parallel, so an entry added to one needs its partner at the same index
    // in the other, and the count of 4 in the loop and in the failure test below must follow.
    std::optional<std::string>* targets[] = {&accountToken_, &accessToken_, &refreshToken_, &masterKeyText_};
    const char* keys[] = {kAccountTokenKey, kAccessTokenKey, kRefreshTokenKey, kMasterKeyKey};
    int keyringFailures = 0;
    bool keyFailed = false;
    for (std::size_t i = 0; i < 4; ++i) {
        // Read before the move, since a successful move deletes the preference and the fallback in
        // the handler would have nothing to use.
        std::optional<std::string> legacy;
        try {
            legacy = preferences_->getString(keys[i]);
        } catch (const PreferenceKindError&) {
        }
        try {
            co_await moveLegacySecret(keys[i]);
            *targets[i] = co_await secrets_->read(keys[i]);
        } catch (const std::exception& e) {
            logTokenStoreProblem(keys[i], e);
            // A value the keyring would not take is still used for this run; it stays in the file
            // until a later start can move it.
            *targets[i] = legacy;
            if (dynamic_cast<const SecretStoreError*>(&e)) ++keyringFailures;
            // With a legacy value the key is known despite the failure, so it does not count as
            // unreadable.
            if (targets[i] == &masterKeyText_ && !legacy) keyFailed = true;
        }
    }
    // A keyring that answers nothing is locked or not there: its own state, retried later. One
    // that gives the tokens but not the key item leaves unknown whether a key is stored; either
    // way sync waits rather than risk clear text.
    if (keyringFailures == 4) keyringUnavailable_ = true;
    else if (keyFailed) masterKeyUnreadable_ = true;
    // The reader is called just to see whether it throws. Dropping bad text here also keeps it
    // from checkHeldKey, which reads the text again for its fingerprint.
    if (masterKeyText_ && readMasterKey_) {
        try {
            (void)readMasterKey_(*masterKeyText_);
        } catch (const std::exception& e) {
            // The item stays until the user sets or deletes a key; the text itself is not logged.
            Logger::instance().warning("The stored master key does not read; sync waits for a key", e.what());
            masterKeyText_.reset();
            masterKeyUnreadable_ = true;
        }
    }
    // Without an answer from the keyring, an absent key proves nothing, and the check would report
    // it as gone.
    if (!keyringUnavailable_) co_await checkHeldKey();
}

// With a reader set, the fingerprint covers the bytes the text reads to, so two texts for the same
// bytes match. Without one it covers the text itself.
std::string TokenRepository::fingerprintOf(const std::string& text) const {
    if (!readMasterKey_) return masterKeyFingerprint(text);
    std::string bytes = readMasterKey_(text);
    std::string fingerprint = masterKeyFingerprint(bytes);
    wipeSecret(bytes);
    return fingerprint;
}

// The keyring answered: a key this device remembers holding must be there and be the same one.
// A keyring reset, a new login keyring or another program removing the item would otherwise turn
// the next passes into clear text without a word.
Task<void> TokenRepository::checkHeldKey() {
    std::optional<std::string> held;
    try {
        held = preferences_->getString(kMasterKeyHeldKey);
    } catch (const PreferenceKindError&) {
        held.reset();
    }
    // A key with no remembered fingerprint is recorded, a matching one passes, and a different one
    // is dropped from memory while the keyring item stays. With neither key nor fingerprint there
    // is nothing to check, and no flag is set.
    if (masterKeyText_) {
        const std::string fingerprint = fingerprintOf(*masterKeyText_);
        if (!held) {
            // Held since before the device remembered its key: remembered from now on.
            co_await preferences_->setString(kMasterKeyHeldKey, fingerprint);
        } else if (*held != fingerprint) {
            Logger::instance().warning("The keyring holds another master key than this device did; sync waits for a key");
            masterKeyText_.reset();
            masterKeyUnreadable_ = true;
        }
    } else if (held && !masterKeyUnreadable_) {
        // Reached when no earlier step has marked the key unreadable, so a key that failed to read
        // is not also reported as gone.
        Logger::instance().warning("The master key this device held is gone from the keyring; sync waits for a key");
        masterKeyUnreadable_ = true;
    }
}

// True means the keyring has answered, including when there was nothing to retry. The client is
// rebuilt because the old one was constructed without the account token this read may have found.
Task<bool> TokenRepository::retryKeyring() {
    if (!keyringUnavailable_) co_return true;
    co_await readSecrets();
    if (keyringUnavailable_) co_return false;
    client_ = std::make_unique<AccountApiClient>(accountUri_, accountToken_);
    isLoggedIn_ = accountToken_ && !accountToken_->empty();
    co_return true;
}

Task<void> TokenRepository::login(std::string username, std::string password) {
    AccountApiClient& client = requireClient();
    // Stored before the attempt, so the name is kept even when the credentials are refused.
    username_ = username;
    co_await preferences_->setString(kUsernameKey, username);
    const bool signedIn = co_await client.login(std::move(username), std::move(password));
    if (!signedIn) {
        isLoggedIn_ = false;
        throw AccountFailure("Login failed: invalid credentials");
    }
    // The token goes to the keyring before this object takes it over. If the write fails, the
    // client forgets it too, and client and repository do not disagree about being signed in.
    const std::string token = *client.accountToken();
    try {
        co_await secrets_->write(kAccountTokenKey, token);
    } catch (...) {
        // Not kept anywhere, so not signed in either.
        client.forgetAccountToken();
        throw;
    }
    accountToken_ = token;
    isLoggedIn_ = true;
    co_await accountChanged();
}

// Runs the optional callback after a change of account. Cancellation is caught first and passed
// on, while other standard exceptions are logged and do not undo the sign-in or sign-out.
Task<void> TokenRepository::accountChanged() {
    if (!accountChange_) co_return;
    try {
        co_await accountChange_();
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& e) {
        // The record is read against the signed-in account as well, so nothing goes in clear.
        Logger::instance().warning("Could not forget what this device knew of the account", e.what());
    }
}

// Creates the account without signing in: tokens and isLoggedIn_ stay as they were. Name and email
// are recorded after the service accepts them.
Task<void> TokenRepository::registerAccount(std::string username, std::string email, std::string password) {
    AccountApiClient& client = requireClient();
    const bool registered = co_await client.registerAccount(username, email, std::move(password));
    if (!registered) throw AccountFailure("Register failed");
    username_ = username;
    email_ = email;
    co_await preferences_->setString(kUsernameKey, username);
    co_await preferences_->setString(kEmailKey, email);
}

Task<UserInfoModel> TokenRepository::refreshUser() {
    AccountApiClient& client = requireClient();
    // The exception is carried out of the handlers because C++ does not allow co_await inside a
    // catch block, and clearTokens has to be awaited.
    std::exception_ptr failure;
    bool signedOutByServer = false;
    UserInfoModel user;
    try {
        user = co_await client.getUser();
    } catch (const AccountDetailError&) {
        failure = std::current_exception();
        signedOutByServer = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (signedOutByServer) {
            co_await clearTokens();
        } else {
            // Other failures keep the tokens, so a later call that succeeds turns isLoggedIn_ back
            // on.
            isLoggedIn_ = false;
        }
        std::rethrow_exception(failure);
    }
    emailVerified_ = user.emailVerified;
    co_await preferences_->setBool(kEmailVerifiedKey, user.emailVerified);
    email_ = user.email;
    co_await preferences_->setString(kEmailKey, user.email);
    isLoggedIn_ = true;
    co_return user;
}

// Writes to the keyring before changing memory, so a refused write throws and leaves the pair in
// memory untouched. refreshSyncTokens does it the other way round.
Task<void> TokenRepository::obtainSyncTokens(std::string username, std::string password) {
    SyncTokenPair pair = co_await requireClient().requestSyncTokens(std::move(username), std::move(password));
    co_await secrets_->write(kAccessTokenKey, pair.access);
    co_await secrets_->write(kRefreshTokenKey, pair.refresh);
    accessToken_ = std::move(pair.access);
    refreshToken_ = std::move(pair.refresh);
    isLoggedIn_ = true;
}

Task<std::optional<std::string>> TokenRepository::refreshSyncTokens() {
    if (!refreshToken_) co_return std::nullopt;
    SyncTokenPair pair = co_await requireClient().refreshToken(*refreshToken_);
    // The old refresh token is spent: the new pair is kept even when the keyring refuses it.
    accessToken_ = pair.access;
    // Copied, not moved, because the keyring writes below still need the pair.
    refreshToken_ = pair.refresh;
    try {
        co_await secrets_->write(kAccessTokenKey, pair.access);
        co_await secrets_->write(kRefreshTokenKey, pair.refresh);
    } catch (const std::exception& e) {
        logTokenStoreProblem(kRefreshTokenKey, e);
    }
    co_return accessToken_;
}

Task<std::optional<std::string>> TokenRepository::accessToken() { co_return accessToken_; }

// Returns the held token while it is fresh, joins a refresh already running, or starts one. The
// result is empty when there is no refresh token to renew with.
Task<std::optional<std::string>> TokenRepository::freshAccessToken() {
    if (accessToken_ && !isJwtExpiring(*accessToken_, EventLoop::instance().now())) co_return accessToken_;
    if (refreshInFlight_ && !refreshInFlight_->isCompleted()) {
        // The local copy keeps this caller on the refresh it joined, even if refreshInFlight_ is
        // replaced while it waits.
        auto running = *refreshInFlight_;
        co_return co_await running;
    }
    if (!refreshToken_) co_return std::nullopt;
    auto started = SharedFuture<std::optional<std::string>>::launch(refreshSyncTokens());
    // Recorded before the wait, so callers arriving meanwhile share this refresh and do not send
    // the same refresh token twice.
    refreshInFlight_ = started;
    co_return co_await started;
}

// An empty value removes the item. Keyring errors are logged and swallowed, so one failure does
// not stop a caller that clears several items in a row.
Task<void> TokenRepository::storeText(const char* key, const std::optional<std::string>& value) {
    try {
        if (value) {
            co_await secrets_->write(key, *value);
        } else {
            co_await secrets_->remove(key);
        }
    } catch (const SecretStoreError& e) {
        Logger::instance().warning(std::string("Could not change ") + key + " in the keyring", e.detail());
    }
}

Task<void> TokenRepository::clearTokens() {
    // Memory is cleared before the first suspension, so code running during the keyring calls
    // already sees a signed-out state. Name, email and master key are kept.
    accountToken_.reset();
    accessToken_.reset();
    refreshToken_.reset();
    isLoggedIn_ = false;
    if (client_) client_->forgetAccountToken();
    co_await storeText(kAccountTokenKey, std::nullopt);
    co_await storeText(kAccessTokenKey, std::nullopt);
    co_await storeText(kRefreshTokenKey, std::nullopt);
    if (emailVerified_) {
        emailVerified_.reset();
        co_await preferences_->remove(kEmailVerifiedKey);
    }
    co_await accountChanged();
}

Task<void> TokenRepository::logout() {
    if (client_) {
        try {
            // Signing out at the service is limited in time, and a failure or timeout is logged,
            // so the local tokens are cleared even when the service cannot be reached.
            co_await withTimeout(client_->logout(), kLogoutLimit, "Sign-out timed out");
        } catch (const std::exception& e) {
            Logger::instance().info(std::string("Sign-out at the account service failed: ") + e.what());
        }
    }
    co_await clearTokens();
}

Task<void> TokenRepository::deleteAccount(std::string username, std::string password) {
    // The service goes first: if it refuses, the exception leaves the local state as it was.
    // Unlike clearTokens, the steps below forget the name and email as well.
    co_await requireClient().deleteAccount(std::move(username), std::move(password));
    username_.reset();
    email_.reset();
    emailVerified_.reset();
    accountToken_.reset();
    accessToken_.reset();
    refreshToken_.reset();
    isLoggedIn_ = false;
    co_await preferences_->remove(kUsernameKey);
    co_await preferences_->remove(kEmailKey);
    co_await preferences_->remove(kEmailVerifiedKey);
    co_await storeText(kAccountTokenKey, std::nullopt);
    co_await storeText(kAccessTokenKey, std::nullopt);
    co_await storeText(kRefreshTokenKey, std::nullopt);
    co_await accountChanged();
}

Task<void> TokenRepository::setMasterKeyText(std::string text) {
    // Text that does not read throws here, before the keyring or the key in use has changed.
    if (readMasterKey_) (void)readMasterKey_(text);
    co_await secrets_->write(kMasterKeyKey, text);
    // Taken before the text is moved away on the next line.
    const std::string fingerprint = fingerprintOf(text);
    masterKeyText_ = std::move(text);
    masterKeyUnreadable_ = false;
    keyringUnavailable_ = false;
    co_await preferences_->setString(kMasterKeyHeldKey, fingerprint);
}

Task<void> TokenRepository::clearMasterKey() {
    masterKeyText_.reset();
    // Called directly and not through storeText, so a failed removal reaches the caller and the
    // fingerprint stays.
    co_await secrets_->remove(kMasterKeyKey);
    masterKeyUnreadable_ = false;
    // Without this, checkHeldKey would find a fingerprint but no key at the next start and report
    // the deleted key as lost.
    co_await preferences_->remove(kMasterKeyHeldKey);
}

// Drops the sync pair while the account token and isLoggedIn_ stay, so the user remains signed in
// to the account.
Task<void> TokenRepository::clearSyncTokens() {
    accessToken_.reset();
    refreshToken_.reset();
    co_await storeText(kAccessTokenKey, std::nullopt);
    co_await storeText(kRefreshTokenKey, std::nullopt);
}

}  // namespace ksv
