// A keyring that is locked or not there when the token store loads: sync says so (not "Sync is
// paused.", which the user never chose), sends nothing, and goes on by itself once the keyring
// answers again at the next pass asked for.
#include <gtest/gtest.h>

#include "app/token_repository.hpp"
#include "database/device_dao.hpp"
#include "database/task_dao.hpp"
#include "model/task_model.hpp"
#include "platform/run.hpp"
#include "sync/repository_device.hpp"
#include "sync/sync_repository.hpp"
#include "sync/sync_test_fixture.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

class KeyringWaitTest : public SyncServersFixture {
protected:
    ServerConfig serverConfig(RepositoryDevice& d) {
        ServerConfig c;
        c.syncServerUrl = sync.url("/");
        c.accountServerUrl = accounts.url("/");
        const std::optional<Device> server = awaitOnLoop(d.db->deviceDao().syncServer());
        c.syncServerAppId = server ? server->appId : std::string();
        return c;
    }
    std::shared_ptr<TokenRepository> loadedTokens(RepositoryDevice& d) {
        auto t = std::make_shared<TokenRepository>(d.prefs, d.secrets, accounts.url("/"));
        awaitOnLoop(t->load());
        return t;
    }
    std::size_t requestsTo(const std::string& method, const std::string& path) {
        std::size_t n = 0;
        for (const auto& r : sync.requests())
            if (r.method == method && r.path == path) ++n;
        return n;
    }
};

// The fault: a locked keyring (or none at all) loaded the account as signed out, and every pass
// answered "Sync is paused." although nothing was paused, and nothing retried once it unlocked.
TEST_F(KeyringWaitTest, ALockedKeyringHasItsOwnMessageAndSyncGoesOnOnceItAnswers) {
    RepositoryDevice d("keyring-wait");
    {
        auto t = loadedTokens(d);
        awaitOnLoop(t->login(kUser, "lovelace-1815"));
        awaitOnLoop(t->obtainSyncTokens(kUser, "lovelace-1815"));
        awaitOnLoop(d.repo->enableSync(serverConfig(d), t));
        ASSERT_TRUE(awaitOnLoop(d.repo->fullUpload(nullptr)).success);
    }
    TaskModel task = TaskModel::create(DateTime::now());
    task.content = "KEYRING-WAIT-TASK";
    task.sync.enableSync = true;
    const Uuid taskUuid = awaitOnLoop(d.db->taskDao().insertTask(task));

    d.secrets->setFailing(true);
    auto locked = loadedTokens(d);
    EXPECT_TRUE(locked->keyringUnavailable());
    EXPECT_FALSE(locked->masterKeyUnreadable());
    awaitOnLoop(d.repo->configure(serverConfig(d), locked, nullptr, false));
    EXPECT_TRUE(d.repo->keyringUnavailable());

    const std::size_t before = sync.requests().size();
    const SyncEngine::PassResult waiting = awaitOnLoop(d.repo->syncNow());
    ASSERT_TRUE(waiting.has_value());
    EXPECT_EQ(waiting->second.msg, std::optional<std::string>(keyringUnavailableText()));
    EXPECT_EQ(waiting->first.msg, std::optional<std::string>(keyringUnavailableText()));
    EXPECT_NE(keyringUnavailableText(), SyncRepository::kPausedText);
    EXPECT_EQ(awaitOnLoop(d.repo->fullUpload(nullptr)).msg, keyringUnavailableText());
    awaitOnLoop(d.repo->requestSync());
    runLoopUntil([] { return false; }, std::chrono::milliseconds(1200));
    EXPECT_EQ(sync.requests().size(), before);

    // Unlocked: the next pass asked for reads the keyring again and runs.
    d.secrets->setFailing(false);
    const std::size_t uploads = requestsTo("POST", "/v1/sync/delta");
    const SyncEngine::PassResult ran = awaitOnLoop(d.repo->syncNow());
    ASSERT_TRUE(ran.has_value());
    EXPECT_TRUE(ran->first.success && ran->second.success) << ran->second.msg.value_or("");
    EXPECT_FALSE(d.repo->keyringUnavailable());
    EXPECT_FALSE(locked->keyringUnavailable());
    EXPECT_TRUE(locked->isLoggedIn());
    EXPECT_EQ(requestsTo("POST", "/v1/sync/delta"), uploads + 1);
    EXPECT_TRUE(sync.row(kUser, "independentTasks", taskUuid.toJson()).has_value());
}

}  // namespace
