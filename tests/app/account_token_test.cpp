// The account client and the token repository against the test account service: what each
// operation keeps in memory, in the preference file and in the secret store, the shared token
// requests and their back-off, and the errors the screens turn into messages.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/account_errors.hpp"
#include "app/token_repository.hpp"
#include "platform/base64.hpp"
#include "platform/errors.hpp"
#include "platform/http_error.hpp"
#include "platform/preference_store.hpp"
#include "platform/secret_store.hpp"
#include "support/test_account_server.hpp"
#include "support/test_env.hpp"
#include "support/test_http_server.hpp"
#include "sync/sync_test_fixture.hpp"

using namespace ksv;
using namespace ksv::test;
using namespace std::chrono_literals;

namespace {

// The names of the secrets in the keyring. The same names serve as preference keys, where older
// values may sit, so the tests loop over them to show that the file holds none.
const char* const kSecretKeys[] = {"token4Account", "accessToken4Sync", "refreshToken4Sync", "ksvMasterKey"};

// One account service, one preference store and one in-memory keyring per test. Building another
// repository over the same stores plays the part of a program restart.
class AccountTokenTest : public ::testing::Test {
protected:
    AccountTokenTest() : preferences(std::make_shared<PreferenceStore>(freshDir("prefs") / "prefs.json")) {
        accounts.addUser("ada", "lovelace-1815", "ada@example.org");
    }

    // Returns a repository that has already read both stores. An empty url means the test account
    // service; tests of bad answers or a dead network pass their own.
    std::shared_ptr<TokenRepository> loaded(std::string url = "") {
        auto repo = std::make_shared<TokenRepository>(preferences, secrets, url.empty() ? accounts.url("/") : url);
        awaitOnLoop(repo->load());
        return repo;
    }
    // Compares the whole path, so a count for /api/token/ does not include requests to
    // /api/token/refresh/.
    std::size_t requestsTo(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& r : accounts.requests()) n += r.path == path;
        return n;
    }
    // Asks the store in memory only; what reached the disk needs a flush and a second store, as
    // the first test does.
    void expectNoSecretInPreferences() const {
        for (const char* key : kSecretKeys) EXPECT_FALSE(preferences->containsKey(key)) << key;
    }

    TestAccountServer accounts;
    std::shared_ptr<PreferenceStore> preferences;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
};

TEST_F(AccountTokenTest, RegisterSignInRefreshAndTokensThenANewRepositoryReloadsThem) {
    auto repo = loaded();
    awaitOnLoop(repo->registerAccount("grace", "grace@example.org", "hopper-1906"));
    EXPECT_FALSE(repo->isLoggedIn());  // registration does not sign in
    EXPECT_EQ(secrets->items().count("token4Account"), 0u);
    // The name is kept from registration on, although there is no token yet.
    EXPECT_EQ(preferences->getString("ksvUsername"), std::optional<std::string>("grace"));

    awaitOnLoop(repo->login("grace", "hopper-1906"));
    EXPECT_TRUE(repo->isLoggedIn());
    ASSERT_TRUE(repo->accountToken());
    EXPECT_EQ(secrets->items().at("token4Account"), *repo->accountToken());

    const UserInfoModel user = awaitOnLoop(repo->refreshUser());
    EXPECT_EQ(user.username, "grace");
    EXPECT_EQ(preferences->getString("ksvEmail"), std::optional<std::string>("grace@example.org"));
    EXPECT_EQ(preferences->getBool("ksvEmailVerified"), std::optional<bool>(user.emailVerified));

    awaitOnLoop(repo->obtainSyncTokens("grace", "hopper-1906"));
    ASSERT_TRUE(repo->currentAccessToken());
    // The service maps the token back to its user, which proves more than that some text was
    // stored.
    EXPECT_EQ(accounts.userOfBearer("Bearer " + *repo->currentAccessToken()), std::optional<std::string>("grace"));
    EXPECT_EQ(secrets->items().at("refreshToken4Sync"), *repo->refreshToken());
    awaitOnLoop(repo->setMasterKeyText("KSVA-TEXT"));

    // Nothing is shared with the first repository but the stores, so each equal field below must
    // have been written to one of them and read back.
    auto again = loaded();
    EXPECT_TRUE(again->isLoggedIn());
    EXPECT_EQ(again->username(), repo->username());
    EXPECT_EQ(again->email(), repo->email());
    EXPECT_EQ(again->accountToken(), repo->accountToken());
    EXPECT_EQ(again->currentAccessToken(), repo->currentAccessToken());
    EXPECT_EQ(again->refreshToken(), repo->refreshToken());
    EXPECT_EQ(again->masterKeyText(), std::optional<std::string>("KSVA-TEXT"));
    expectNoSecretInPreferences();
    // Without the flush, the second store could read a file that lacks the latest changes and the
    // check would prove little.
    preferences->flushNow();
    PreferenceStore onDisk(preferences->path());
    for (const char* key : kSecretKeys) EXPECT_FALSE(onDisk.containsKey(key)) << key;

    // Sign-out keeps who it was and the key; deletion keeps only the key.
    awaitOnLoop(again->logout());
    EXPECT_FALSE(again->isLoggedIn());
    // Four items were stored: the account token, the two sync tokens and the master key. Sign-out
    // takes three.
    EXPECT_EQ(secrets->items().size(), 1u);
    EXPECT_EQ(again->username(), std::optional<std::string>("grace"));
    EXPECT_FALSE(preferences->containsKey("ksvEmailVerified"));
}

// The move has to copy first and delete afterwards. If the file were cleared while the keyring
// refuses the write, the user's only copy would be lost.
TEST_F(AccountTokenTest, OldSecretsInThePreferenceFileMoveOnlyOnceTheKeyringHasThem) {
    // The store and the key are parameters of the coroutine, not captures, so they are copied into
    // its frame. Each value carries its own key name, which lets a mixed-up move show.
    for (const char* key : kSecretKeys) awaitOnLoop([](auto p, std::string k) -> Task<void> { co_await p->setString(k, "old " + k); }(preferences, key));
    secrets->setFailing(true);
    auto stuck = loaded();
    EXPECT_EQ(stuck->accountToken(), std::optional<std::string>("old token4Account"));  // used for this run
    for (const char* key : kSecretKeys) EXPECT_TRUE(preferences->containsKey(key)) << key;

    // The next load tries the move again, this time with a keyring that accepts it.
    secrets->setFailing(false);
    auto moved = loaded();
    EXPECT_TRUE(moved->isLoggedIn());
    EXPECT_EQ(moved->refreshToken(), std::optional<std::string>("old refreshToken4Sync"));
    for (const char* key : kSecretKeys) EXPECT_EQ(secrets->items().at(key), std::string("old ") + key);
    expectNoSecretInPreferences();
}

// A secret the keyring refuses must be reported, not kept in the preference file as a fallback.
TEST_F(AccountTokenTest, WithoutAKeyringSignInTokensAndTheKeyFailAndNothingReachesTheFile) {
    secrets->setFailing(true);
    auto repo = loaded();
    // Functions that make the task, not tasks: each action starts inside its own try block, after
    // the one before has failed.
    const std::function<Task<void>()> actions[] = {
        [&] { return repo->login("ada", "lovelace-1815"); },
        [&] { return repo->obtainSyncTokens("ada", "lovelace-1815"); },
        [&] { return repo->setMasterKeyText("KSVA-TEXT"); },
    };
    for (const auto& action : actions) {
        try {
            awaitOnLoop(action());
            ADD_FAILURE() << "an action succeeded without a keyring";
        } catch (const SecretStoreError& e) {
            EXPECT_STREQ(e.what(), SecretStoreError::kMessage);
        }
    }
    // The requests carry valid credentials, so only the keyring stands in the way. Memory must
    // stay empty as well, or the repository would show a sign-in that the next start does not
    // find.
    EXPECT_FALSE(repo->isLoggedIn());
    EXPECT_FALSE(repo->accountToken());
    EXPECT_FALSE(repo->currentAccessToken());
    EXPECT_FALSE(repo->masterKeyText());
    expectNoSecretInPreferences();
}

TEST_F(AccountTokenTest, FieldErrorsGiveOneLinePerField) {
    auto repo = loaded();
    try {
        awaitOnLoop(repo->registerAccount("", "not-an-address", "hopper-1906"));
        ADD_FAILURE() << "registration succeeded";
    } catch (const AccountFieldErrors& e) {
        // The lines are ordered by field name, not by the order of the arguments: email comes
        // before username. The valid password adds no line.
        EXPECT_EQ(std::string(e.what()), "email: Enter a valid email address.\nusername: This field is required.");
    }
    // Several messages for one field are joined with "; ". A value that is no list still gives a
    // line, a number included, and code comes before detail although the body has them the other
    // way round.
    const struct {
        const char* body;
        const char* text;
    } cases[] = {
        {R"({"password": ["Too short.", "Too common."]})", "password: Too short.; Too common."},
        {R"({"detail": "Nope", "code": 7})", "code: 7\ndetail: Nope"},
    };
    // The expected text is a std::string, so the comparison is by content and not by pointer.
    for (const auto& c : cases) EXPECT_EQ(AccountFieldErrors::fromJson(nlohmann::json::parse(c.body)).what(), std::string(c.text));

    // Wrong credentials are a field error too; the user name was stored before the request.
    EXPECT_THROW(awaitOnLoop(repo->login("ada", "wrong")), AccountFieldErrors);
    EXPECT_FALSE(repo->isLoggedIn());
    EXPECT_EQ(preferences->getString("ksvUsername"), std::optional<std::string>("ada"));
}

// An answer that is no JSON (a proxy's page, bytes that are no UTF-8) must fail in the program's
// own words, never with the parser's text or the server's bytes.
TEST_F(AccountTokenTest, AnAnswerThatIsNoJsonFailsInTheProgramsWords) {
    HttpTestServer page;
    page.on("/api/auth/login/", [](const RecordedRequest&, ServerReply& r) {
        r.body("<html>\xff\xfe broken</html>", "text/html");
    });
    auto repo = loaded(page.url("/"));
    try {
        awaitOnLoop(repo->login("ada", "lovelace-1815"));
        ADD_FAILURE() << "sign-in succeeded";
    } catch (const AccountFailure& e) {
        EXPECT_STREQ(e.what(), "The account service sent an answer that could not be read");
    }
    EXPECT_FALSE(repo->isLoggedIn());
}

// Three failures of the same call. An inactive account and an unknown key are answers from the
// service and empty the keyring; a connection that fails says nothing about the key, so the stored
// item stays.
TEST_F(AccountTokenTest, TheServerSigningTheUserOutRemovesTheTokensANetworkFailureDoesNot) {
    auto repo = loaded();
    awaitOnLoop(repo->login("ada", "lovelace-1815"));
    awaitOnLoop(repo->obtainSyncTokens("ada", "lovelace-1815"));
    accounts.setUserInactive("ada", true);
    EXPECT_THROW(awaitOnLoop(repo->refreshUser()), AccountInactiveError);
    EXPECT_FALSE(repo->isLoggedIn());
    // The sync tokens go together with the account token, not just the one the service refused.
    EXPECT_TRUE(secrets->items().empty());

    // An account key the service does not know: a detail without "inactive".
    awaitOnLoop(secrets->write("token4Account", "unknown-key"));
    // The key was written behind the first repository's back, so a new one is needed to load it.
    auto stale = loaded();
    try {
        awaitOnLoop(stale->refreshUser());
        ADD_FAILURE() << "refresh succeeded";
    } catch (const AccountInactiveError&) {
        ADD_FAILURE() << "an unknown key is not an inactive account";
    } catch (const AccountDetailError& e) {
        EXPECT_STREQ(e.what(), "Invalid token.");
    }
    EXPECT_TRUE(secrets->items().empty());

    awaitOnLoop(secrets->write("token4Account", "some-key"));
    auto offline = loaded("http://127.0.0.1:" + std::to_string(unusedPort()) + "/");
    EXPECT_TRUE(offline->isLoggedIn());
    EXPECT_THROW(awaitOnLoop(offline->refreshUser()), HttpError);
    // Signed out for this run only: the item is still in the keyring, and loading it is enough to
    // count as signed in, as the check before the request showed.
    EXPECT_FALSE(offline->isLoggedIn());
    EXPECT_EQ(secrets->items().at("token4Account"), "some-key");
}

// Refreshing without a token is refused with a local error. Signing out without one sends no
// request, yet still removes the sync token left in the keyring.
TEST_F(AccountTokenTest, RequestsWithoutAnAccountToken) {
    auto repo = loaded();
    try {
        awaitOnLoop(repo->refreshUser());
        ADD_FAILURE() << "refresh succeeded";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "Not authenticated. Call login() or register() first.");
    }
    awaitOnLoop(secrets->write("accessToken4Sync", "a"));
    auto withSync = loaded();
    awaitOnLoop(withSync->logout());
    EXPECT_EQ(requestsTo("/api/auth/logout/"), 0u);
    EXPECT_TRUE(secrets->items().empty());
}

// Catches a deletion that fails yet leaves the account client without its key, so the user
// would have to sign in again before retrying (or sign-out would reach the service without it).
TEST_F(AccountTokenTest, AFailedDeletionKeepsTheSignInOnlyASuccessfulOneSignsOut) {
    const char* const deletePath = "/api/auth/delete-account/";
    auto repo = loaded();
    // Leaves three items in the keyring: the account token and both sync tokens.
    const auto signInFully = [&](const std::string& user, const std::string& password) {
        awaitOnLoop(repo->login(user, password));
        awaitOnLoop(repo->obtainSyncTokens(user, password));
    };
    // Compares the keyring as a whole map, so one lost, added or changed item fails. A failed
    // ASSERT leaves only this lambda; the calling test goes on.
    const auto expectSignedInAs = [&](const std::string& user, const std::map<std::string, std::string>& keyring,
                                      const std::string& after) {
        EXPECT_TRUE(repo->isLoggedIn()) << after;
        ASSERT_TRUE(repo->accountToken()) << after;
        // The client holds its own copy of the account token. The two must agree, or the
        // repository would look signed in while requests go out without the key.
        EXPECT_EQ(repo->client()->accountToken(), repo->accountToken()) << after;
        EXPECT_EQ(secrets->items(), keyring) << after;
        EXPECT_EQ(preferences->getString("ksvUsername"), std::optional<std::string>(user)) << after;
        // The key still works at the service.
        EXPECT_EQ(awaitOnLoop(repo->refreshUser()).username, user) << after;
    };

    signInFully("ada", "lovelace-1815");
    awaitOnLoop(repo->setMasterKeyText("KSVA-TEXT"));
    // A copy of the map, not a reference, so later changes to the keyring cannot alter what is
    // compared.
    const auto adaKeyring = secrets->items();
    try {
        awaitOnLoop(repo->deleteAccount("ada", "wrong"));
        ADD_FAILURE() << "deleted with a wrong password";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.status(), std::optional<int>(400));
    }
    expectSignedInAs("ada", adaKeyring, "a wrong password");
    // The retry goes straight to the service and signs out; only the master key stays.
    awaitOnLoop(repo->deleteAccount("ada", "lovelace-1815"));
    EXPECT_FALSE(repo->isLoggedIn());
    EXPECT_FALSE(repo->accountToken());
    // Success has to clear the client's copy too, not just the repository's.
    EXPECT_FALSE(repo->client()->accountToken());
    EXPECT_FALSE(repo->username());
    EXPECT_FALSE(preferences->containsKey("ksvUsername"));
    EXPECT_EQ(secrets->items(), (std::map<std::string, std::string>{{"ksvMasterKey", "KSVA-TEXT"}}));

    accounts.addUser("grace", "hopper-1906", "grace@example.org");
    signInFully("grace", "hopper-1906");
    // Holds four items: the three from this sign-in and the master key that outlived the first
    // account.
    const auto graceKeyring = secrets->items();
    // A server error, twice: the second attempt still goes out with the key.
    accounts.http().on(deletePath, [](const RecordedRequest&, ServerReply& reply) { reply.json({{"detail", "Server Error"}}, 500); });
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Counted afresh for each attempt. If the first failure had dropped the key, the second
        // attempt would be refused locally and this number would not rise.
        const std::size_t sent = requestsTo(deletePath);
        try {
            awaitOnLoop(repo->deleteAccount("grace", "hopper-1906"));
            ADD_FAILURE() << "deletion succeeded through a server error";
        } catch (const HttpError& e) {
            EXPECT_EQ(e.status(), std::optional<int>(500));
        }
        EXPECT_EQ(requestsTo(deletePath), sent + 1);  // reached the service, not refused locally
        expectSignedInAs("grace", graceKeyring, "a server error");
    }

    // No network, twice, over the same stores.
    auto offline = loaded("http://127.0.0.1:" + std::to_string(unusedPort()) + "/");
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            awaitOnLoop(offline->deleteAccount("grace", "hopper-1906"));
            ADD_FAILURE() << "deletion succeeded without a network";
        } catch (const HttpError& e) {
            // Tells a connection that never worked from an error status sent by the service, as
            // both arrive as HttpError.
            EXPECT_TRUE(e.isNetworkFailure()) << e.what();
        }
        EXPECT_TRUE(offline->isLoggedIn());
        // The next check is needed beside this one, because two empty tokens would be equal as
        // well.
        EXPECT_EQ(offline->client()->accountToken(), offline->accountToken());
        EXPECT_TRUE(offline->client()->accountToken().has_value());
        EXPECT_EQ(secrets->items(), graceKeyring);
    }
}

// Two callers that each refreshed would send two requests for one expiring token; the second has
// to join the request already under way.
TEST_F(AccountTokenTest, CallersOfFreshAccessTokenNearExpiryShareOneRefresh) {
    accounts.setAccessLifetime(30s);  // inside the minute before expiry from the start
    auto repo = loaded();
    awaitOnLoop(repo->obtainSyncTokens("ada", "lovelace-1815"));
    const std::string first = *repo->currentAccessToken();
    std::optional<std::string> a, b;
    // Both calls are started before the loop is run to completion, so they overlap. The Job
    // handles stay in scope until both results are in.
    Job ja = start(repo->freshAccessToken(), [&](Result<std::optional<std::string>> r) { a = r.take(); });
    Job jb = start(repo->freshAccessToken(), [&](Result<std::optional<std::string>> r) { b = r.take(); });
    // Waits for two actual tokens: a result of nullopt leaves its variable empty, and the wait
    // would run into its limit.
    ASSERT_TRUE(runLoopUntil([&] { return a && b; }, 10s));
    EXPECT_EQ(requestsTo("/api/token/refresh/"), 1u);
    EXPECT_EQ(*a, *b);
    EXPECT_NE(*a, first);
    EXPECT_EQ(secrets->items().at("accessToken4Sync"), *a);

    // The new lifetime counts for tokens issued from now on. The first call still holds a 30 s
    // token and refreshes it, the second finds 15 minutes left and sends nothing: 1 + 1 + 0 = 2
    // requests.
    accounts.setAccessLifetime(15min);
    awaitOnLoop(repo->freshAccessToken());
    awaitOnLoop(repo->freshAccessToken());
    EXPECT_EQ(requestsTo("/api/token/refresh/"), 2u);  // the long-lived one is used as it is
}

// Each failure in a row lengthens the wait before the next request, and a success clears it. The
// fake clock makes those waits pass without real time.
TEST_F(AccountTokenTest, FailedTokenRequestsBackOff) {
    FakeClockScope fakeTime;
    auto repo = loaded();
    AccountApiClient& client = *repo->client();
    // The waits before the first, second and third attempt. The third failure doubles 2 s to the 4
    // s checked after the loop.
    const Duration waits[] = {0s, 1s, 2s};
    for (Duration wait : waits) {
        std::optional<Result<SyncTokenPair>> outcome;
        Job job = start(client.requestSyncTokens("ada", "wrong"), [&](Result<SyncTokenPair> r) { outcome = std::move(r); });
        // Advanced only after the request has started, so that its wait is counted from the
        // earlier time; moved first, the clock would leave the request waiting.
        if (wait > 0s) fakeTime.clock().advance(wait);
        ASSERT_TRUE(runLoopUntil([&] { return outcome.has_value(); }, 10s));
        EXPECT_THROW(outcome->take(), HttpError);
    }
    EXPECT_EQ(client.refreshBackoff(), Duration(4s));
    const std::size_t before = requestsTo("/api/token/");
    std::optional<Result<SyncTokenPair>> outcome;
    Job job = start(client.requestSyncTokens("ada", "lovelace-1815"), [&](Result<SyncTokenPair> r) { outcome = std::move(r); });
    // One millisecond short of the 4 s wait, where nothing may be sent yet.
    fakeTime.clock().advance(3999ms);
    // The condition is never true, so the loop runs for the full 100 ms and gives a request sent
    // too early the chance to show in the count.
    runLoopUntil([] { return false; }, 100ms);
    EXPECT_EQ(requestsTo("/api/token/"), before);
    // 3999 ms + 1 ms = 4 s, so the held request now goes out.
    fakeTime.clock().advance(1ms);
    ASSERT_TRUE(runLoopUntil([&] { return outcome.has_value(); }, 10s));
    EXPECT_FALSE(outcome->take().access.empty());
    EXPECT_EQ(client.refreshBackoff(), Duration(0s));

    // The wait doubles from 1 s up to 32 s. The next step would be 64 s but is capped at 60 s and
    // stays there.
    const int expected[] = {0, 1, 2, 4, 8, 16, 32, 60, 60};
    // A separate client starts again at no wait. It fails through refreshToken, which shows that
    // refreshes back off by the same steps as requests with a password.
    AccountApiClient counting(accounts.url("/"), std::nullopt);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(counting.refreshBackoff(), Duration(std::chrono::seconds(expected[i]))) << i;
        std::optional<Result<SyncTokenPair>> failed;
        Job j = start(counting.refreshToken("not-a-token"), [&](Result<SyncTokenPair> r) { failed = std::move(r); });
        fakeTime.clock().advance(counting.refreshBackoff());
        ASSERT_TRUE(runLoopUntil([&] { return failed.has_value(); }, 10s));
    }
}

// An unreadable key text is kept, not deleted: it is the only copy here, and the repository
// reports it as unreadable instead of absent.
TEST_F(AccountTokenTest, AStoredKeyTextThatDoesNotReadLeavesTheItem) {
    awaitOnLoop(secrets->write("ksvMasterKey", "not a key"));
    // The last argument turns the key text into bytes and throws FormatError when it cannot. Here
    // it accepts one text and gives 32 bytes for it.
    auto repo = std::make_shared<TokenRepository>(preferences, secrets, accounts.url("/"), [](const std::string& text) -> std::string {
        if (text != "KSVA-GOOD") throw FormatError("Invalid key");
        return std::string(32, 'k');
    });
    awaitOnLoop(repo->load());
    EXPECT_FALSE(repo->masterKeyText());
    EXPECT_TRUE(repo->masterKeyUnreadable());  // sync must wait, not go on in clear
    EXPECT_EQ(secrets->items().at("ksvMasterKey"), "not a key");
    // A text that is refused changes nothing: the repository still reports an unreadable key. Only
    // a good key or a deliberate removal ends that state.
    EXPECT_THROW(awaitOnLoop(repo->setMasterKeyText("bad")), FormatError);
    EXPECT_TRUE(repo->masterKeyUnreadable());
    awaitOnLoop(repo->setMasterKeyText("KSVA-GOOD"));
    EXPECT_FALSE(repo->masterKeyUnreadable());
    EXPECT_EQ(secrets->items().at("ksvMasterKey"), "KSVA-GOOD");
    awaitOnLoop(repo->clearMasterKey());
    EXPECT_EQ(secrets->items().count("ksvMasterKey"), 0u);
    EXPECT_FALSE(repo->masterKeyUnreadable());
}

// Catches a keyring that failed to give the key read as "no key" (sync would then send in
// clear), a profile without any key taken for one whose key could not be read, and a keyring
// that answers again not read again.
TEST_F(AccountTokenTest, AKeyringThatDoesNotAnswerIsUnavailableUntilItDoes) {
    // An empty keyring that answers is the ordinary case of a profile without a key, so neither
    // flag may be set.
    EXPECT_FALSE(loaded()->masterKeyUnreadable());
    EXPECT_FALSE(loaded()->keyringUnavailable());
    awaitOnLoop(secrets->write("ksvMasterKey", "KSVA-TEXT"));
    awaitOnLoop(secrets->write("token4Account", "account-key"));
    secrets->setFailing(true);
    auto failed = loaded();
    EXPECT_FALSE(failed->masterKeyText());
    EXPECT_TRUE(failed->keyringUnavailable());
    // The account token sits in the same keyring, so the sign-in is missing for as long as the key
    // is.
    EXPECT_FALSE(failed->isLoggedIn());
    // A retry that fails again returns false instead of throwing, and leaves the state as it was.
    EXPECT_FALSE(awaitOnLoop(failed->retryKeyring()));
    EXPECT_TRUE(failed->keyringUnavailable());
    secrets->setFailing(false);
    // One successful retry brings back both the key and the sign-in, without a new repository.
    EXPECT_TRUE(awaitOnLoop(failed->retryKeyring()));
    EXPECT_FALSE(failed->keyringUnavailable());
    EXPECT_EQ(failed->masterKeyText(), std::optional<std::string>("KSVA-TEXT"));
    EXPECT_TRUE(failed->isLoggedIn());
}

// Catches a key that vanished from the keyring (a reset, a new login keyring, another program)
// or was replaced by another one loading as "no key" or as the device's key: sync would then
// send in clear, or seal with a key the other devices do not hold. The device remembers only a
// fingerprint, never the key.
TEST_F(AccountTokenTest, AKeyThisDeviceHeldMustStillBeThere) {
    // Accepts any text that starts with KSVA-, so KSVA-TWO reads well by itself and can be refused
    // only because it differs from the key held before.
    auto bytesOf = [](const std::string& text) -> std::string {
        if (!text.starts_with("KSVA-")) throw FormatError("Invalid key");
        return text + "-bytes";
    };
    // Each call builds a new repository over the same stores, as a program start would.
    auto load = [&] {
        auto repo = std::make_shared<TokenRepository>(preferences, secrets, accounts.url("/"), bytesOf);
        awaitOnLoop(repo->load());
        return repo;
    };
    awaitOnLoop(load()->setMasterKeyText("KSVA-ONE"));
    const std::optional<std::string> held = preferences->getString(TokenRepository::kMasterKeyHeldKey);
    ASSERT_TRUE(held.has_value());
    // The stored fingerprint must not contain the key's text, as it lies in the plain preference
    // file.
    EXPECT_EQ(held->find("KSVA-ONE"), std::string::npos);
    EXPECT_FALSE(load()->masterKeyUnreadable());

    struct Case {
        const char* name;
        std::optional<std::string> item;
    };
    // The first case empties the item, the second puts a readable but different key in its place.
    // Both must be reported as unreadable, not as no key or as a new one.
    for (const Case& c : {Case{"gone", std::nullopt}, Case{"another key", std::string("KSVA-TWO")}}) {
        SCOPED_TRACE(c.name);
        if (c.item) awaitOnLoop(secrets->write("ksvMasterKey", *c.item));
        else awaitOnLoop(secrets->remove("ksvMasterKey"));
        auto repo = load();
        EXPECT_TRUE(repo->masterKeyUnreadable());
        EXPECT_FALSE(repo->masterKeyText());
        // The fingerprint has to survive the bad load. If it were dropped or replaced, the next
        // start would have nothing to compare with and would accept the changed keyring.
        EXPECT_EQ(preferences->getString(TokenRepository::kMasterKeyHeldKey), held);
    }
    // Adding the key again, or deleting it, ends the wait.
    auto repo = load();
    // The keyring still holds KSVA-TWO from the last case; setting the original key overwrites it
    // and matches the fingerprint again.
    awaitOnLoop(repo->setMasterKeyText("KSVA-ONE"));
    EXPECT_FALSE(load()->masterKeyUnreadable());
    awaitOnLoop(repo->clearMasterKey());
    // Deleting the key on purpose forgets the fingerprint too, so the empty keyring at the next
    // load means "no key" and not "key lost".
    EXPECT_FALSE(preferences->getString(TokenRepository::kMasterKeyHeldKey).has_value());
    auto cleared = load();
    EXPECT_FALSE(cleared->masterKeyUnreadable());
    EXPECT_FALSE(cleared->masterKeyText());
    // A key stored before the device remembered keys is remembered at the next load.
    awaitOnLoop(secrets->write("ksvMasterKey", "KSVA-OLD"));
    EXPECT_FALSE(load()->masterKeyUnreadable());
    EXPECT_TRUE(preferences->getString(TokenRepository::kMasterKeyHeldKey).has_value());
}

// Builds a token whose middle part alone is meaningful, in URL-safe base64 without padding as JWTs
// use it. The first and last part are filler, so a token judged fresh shows that the check reads
// only the payload.
std::string jwtWithPayload(const std::string& payloadText) {
    const std::vector<std::uint8_t> bytes(payloadText.begin(), payloadText.end());
    return "h." + base64::encode(bytes, base64::Alphabet::urlSafe, false) + ".s";
}

// The limit is strict: with 61 s left the token is used, with 60 s left it is refreshed. A token
// whose expiry cannot be read counts as expiring, so the doubtful case costs a refresh and not a
// refused request.
TEST(JwtExpiryTest, RefreshBeforeUseUnlessMoreThanAMinuteIsLeft) {
    const WallTime now{std::chrono::seconds(1767225600)};
    const std::int64_t t = 1767225600;
    // Beside the times, the cases cover too few and too many parts, bad base64, a missing, null or
    // text exp, and a payload that is no object. The last one has a good payload and fails for its
    // fourth part alone.
    const struct {
        std::string token;
        bool expiring;
    } cases[] = {
        {jwtWithPayload(R"({"exp":)" + std::to_string(t + 61) + "}"), false},
        {jwtWithPayload(R"({"exp":)" + std::to_string(t + 60) + "}"), true},
        {jwtWithPayload(R"({"exp":)" + std::to_string(t - 5) + "}"), true},
        {"a.b", true},
        {"h.abcde.s", true},  // length 5: 5 mod 4 is 1
        {jwtWithPayload(R"({"sub":"x"})"), true},
        {jwtWithPayload(R"({"exp":null})"), true},
        {jwtWithPayload(R"({"exp":"soon"})"), true},
        {jwtWithPayload("[1]"), true},
        {jwtWithPayload("{\"exp\":9999999999,\"n\":\"\xff\"}"), true},  // not UTF-8
        {"h.!!!!.s", true},
        {jwtWithPayload(R"({"exp":)" + std::to_string(t + 61) + "}") + ".x", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isJwtExpiring(c.token, now), c.expiring) << c.token;
    // The fraction of the current second does not count.
    EXPECT_FALSE(isJwtExpiring(cases[0].token, now + std::chrono::milliseconds(999)));
}

TEST(UserInfoModelTest, OptionalKeysTakeTheirDefaultsRequiredOnesFail) {
    const UserInfoModel u = UserInfoModel::fromJson(nlohmann::json::parse(R"({"pk": 7.9, "username": "ada", "email": "a@b"})"));
    // The fraction is cut off, not rounded: 7.9 gives 7, where rounding would give 8.
    EXPECT_EQ(u.pk, 7);
    EXPECT_EQ(u.firstName, "");
    EXPECT_EQ(u.lastName, "");
    EXPECT_EQ(u.role, "user");
    EXPECT_TRUE(u.tags.empty());
    EXPECT_FALSE(u.emailVerified);
    // Writing the model out and reading it back must give an equal one, with the defaults filled
    // in above included.
    EXPECT_EQ(UserInfoModel::fromJson(u.toJson()), u);
    // In turn: no pk, no username, no email, a pk given as text, and a document that is no object.
    // Each must fail with FormatError, not with an exception of the JSON library.
    for (const char* bad : {R"({"username": "ada", "email": "a@b"})", R"({"pk": 1, "email": "a@b"})", R"({"pk": 1, "username": "ada"})",
                            R"({"pk": "1", "username": "ada", "email": "a@b"})", "[]"})
        EXPECT_THROW(UserInfoModel::fromJson(nlohmann::json::parse(bad)), FormatError) << bad;
}

}  // namespace
