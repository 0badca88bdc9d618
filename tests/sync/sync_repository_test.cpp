// The sync repository against the test services: the ready signal for each kind of token store
// (and a waiter of a replaced signal still settled, one woken after a newer configuration
// started getting that configuration's outcome), configure after the stored settings, the
// retry schedule of a URL that does not parse, registration over an existing devices row, the
// paused pair without a request, the full transfers (only sync-enabled rows go up, only the
// document's rows become applied, a document that does not import moves no cursor), the device
// removals and the count that never drops below zero.
#include <gtest/gtest.h>

#include "app/token_repository.hpp"
#include "database/app_database.hpp"
#include "database/device_dao.hpp"
#include "database/task_dao.hpp"
#include "model/task_model.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "platform/secret_store.hpp"
#include "support/test_env.hpp"
#include "sync/repository_device.hpp"
#include "sync/sync_repository.hpp"
#include "sync/sync_state_notifier.hpp"
#include "sync/sync_test_fixture.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

using RepoDevice = RepositoryDevice;

class SyncRepositoryTest : public SyncServersFixture {
protected:
    ServerConfig serverConfig(RepoDevice& d) {
        ServerConfig c;
        c.syncServerUrl = sync.url("/");
        c.accountServerUrl = accounts.url("/");
        const std::optional<Device> server = awaitOnLoop(d.db->deviceDao().syncServer());
        c.syncServerAppId = server ? server->appId : std::string();
        return c;
    }
    // signIn: the account's sign-in; syncTokens: the sync token pair as well.
    std::shared_ptr<TokenRepository> tokens(RepoDevice& d, bool signIn = true, bool syncTokens = true) {
        auto t = std::make_shared<TokenRepository>(d.prefs, d.secrets, accounts.url("/"));
        awaitOnLoop(t->load());
        if (signIn) awaitOnLoop(t->login(kUser, "lovelace-1815"));
        if (syncTokens) awaitOnLoop(t->obtainSyncTokens(kUser, "lovelace-1815"));
        return t;
    }
    std::shared_ptr<TokenRepository> enable(RepoDevice& d) {
        auto t = tokens(d);
        awaitOnLoop(d.repo->enableSync(serverConfig(d), t));
        return t;
    }
    Uuid addTask(RepoDevice& d, const std::string& content, bool sync = true) {
        TaskModel task = TaskModel::create(DateTime::now());
        task.content = content;
        task.sync.enableSync = sync;
        return awaitOnLoop(d.db->taskDao().insertTask(task));
    }
    std::optional<IndependentTask> task(RepoDevice& d, const Uuid& u) {
        const std::array<SqlValue, 1> p{uuidValue(u)};
        return awaitOnLoop(d.db->run([&](Tx& tx) { return d.db->independentTasks().selectOne(tx, "uuid = ?", p); }));
    }
    std::size_t requestsTo(const std::string& method, const std::string& path) {
        std::size_t n = 0;
        for (const auto& r : sync.requests())
            if (r.method == method && r.path == path) ++n;
        return n;
    }
};

std::string readyError(SyncRepository& repo) {
    try {
        (void)awaitOnLoop([](SyncRepository::ReadySignal s) -> Task<std::optional<SyncApiClient>> {
            co_return co_await s;
        }(repo.ready()));
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST_F(SyncRepositoryTest, TheReadySignalFollowsTheTokenStore) {
    struct Case {
        const char* name;
        bool signIn;
        bool syncTokens;
        const char* error;  // "" : settled with a client
    };
    const Case cases[] = {
        {"signed out", false, false, "not logged in"},
        {"signed in without the sync pair", true, false, "need access token"},
        {"signed in with the sync pair", true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepoDevice d(std::string("ready-") + c.name);
        // A waiter of the signal the repository was built with; configure replaces that signal.
        std::optional<Result<std::optional<SyncApiClient>>> early;
        Job waiter = start([](SyncRepository::ReadySignal s) -> Task<std::optional<SyncApiClient>> { co_return co_await s; }(
                               d.repo->ready()),
                           [&](Result<std::optional<SyncApiClient>> r) { early.emplace(std::move(r)); });
        awaitOnLoop(d.repo->configure(serverConfig(d), tokens(d, c.signIn, c.syncTokens)));
        ASSERT_TRUE(runLoopUntil([&] { return early.has_value(); }, std::chrono::seconds(5)));
        EXPECT_EQ(readyError(*d.repo), c.error);
        if (*c.error) {
            EXPECT_NE(early->error(), nullptr);
            EXPECT_EQ(d.state.connection(), SyncConnectionState::closed);
            EXPECT_FALSE(d.repo->client().has_value());
        } else {
            ASSERT_EQ(early->error(), nullptr);
            EXPECT_TRUE(early->value().has_value());
            EXPECT_TRUE(d.repo->client().has_value());
            // No "me" row closed the connection; a client opens it as disconnected.
            EXPECT_EQ(d.state.connection(), SyncConnectionState::disconnected);
        }
    }
}

// The fault: a configuration that runs before the stored settings are read, so the client goes
// out without this device's id (the service would take every request as a stranger's).
TEST_F(SyncRepositoryTest, ConfigureWaitsForTheStoredSettings) {
    RepoDevice d("configure-after-settings");
    awaitOnLoop(d.db->deviceDao().storeMyClientId("client-42"));
    // A new repository over the registered device; nothing has read its settings yet.
    auto repo = std::make_shared<SyncRepository>(*d.db, d.prefs, d.state, [] { return static_cast<UserPrefStore*>(nullptr); });
    ASSERT_FALSE(repo->settingsLoaded());
    awaitOnLoop(repo->configure(serverConfig(d), tokens(d)));
    ASSERT_TRUE(repo->client().has_value());
    EXPECT_EQ(repo->client()->clientId(), std::optional<std::string>("client-42"));
    EXPECT_EQ(repo->clientId(), std::optional<std::string>("client-42"));
}

TEST_F(SyncRepositoryTest, AUrlThatDoesNotParseGivesSixAttemptsThenClosed) {
    RepoDevice d("bad-url");
    auto t = tokens(d);
    ServerConfig c = serverConfig(d);
    c.syncServerUrl = "not a url";
    FakeClockScope fake;
    const WallTime started = fake.clock().now();
    std::optional<WallTime> readyFailedAt;
    Job waiter = start([](SyncRepository::ReadySignal s) -> Task<std::optional<SyncApiClient>> { co_return co_await s; }(
                           d.repo->ready()),
                       [&](Result<std::optional<SyncApiClient>> r) {
                           if (r.error()) readyFailedAt = fake.clock().now();
                       });
    runUntilComplete(d.repo->configure(c, t));
    // 3 + 6 + 12 + 24 + 48 s between the six attempts, then 96 s after the last.
    ASSERT_TRUE(readyFailedAt.has_value());
    EXPECT_EQ(*readyFailedAt - started, std::chrono::seconds(93));
    EXPECT_EQ(fake.clock().now() - started, std::chrono::seconds(189));
    EXPECT_EQ(d.state.connection(), SyncConnectionState::closed);
    EXPECT_FALSE(d.repo->client().has_value());
}

// The fault: waiters wake on a later turn of the loop, so one woken by a configuration's client
// after a newer configuration had started found no client and gave up ("Not connected to sync
// server") instead of waiting for the newest configuration's client or failure.
TEST_F(SyncRepositoryTest, AWaiterWokenAfterANewerConfigurationStartedGetsTheNewestOutcome) {
    // The retries of the URL that does not parse wait on this clock, which the test never moves.
    FakeClockScope fake;
    struct Case {
        const char* name;
        std::function<void(RepoDevice&, std::shared_ptr<TokenRepository>, std::vector<Job>&)> newest;
        const char* error;  // "" : the waiter gets an answer
        bool listed;        // the answer is the service's device list
    };
    const auto configureWith = [](RepoDevice& d, std::vector<Job>& jobs, ServerConfig config,
                                  std::shared_ptr<TokenRepository> t) {
        jobs.push_back(start(d.repo->configure(std::move(config), std::move(t), nullptr, false)));
    };
    const Case cases[] = {
        {"the newest connects",
         [&](RepoDevice& d, std::shared_ptr<TokenRepository> t, std::vector<Job>& jobs) {
             configureWith(d, jobs, serverConfig(d), std::move(t));
         },
         "", true},
        {"the newest is signed out",
         [&](RepoDevice& d, std::shared_ptr<TokenRepository>, std::vector<Job>& jobs) {
             configureWith(d, jobs, serverConfig(d), nullptr);
         },
         "not logged in", false},
        {"the device is removed",
         [](RepoDevice& d, std::shared_ptr<TokenRepository>, std::vector<Job>& jobs) {
             jobs.push_back(start(d.repo->removeThisDevice()));
         },
         "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepoDevice d(std::string("newest-outcome-") + c.name);
        auto t = enable(d);
        ServerConfig unreadable = serverConfig(d);
        unreadable.syncServerUrl = "not a url";
        std::vector<Job> jobs;
        configureWith(d, jobs, unreadable, t);  // retrying, so its signal stays pending
        std::optional<Result<ClientResponse>> answer;
        Job waiter = start(d.repo->refreshClients(), [&](Result<ClientResponse> r) { answer.emplace(std::move(r)); });
        // One configuration settles the waiter's signal with a client; before the waiter runs,
        // another starts and drops that client.
        configureWith(d, jobs, serverConfig(d), t);
        configureWith(d, jobs, unreadable, t);
        EventLoop::instance().runUntilIdle();
        EXPECT_FALSE(answer.has_value()) << "the waiter gave up while the newest configuration was still connecting";

        c.newest(d, t, jobs);
        ASSERT_TRUE(runLoopUntil([&] { return answer.has_value(); }, std::chrono::seconds(5)));
        try {
            const ClientResponse reply = answer->take();
            EXPECT_STREQ(c.error, "");
            EXPECT_EQ(reply.success, c.listed) << reply.msg.value_or("");
            if (c.listed) {
                ASSERT_EQ(reply.clients.size(), 1u);
                EXPECT_EQ(std::optional<std::string>(reply.clients.front().clientId), d.repo->clientId());
            } else {
                EXPECT_EQ(reply.msg, std::optional<std::string>(SyncRepository::kNotConnectedText));
            }
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST_F(SyncRepositoryTest, RegistrationOverAnExistingRowOnlyClearsItsNameAndUri) {
    RepoDevice d("register-existing");
    // The service hands out "client-1" first; this database knows that id as another device.
    awaitOnLoop(d.db->run([&](Tx& tx) {
        DevicesCompanion row = DevicesCompanion::insert({.appId = "client-1", .name = "Old phone"});
        row.identity = std::string(DeviceDao::kClient);
        row.uri = std::string("http://old");
        d.db->devices().insert(tx, row);
    }));
    const auto before = awaitOnLoop(d.db->run([&](Tx& tx) { return d.db->devices().select(tx, {}, {}, "id"); }));
    const std::string id = awaitOnLoop(d.repo->registerClient(serverConfig(d), tokens(d)));
    EXPECT_EQ(id, "client-1");
    const auto after = awaitOnLoop(d.db->run([&](Tx& tx) { return d.db->devices().select(tx, {}, {}, "id"); }));
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i].appId != "client-1") {
            EXPECT_EQ(after[i], before[i]);
            continue;
        }
        EXPECT_EQ(after[i].identity, "client");
        EXPECT_EQ(after[i].name, "");
        EXPECT_EQ(after[i].uri, "");
    }
    const auto posts = sync.requestsTo("/v1/clients");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].body.find("\"app_version\":\"0.8.27\""), std::string::npos);
    // Known now: no second request.
    EXPECT_EQ(awaitOnLoop(d.repo->registerClient(serverConfig(d), tokens(d))), "client-1");
    EXPECT_EQ(sync.requestsTo("/v1/clients").size(), 1u);
}

TEST_F(SyncRepositoryTest, PausedSyncAnswersWithoutARequestAndResumeRunsAPass) {
    RepoDevice d("paused");
    enable(d);
    // The full upload gives the delta passes their baseline.
    ASSERT_TRUE(awaitOnLoop(d.repo->fullUpload(nullptr)).success);
    awaitOnLoop(d.repo->pauseSync());
    EXPECT_EQ(d.prefs->getBool(SyncRepository::kPausedKey), std::optional<bool>(true));
    const std::size_t before = sync.requests().size();
    const SyncEngine::PassResult paused = awaitOnLoop(d.repo->syncNow());
    ASSERT_TRUE(paused.has_value());
    EXPECT_EQ(paused->first.msg, std::optional<std::string>("Sync is paused."));
    EXPECT_EQ(paused->second.msg, std::optional<std::string>("Sync is paused."));
    EXPECT_FALSE(paused->first.success);
    addTask(d, "while paused");
    awaitOnLoop(d.repo->requestSync());
    EXPECT_EQ(awaitOnLoop(d.repo->fullUpload(nullptr)).msg, "Sync is paused.");
    // Past the engine's debounce: a pass that was scheduled anyway would have gone out by now.
    runLoopUntil([] { return false; }, std::chrono::milliseconds(1200));
    EXPECT_EQ(sync.requests().size(), before);

    awaitOnLoop(d.repo->resumeSync());
    EXPECT_EQ(d.prefs->getBool(SyncRepository::kPausedKey), std::optional<bool>(false));
    const std::size_t uploads = requestsTo("POST", "/v1/sync/delta");
    (void)awaitOnLoop(d.repo->syncNow());
    EXPECT_EQ(requestsTo("POST", "/v1/sync/delta"), uploads + 1);
}

TEST_F(SyncRepositoryTest, FullUploadSendsSyncedRowsAndFullDownloadMarksOnlyTheDocumentsRows) {
    RepoDevice a("full-a");
    enable(a);
    const Uuid shared = addTask(a, "shared");
    const Uuid local = addTask(a, "local only", false);
    const FullUploadResponse up = awaitOnLoop(a.repo->fullUpload(nullptr));
    ASSERT_TRUE(up.success) << up.msg;
    EXPECT_TRUE(sync.row(kUser, "independentTasks", shared.toJson()).has_value());
    EXPECT_FALSE(sync.row(kUser, "independentTasks", local.toJson()).has_value());
    EXPECT_EQ(task(a, shared)->syncStatus, SyncStatus::applied);
    EXPECT_EQ(a.state.runStatus(), SyncRunStatus::completed);
    const auto meA = awaitOnLoop(a.db->deviceDao().me());
    ASSERT_TRUE(meA && meA->lastUploadAt && meA->lastDownloadAt);
    EXPECT_EQ(*meA->lastUploadAt, *meA->lastDownloadAt);

    RepoDevice b("full-b");
    enable(b);
    const Uuid pendingOnB = addTask(b, "B's own");
    const FullDownloadResponse down = awaitOnLoop(b.repo->fullDownload(nullptr));
    ASSERT_TRUE(down.success) << down.msg;
    const auto got = task(b, shared);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->content, "shared");
    EXPECT_EQ(got->syncStatus, SyncStatus::applied);
    // Not in the document: still goes up with the next pass.
    EXPECT_EQ(task(b, pendingOnB)->syncStatus, SyncStatus::pending);
    const auto server = awaitOnLoop(b.db->deviceDao().syncServer());
    ASSERT_TRUE(server && server->lastDownloadAt);
    EXPECT_EQ(*server->lastDownloadAt, down.cursor);
}

TEST_F(SyncRepositoryTest, ADownloadThatDoesNotImportMovesNoCursor) {
    RepoDevice d("bad-download");
    enable(d);
    const Uuid mine = addTask(d, "mine");
    // A row whose member has the wrong kind ends the import.
    sync.putRow(kUser, "independentTasks", Uuid::generate().toJson(), {{"uuid", Uuid::generate().toJson()}, {"content", 42}}, 1, "client-9");
    sync.putRow(kUser, "independentTasks", mine.toJson(), {{"uuid", mine.toJson()}, {"content", "overwritten"}}, 1, "client-9");
    const auto before = awaitOnLoop(d.db->run([&](Tx& tx) { return d.db->devices().select(tx, {}, {}, "id"); }));
    EXPECT_ANY_THROW(awaitOnLoop(d.repo->fullDownload(nullptr)));
    const auto after = awaitOnLoop(d.db->run([&](Tx& tx) { return d.db->devices().select(tx, {}, {}, "id"); }));
    EXPECT_EQ(after, before);
    EXPECT_EQ(task(d, mine)->content, "mine");
    EXPECT_EQ(task(d, mine)->syncStatus, SyncStatus::pending);
    EXPECT_EQ(d.state.runStatus(), SyncRunStatus::failed);
}

TEST_F(SyncRepositoryTest, RemovingDevices) {
    RepoDevice d("remove");
    enable(d);
    // Another device of the account, and one the service no longer knows.
    RepoDevice other("remove-other");
    enable(other);
    awaitOnLoop(d.db->deviceDao().saveClients({{"client-99", "Lost tablet"}}));
    const ClientResponse listed = awaitOnLoop(d.repo->refreshClients());
    ASSERT_TRUE(listed.success);
    ASSERT_EQ(listed.clients.size(), 2u);
    EXPECT_TRUE(d.repo->clientName("client-2").has_value());
    // The edit frame names the devices the list names; this one, listed without a name, is left out.
    EXPECT_FALSE(d.repo->clientNames().contains("client-1"));

    struct Case {
        std::string id;
        bool success;
    };
    for (const Case& c : {Case{"client-2", true}, Case{"client-99", true}}) {
        SCOPED_TRACE(c.id);
        const DeleteResponse r = awaitOnLoop(d.repo->removeClient(c.id));
        EXPECT_EQ(r.success, c.success);
        EXPECT_FALSE(d.repo->clientName(c.id).has_value());
        const std::array<SqlValue, 1> p{c.id};
        EXPECT_FALSE(awaitOnLoop(d.db->run([&](Tx& tx) { return d.db->devices().selectOne(tx, "app_id = ?", p); })));
    }
    // The count started at 0 here: it stays there.
    EXPECT_EQ(d.repo->clientCount(), 0);
    EXPECT_EQ(d.prefs->getInt(SyncRepository::kClientCountKey), std::optional<std::int64_t>(0));

    EXPECT_EQ(awaitOnLoop(d.repo->removeThisDevice()), std::nullopt);
    EXPECT_EQ(sync.requestsTo("/v1/clients/client-1").size(), 1u);
    EXPECT_FALSE(awaitOnLoop(d.db->deviceDao().me()).has_value());
    EXPECT_EQ(d.state.connection(), SyncConnectionState::closed);
    EXPECT_FALSE(d.repo->client().has_value());
    EXPECT_FALSE(d.repo->clientId().has_value());
}

}  // namespace
