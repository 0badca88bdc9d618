// The account and sync screens' flows without a display, over the test services on 127.0.0.1 and
// a memory keyring: registration and sign-in, the failures they report, signing out and
// deleting, Enable Sync with its decisions, the key actions, the manual pass, the devices and
// the dashboard's conflict lists and its clean-up request.
#include <gtest/gtest.h>

#include "database/clipping_category_dao.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/progress_dao.hpp"
#include "database/task_dao.hpp"
#include "model/task_model.hpp"
#include "platform/clipboard.hpp"
#include "platform/master_key_text.hpp"
#include "platform/run.hpp"
#include "shell/account_controller.hpp"
#include "shell/account_flows_fixture.hpp"
#include "shell/sync_card_controller.hpp"
#include "shell/sync_card_rules.hpp"
#include "shell/sync_dashboard_controller.hpp"
#include "sync/sec_helper.hpp"
#include "sync/sync_repository.hpp"
#include "sync/sync_state_notifier.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

class RecordingClipboardForKeys final : public Clipboard {
public:
    void setText(std::string_view text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

// A keyring whose read of one item fails, as a locked or broken keyring does.
class ItemReadFailingKeyring final : public SecretStore {
public:
    ItemReadFailingKeyring(std::shared_ptr<MemorySecretStore> inner, std::string item)
        : inner_(std::move(inner)), item_(std::move(item)) {}
    Task<std::optional<std::string>> read(std::string name) override {
        if (failing && name == item_) throw SecretStoreError("the item could not be unlocked");
        return inner_->read(std::move(name));
    }
    Task<void> write(std::string name, std::string value) override { return inner_->write(std::move(name), std::move(value)); }
    Task<void> remove(std::string name) override { return inner_->remove(std::move(name)); }
    bool failing = false;

private:
    std::shared_ptr<MemorySecretStore> inner_;
    std::string item_;
};

class AccountFlowsTest : public AccountFlowsFixture {
protected:
    AccountMessageSink sink() {
        return [this](const std::string& m) { messages.push_back(m); };
    }
    // Dialog answers a test sets before it runs a flow.
    SyncCardDialogs dialogs() {
        SyncCardDialogs d;
        d.askCredentials = [this](CredentialsRequest r) -> Task<std::optional<CredentialsAnswer>> {
            askedCredentials.push_back(r);
            co_return credentialsAnswer;
        };
        d.askKey = [this]() -> Task<std::optional<std::string>> { co_return keyAnswer; };
        d.confirm = [this](ConfirmRequest r) -> Task<bool> {
            confirmations.push_back(r);
            co_return confirmAnswer;
        };
        d.askFullUpload = [this](bool hasKey) -> Task<std::optional<FullUploadChoice>> {
            uploadAskedWithKey = hasKey;
            co_return uploadChoice;
        };
        return d;
    }
    std::string lastMessage() const { return messages.empty() ? std::string() : messages.back(); }
    // Signs in, turns sync on and uploads once, as a user of the card would.
    std::shared_ptr<SyncRepository> enabledRepository(ProviderContainer& container, SyncCardController& card) {
        signIn(container);
        credentialsAnswer = CredentialsAnswer{"", kPassword};
        awaitOnLoop(card.enableSync());
        const auto value = container.read(syncRepositoryProvider);
        return value.valueOrNull() ? *value.valueOrNull() : nullptr;
    }

    std::optional<CredentialsAnswer> credentialsAnswer;
    std::vector<CredentialsRequest> askedCredentials;
    std::optional<std::string> keyAnswer;
    bool confirmAnswer = true;
    std::vector<ConfirmRequest> confirmations;
    std::optional<FullUploadChoice> uploadChoice;
    std::optional<bool> uploadAskedWithKey;
};

}  // namespace

// Catches registration that signs in or forgets the name, a sign-in that shows the empty form
// field as the address, and a password trimmed before it reaches the service.
TEST_F(AccountFlowsTest, RegisterThenSignInWithAPasswordThatHasBlanks) {
    ProviderContainer container(accountOverrides());
    loadedTokens(container);
    LoginController login(container, sink());
    login.switchMode();
    login.fields.email = " grace@example.org ";
    login.fields.username = " grace ";
    login.fields.password = " hopper 1906 ";
    login.fields.confirmation = " hopper 1906 ";
    EXPECT_FALSE(awaitOnLoop(login.submit()));
    EXPECT_EQ(lastMessage(), "Registration successful. Please log in.");
    EXPECT_FALSE(login.registerMode());
    EXPECT_EQ(login.fields.username, " grace ");
    EXPECT_EQ(prefs->getString("ksvUsername"), std::optional<std::string>("grace"));
    EXPECT_FALSE(container.read(userStateProvider).isLoggedIn);

    // A fresh page starts with the stored name.
    LoginController again(container, sink());
    again.prefillUsername();
    EXPECT_EQ(again.fields.username, "grace");
    again.fields.password = "hopper 1906";  // the blanks left out: another password
    EXPECT_FALSE(awaitOnLoop(again.submit()));
    EXPECT_EQ(lastMessage(), "non_field_errors: Unable to log in with provided credentials.");
    EXPECT_FALSE(container.read(userStateProvider).isLoggedIn);
    EXPECT_FALSE(again.busy());

    again.fields.password = " hopper 1906 ";
    EXPECT_TRUE(awaitOnLoop(again.submit()));
    const ProfileState state = container.read(userStateProvider);
    EXPECT_TRUE(state.isLoggedIn);
    EXPECT_EQ(state.username, "grace");
    EXPECT_EQ(state.email, "grace@example.org");
    EXPECT_FALSE(state.isEmailVerified);  // a new account has not followed the link yet
}

// Catches a submission that waits for (or crashes on) a repository still loading, and a busy
// flag left set after it.
TEST_F(AccountFlowsTest, SubmitWhileTheRepositoryLoads) {
    std::vector<ProviderOverride> o = accountOverrides();
    // The configuration, and with it the token repository, is still loading.
    o[6] = serverConfigProvider.overrideWith([](Ref) -> Task<ServerConfig> {
        co_await sleepFor(std::chrono::seconds(30));
        co_return ServerConfig{};
    });
    ProviderContainer container(o);
    LoginController login(container, sink());
    login.fields.username = kUser;
    login.fields.password = kPassword;
    EXPECT_FALSE(awaitOnLoop(login.submit()));
    EXPECT_EQ(lastMessage(), "Not connected to account server");
    EXPECT_FALSE(login.busy());
}

// Catches a refused form sent anyway, and the service's field messages lost.
TEST_F(AccountFlowsTest, FormAndServiceRefusals) {
    ProviderContainer container(accountOverrides());
    loadedTokens(container);
    LoginController login(container, sink());
    login.fields.username = kUser;
    login.fields.password = "12345";
    const std::size_t before = accounts.requests().size();
    EXPECT_FALSE(awaitOnLoop(login.submit()));
    EXPECT_EQ(login.errors.password.value_or(""), "Enter your password");
    EXPECT_EQ(accounts.requests().size(), before);
    EXPECT_TRUE(messages.empty());

    login.switchMode();
    login.fields.email = "x@example.org";
    login.fields.password = login.fields.confirmation = "short1";  // the service wants eight
    EXPECT_FALSE(awaitOnLoop(login.submit()));
    EXPECT_EQ(lastMessage(), "password1: This password is too short.\nusername: A user with that username already exists.")
        << lastMessage();
}

// Catches a logout that hangs on a dead account service or leaves the profile signed in, a
// cancelled deletion that still sends, a mistyped password that signs the user out, and what the
// device knew of the account kept past leaving it (the next account's changes would be held for a
// key, or sent in clear without a look at it).
TEST_F(AccountFlowsTest, LogoutAndDeletion) {
    const auto markSealed = [this](const std::string& user) {
        AccountRecord known;
        known.account = user;
        known.cursor = 7;
        known.found = AccountFound::sealed;
        known.keyMade = true;
        known.rowsAccount = user;
        awaitOnLoop(db->deviceDao().saveAccountRecord(known));
    };
    // Forgotten: of nobody, nothing known; the account the rows were made with stays.
    const auto expectForgotten = [this](const std::string& user) {
        const std::optional<AccountRecord> rec = awaitOnLoop(db->deviceDao().accountRecord());
        ASSERT_TRUE(rec.has_value());
        EXPECT_EQ(rec->account, "");
        EXPECT_EQ(rec->found, AccountFound::notKnown);
        EXPECT_FALSE(rec->cursor.has_value());
        EXPECT_FALSE(rec->keyMade);
        EXPECT_EQ(rec->rowsAccount, user);
    };
    {
        ProviderContainer container(accountOverrides());
        signIn(container);
        markSealed(kUser);
        AccountController account(container, sink());
        const std::size_t before = accounts.requests().size();
        awaitOnLoop(account.deleteAccount(std::nullopt));
        EXPECT_EQ(accounts.requests().size(), before);
        awaitOnLoop(account.deleteAccount(CredentialsAnswer{kUser, "wrong-password"}));
        EXPECT_TRUE(lastMessage().starts_with("Delete Account: ")) << lastMessage();
        EXPECT_TRUE(container.read(userStateProvider).isLoggedIn);
        // A mistyped password is retried at once, without signing in again.
        awaitOnLoop(account.deleteAccount(CredentialsAnswer{kUser, kPassword}));
        EXPECT_FALSE(container.read(userStateProvider).isLoggedIn) << lastMessage();
        expectForgotten(kUser);
    }
    accounts.addUser("bob", "bob-password");
    ProviderContainer container(accountOverrides());
    auto tokens = loadedTokens(container);
    awaitOnLoop(tokens->login("bob", "bob-password"));
    container.notifier(userStateProvider).markLoggedIn("bob", "");
    // The service stops answering a sign-out.
    accounts.http().on("/api/auth/logout/", [](const RecordedRequest&, ServerReply& reply) { reply.hang(); });
    markSealed("bob");
    AccountController account(container, sink());
    const auto started = std::chrono::steady_clock::now();
    awaitOnLoop(account.logout(), std::chrono::seconds(15));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(12));
    EXPECT_FALSE(container.read(userStateProvider).isLoggedIn);
    EXPECT_FALSE(tokens->isLoggedIn());
    expectForgotten("bob");
    EXPECT_TRUE(messages.size() <= 2u);  // only the deletion's failure above; logout says nothing
}

// Catches Enable Sync registering past the device limit, taking a failed account read for a
// full account, and ignoring a typed name when none is stored.
TEST_F(AccountFlowsTest, EnableSyncDecisions) {
    sync.setAccountLimits(3, 1048576);
    ProviderContainer container(accountOverrides());
    SyncCardController card(container, *db, dialogs(), sink());
    const auto repository = enabledRepository(container, card);
    ASSERT_EQ(askedCredentials.size(), 1u);
    EXPECT_EQ(askedCredentials[0].fixedUsername, std::optional<std::string>(kUser));
    EXPECT_TRUE(lastMessage().starts_with("Client ID: ")) << lastMessage();
    ASSERT_TRUE(repository && repository->client());
    EXPECT_EQ(repository->clientCount(), 1);
    EXPECT_EQ(repository->maxDevices(), 3);
    EXPECT_EQ(storageUsageText(repository->usedStorageKb(), repository->storageQuota()), "0 KB / 1.0 GB");
    EXPECT_FALSE(card.enabling());

    // Another account whose devices are all taken.
    accounts.addUser("full", "full-password");
    sync.setAccountLimits(0, 1048576);
    {
        auto dir2 = freshDir("account-flows-second");
        auto db2 = AppDatabase::forPath(dir2 / "kestrova.db");
        auto prefs2 = std::make_shared<PreferenceStore>(dir2 / "prefs.json");
        auto secrets2 = std::make_shared<MemorySecretStore>();
        std::vector<ProviderOverride> o = accountOverrides();
        o[0] = databaseProvider.overrideWithValue(db2.get());
        o[1] = sharedPreferencesProvider.overrideWithValue(prefs2);
        o[2] = secretStoreProvider.overrideWithValue(std::shared_ptr<SecretStore>(secrets2));
        o[3] = settingsRepositoryProvider.overrideWithValue(SettingsRepository(prefs2));
        ProviderContainer second(o);
        auto tokens = loadedTokens(second);
        awaitOnLoop(tokens->login("full", "full-password"));
        // No stored name: the dialog asks for it, and the typed one is used.
        prefs2->remove("ksvUsername");
        second.invalidate(tokenRepositoryProvider);
        SyncCardController other(second, *db2, dialogs(), sink());
        credentialsAnswer = CredentialsAnswer{" full ", "full-password"};
        askedCredentials.clear();
        awaitOnLoop(other.enableSync());
        ASSERT_EQ(askedCredentials.size(), 1u);
        EXPECT_FALSE(askedCredentials[0].fixedUsername);
        EXPECT_EQ(lastMessage(),
                  "The maximum number of devices has been reached. Please delete other devices and try again.");

        sync.setAccountLimits(3, 1048576);
        sync.setMeStatus(503);
        awaitOnLoop(other.enableSync());
        EXPECT_EQ(lastMessage(), "Error: account figures unavailable");
        sync.setMeStatus(std::nullopt);
        const auto value = second.read(syncRepositoryBaseProvider);
        EXPECT_FALSE(value->clientId());
    }
}

// Catches a keyring refusal reported as a bad key, a key that stays after deletion, and a copy
// that does not hand over the key text.
TEST_F(AccountFlowsTest, KeyActions) {
    ProviderContainer container(accountOverrides());
    signIn(container);
    SyncCardController card(container, *db, dialogs(), sink());
    loadedTokens(container);
    EXPECT_FALSE(card.hasKey());

    keyAnswer = std::string(kGenerateKeyAnswer);
    awaitOnLoop(card.addKey());
    loadedTokens(container);
    ASSERT_TRUE(card.hasKey());
    RecordingClipboardForKeys clipboard;
    card.copyKey(clipboard);
    ASSERT_EQ(clipboard.texts.size(), 1u);
    const std::string first = clipboard.texts[0];
    EXPECT_EQ(first.size(), 69u);
    EXPECT_TRUE(first.starts_with("KSVA-"));
    EXPECT_EQ(lastMessage(), "Copied to clipboard");

    confirmAnswer = false;
    awaitOnLoop(card.deleteKey());
    loadedTokens(container);
    EXPECT_TRUE(card.hasKey());
    confirmAnswer = true;
    awaitOnLoop(card.deleteKey());
    loadedTokens(container);
    EXPECT_FALSE(card.hasKey());
    EXPECT_EQ(secrets->items().count("ksvMasterKey"), 0u);

    awaitOnLoop(card.addKey());  // generate again: another key
    loadedTokens(container);
    card.copyKey(clipboard);
    ASSERT_EQ(clipboard.texts.size(), 2u);
    EXPECT_NE(clipboard.texts[1], first);

    // A typed key the keyring refuses: the keyring's message, and no key kept.
    awaitOnLoop(card.deleteKey());
    loadedTokens(container);
    secrets->setFailing(true);
    keyAnswer = first;
    awaitOnLoop(card.addKey());
    EXPECT_EQ(lastMessage(), SecretStoreError::kMessage);
    secrets->setFailing(false);
    loadedTokens(container);
    EXPECT_FALSE(card.hasKey());

    keyAnswer = first;
    awaitOnLoop(card.addKey());
    loadedTokens(container);
    ASSERT_TRUE(card.hasKey());
    card.copyKey(clipboard);
    EXPECT_EQ(clipboard.texts.back(), first);
}

// Catches a key that could not be had at load (its text does not read, or the keyring failed to
// give it) leaving sync running without it, which sends every value in clear; and a card that
// does not say why nothing syncs.
TEST_F(AccountFlowsTest, AKeyThatCannotBeReadPausesSyncWithAMessageUntilItIsAddedAgain) {
    enum class Fault { unreadableText, keyringReadFails };
    for (const Fault fault : {Fault::unreadableText, Fault::keyringReadFails}) {
        SCOPED_TRACE(fault == Fault::unreadableText ? "unreadable text" : "keyring read fails");
        auto failingKeyring = std::make_shared<ItemReadFailingKeyring>(secrets, TokenRepository::kMasterKeyKey);
        keyring = failingKeyring;
        ProviderContainer container(accountOverrides());
        SyncCardController card(container, *db, dialogs(), sink());
        const auto repository = enabledRepository(container, card);
        ASSERT_TRUE(repository && repository->client());
        uploadChoice = FullUploadChoice{true, true};
        awaitOnLoop(card.fullUpload());
        ASSERT_EQ(lastMessage(), "Upload successful");
        loadedTokens(container);
        ASSERT_TRUE(card.hasKey());
        RecordingClipboardForKeys clipboard;
        card.copyKey(clipboard);
        const std::string key = clipboard.texts.at(0);
        EXPECT_EQ(card.keyProblem(), std::nullopt);

        if (fault == Fault::unreadableText) awaitOnLoop(secrets->write(TokenRepository::kMasterKeyKey, "KSVA-NOT-A-KEY!"));
        else failingKeyring->failing = true;
        container.invalidate(tokenRepositoryProvider);
        loadedTokens(container);
        awaitOnLoop(container.future(syncRepositoryProvider));
        EXPECT_FALSE(card.hasKey());
        EXPECT_EQ(card.keyProblem(), std::optional<std::string>(keyUnreadableText()));
        EXPECT_TRUE(repository->keyUnreadable());

        TaskModel task = TaskModel::create(DateTime::now());
        task.content = "Private words";
        task.sync.enableSync = true;
        awaitOnLoop(db->taskDao().insertTask(task));
        const std::size_t requestsBefore = sync.requests().size();
        awaitOnLoop(card.syncNow());
        EXPECT_EQ(lastMessage(), keyUnreadableText());
        uploadChoice = FullUploadChoice{false, false};
        awaitOnLoop(card.fullUpload());
        EXPECT_NE(lastMessage().find(keyUnreadableText()), std::string::npos) << lastMessage();
        awaitOnLoop(repository->requestSync());
        runLoopUntil([] { return false; }, std::chrono::seconds(1));
        for (std::size_t i = requestsBefore; i < sync.requests().size(); ++i) {
            EXPECT_NE(sync.requests()[i].method, "POST") << sync.requests()[i].path;
            EXPECT_EQ(sync.requests()[i].body.find("Private words"), std::string::npos);
        }

        // Added again: sync goes on, sealed.
        failingKeyring->failing = false;
        keyAnswer = key;
        awaitOnLoop(card.addKey());
        loadedTokens(container);
        awaitOnLoop(container.future(syncRepositoryProvider));
        EXPECT_EQ(card.keyProblem(), std::nullopt);
        EXPECT_TRUE(card.hasKey());
        awaitOnLoop(card.syncNow());
        EXPECT_EQ(lastMessage(), "Sync successful");
        for (const auto& r : sync.requests()) EXPECT_EQ(r.body.find("Private words"), std::string::npos) << r.path;

        awaitOnLoop(card.removeThisDevice());
        keyring.reset();
        awaitOnLoop(secrets->remove(TokenRepository::kMasterKeyKey));
        // A fresh profile for the next case: no key, and no memory of having held one.
        runUntilComplete([](Future<void> f) -> Task<void> { co_await f; }(prefs->remove(TokenRepository::kMasterKeyHeldKey)));
        awaitOnLoop(SyncEngine::forgetAccount(*db));
        awaitOnLoop(db->run([](Tx& tx) { tx.execute("DELETE FROM independent_tasks", {}); }));
    }
}

// Catches a well-formed key that opens none of the stored values being taken (new values sealed
// with it could not be read by this database's other devices, nor its stored ones opened here),
// and a check that refuses keys while nothing sealed is stored yet.
TEST_F(AccountFlowsTest, AddKeyChecksATypedKeyAgainstTheStoredEnvelopes) {
    const std::vector<std::uint8_t> right = generateMasterKey();
    const std::string rightText = masterKeyToText(right);
    const std::string wrongText = masterKeyToText(generateMasterKey());
    struct Case {
        const char* name;
        bool envelopeStored;
        std::string typed;
        bool accepted;
    };
    const Case cases[] = {
        {"no envelope stored, any key", false, wrongText, true},
        {"the key of the stored envelope", true, rightText, true},
        {"another well-formed key", true, wrongText, false},
        {"the right key typed in lower case", true, " " + [&] {
             std::string lower = rightText;
             for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
             return lower;
         }() + " ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        awaitOnLoop(db->run([](Tx& tx) { tx.execute("DELETE FROM independent_tasks", {}); }));
        awaitOnLoop(secrets->remove(TokenRepository::kMasterKeyKey));
        TaskModel plain = TaskModel::create(DateTime::now());
        plain.content = "Readable";
        awaitOnLoop(db->taskDao().insertTask(plain));
        if (c.envelopeStored) {
            TaskModel sealed = TaskModel::create(DateTime::now());
            sealed.content = SecHelper(right).encryptValue("Sealed errand");
            awaitOnLoop(db->taskDao().insertTask(sealed));
        }
        ProviderContainer container(accountOverrides());
        signIn(container);
        SyncCardController card(container, *db, dialogs(), sink());
        messages.clear();
        keyAnswer = c.typed;
        awaitOnLoop(card.addKey());
        loadedTokens(container);
        EXPECT_EQ(card.hasKey(), c.accepted);
        EXPECT_EQ(secrets->items().count(TokenRepository::kMasterKeyKey), c.accepted ? 1u : 0u);
        if (c.accepted) {
            EXPECT_TRUE(messages.empty()) << lastMessage();
        } else {
            EXPECT_EQ(lastMessage(), "This key does not match your data");
        }
    }
}

// Catches a second decryption started while one runs (its "already running" error shown), and
// a run without a key that starts the worker.
TEST_F(AccountFlowsTest, DecryptDataRunsOnceAtATime) {
    ProviderContainer container(accountOverrides());
    signIn(container);
    SyncCardController card(container, *db, dialogs(), sink());
    loadedTokens(container);
    awaitOnLoop(card.decryptData());
    EXPECT_EQ(lastMessage(), "No encryption key set, cannot decrypt");

    keyAnswer = std::string(kGenerateKeyAnswer);
    awaitOnLoop(card.addKey());
    loadedTokens(container);
    messages.clear();
    int finished = 0;
    Job a = start(card.decryptData(), [&](Result<void>) { ++finished; });
    Job b = start(card.decryptData(), [&](Result<void>) { ++finished; });
    ASSERT_TRUE(runLoopUntil([&] { return finished == 2 && !card.decrypting(); }, std::chrono::seconds(10)));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Decryption complete, 0 items decrypted");
}

// Catches a manual pass reported by the wrong rule, the full transfers' messages, and the
// removal of this device that leaves sync on or the tokens behind.
TEST_F(AccountFlowsTest, PassTransfersAndDevices) {
    ProviderContainer container(accountOverrides());
    SyncCardController card(container, *db, dialogs(), sink());
    const auto repository = enabledRepository(container, card);
    ASSERT_TRUE(repository && repository->client());

    awaitOnLoop(card.syncNow());
    EXPECT_EQ(lastMessage(), "Requires full upload or full download first");

    uploadChoice = std::nullopt;
    messages.clear();
    awaitOnLoop(card.fullUpload());
    EXPECT_TRUE(messages.empty());  // cancelled: nothing sent, nothing said
    uploadChoice = FullUploadChoice{true, true};
    awaitOnLoop(card.fullUpload());
    EXPECT_EQ(uploadAskedWithKey, std::optional<bool>(false));
    EXPECT_EQ(lastMessage(), "Upload successful");
    loadedTokens(container);
    EXPECT_TRUE(card.hasKey());  // "Generate key and encrypt upload" kept the key
    EXPECT_FALSE(card.uploading());

    awaitOnLoop(card.syncNow());
    EXPECT_EQ(lastMessage(), "Sync successful");

    confirmAnswer = true;
    awaitOnLoop(card.fullDownload());
    EXPECT_EQ(lastMessage(), "Download successful");
    EXPECT_EQ(confirmations.back().message.find("No encryption key set"), std::string::npos);

    awaitOnLoop(card.togglePause());
    EXPECT_EQ(repository->state().connection(), SyncConnectionState::paused);
    awaitOnLoop(card.togglePause());
    EXPECT_NE(repository->state().connection(), SyncConnectionState::paused);

    awaitOnLoop(card.removeThisDevice());
    EXPECT_EQ(lastMessage(), "Local device removed");
    EXPECT_FALSE(card.removing());
    EXPECT_EQ(secrets->items().count("accessToken4Sync"), 0u);
    EXPECT_NE(container.read(syncRepositoryBaseProvider), repository);
    const std::shared_ptr<SyncRepository> fresh = awaitOnLoop(container.future(syncRepositoryProvider));
    runLoopUntil([&] { return fresh->state().connection() == SyncConnectionState::closed; }, std::chrono::seconds(5));
    EXPECT_EQ(fresh->state().connection(), SyncConnectionState::closed);
    EXPECT_FALSE(fresh->client());
}

// Catches the lists filled out of order, "Free up sync space" sending without a client or
// without anything deleted, and the flag left set.
TEST_F(AccountFlowsTest, DashboardListsAndCleanUp) {
    TaskModel task = TaskModel::create(DateTime::now());
    task.content = "in conflict";
    task.sync.enableSync = true;
    awaitOnLoop(db->taskDao().insertTask(task));
    awaitOnLoop(db->run([](Tx& tx) { tx.execute("UPDATE independent_tasks SET sync_status = 'conflict'", {}); }));
    ClippingCatg links;
    links.name = "Links";
    links.sync.enableSync = true;
    const Uuid category = awaitOnLoop(db->clippingCategoryDao().insertCategory(links));
    awaitOnLoop(db->run([](Tx& tx) { tx.execute("UPDATE clipping_categories SET sync_status = 'rejected'", {}); }));

    ProviderContainer container(accountOverrides());
    SyncDashboardController dashboard(container, *db, sink());
    std::vector<DashboardLayout> seen;
    dashboard.onChanged = [&] { seen.push_back(dashboard.conflicts().layout()); };
    awaitOnLoop(dashboard.loadConflicts());
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].tasks, DashboardSection::shown);
    EXPECT_EQ(seen[0].plansAndProgress, DashboardSection::loading);
    EXPECT_EQ(seen[3], (DashboardLayout{false, DashboardSection::shown, DashboardSection::hidden,
                                        DashboardSection::hidden, DashboardSection::loading}));
    EXPECT_EQ(seen[4].rows, DashboardSection::shown);
    ASSERT_TRUE(dashboard.conflicts().tasks);
    EXPECT_EQ(dashboard.conflicts().tasks->at(0).content, "in conflict");
    ASSERT_TRUE(dashboard.conflicts().rows);
    ASSERT_EQ(dashboard.conflicts().rows->size(), 1u);
    const DashboardRow rejected = dashboard.conflicts().rows->at(0);
    EXPECT_EQ(rejected.row.uuid, category);
    EXPECT_EQ(rejected.label, "Clipping Category: Links");
    EXPECT_EQ(rejected.status, "Rejected");

    seen.clear();
    awaitOnLoop(dashboard.reload());
    EXPECT_EQ(seen.front(), SyncDashboardConflicts{}.layout());
    EXPECT_EQ(seen.size(), 6u);

    // Without a sync client the choice says so and the row stays.
    awaitOnLoop(dashboard.resolve(rejected, ResolveChoice::localOverridesCloud), std::chrono::seconds(15));
    EXPECT_EQ(lastMessage(), "Not connected to sync server");
    EXPECT_FALSE(dashboard.resolving());
    EXPECT_EQ(dashboard.conflicts().rows->size(), 1u);

    awaitOnLoop(dashboard.freeUpSyncSpace(), std::chrono::seconds(15));
    EXPECT_EQ(lastMessage(), "Not connected to sync server");
    EXPECT_FALSE(dashboard.freeingSpace());

    SyncCardController card(container, *db, dialogs(), sink());
    ASSERT_TRUE(enabledRepository(container, card));
    const std::size_t before = sync.requests().size();
    awaitOnLoop(dashboard.freeUpSyncSpace());
    EXPECT_EQ(lastMessage(), "No deleted data on this device to clean up.");
    EXPECT_EQ(sync.requests().size(), before);

    // Declined: nothing is sent. Confirmed: the service takes the local row, the lists load again
    // without it.
    std::vector<std::string> asked;
    dashboard.confirm = [&](std::string, std::string message, std::string) -> Task<bool> {
        asked.push_back(message);
        co_return asked.size() > 1;
    };
    awaitOnLoop(dashboard.resolve(rejected, ResolveChoice::localOverridesCloud));
    EXPECT_EQ(sync.requests().size(), before);
    awaitOnLoop(dashboard.resolve(rejected, ResolveChoice::localOverridesCloud));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], "Use local data to override the cloud? Your local changes will be uploaded.");
    ASSERT_TRUE(dashboard.conflicts().rows);
    EXPECT_TRUE(dashboard.conflicts().rows->empty());
    EXPECT_EQ(awaitOnLoop(db->clippingCategoryDao().getByUuid(category))->sync.syncStatus, SyncStatus::applied);
}
