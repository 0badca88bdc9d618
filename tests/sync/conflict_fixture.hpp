// Devices signed in to the test services for the conflict tests, and a local task in conflict
// beside the service's own version.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/token_repository.hpp"
#include "database/app_database.hpp"
#include "database/device_dao.hpp"
#include "database/sql_condition.hpp"
#include "database/task_dao.hpp"
#include "support/test_env.hpp"
#include "sync/sync_repository.hpp"
#include "sync/repository_device.hpp"
#include "sync/sync_test_fixture.hpp"

namespace ksv::test {

using ConflictDevice = RepositoryDevice;

// Puts one device's database and the test sync service into a chosen state of disagreement, so a
// test can resolve it and then compare both sides. A test calls enable() first, since resolving
// goes through the device's repository, then conflictedTask(), and reads the outcome with row()
// and resolveRequests().
class ConflictServiceTest : public SyncServersFixture {
protected:
    void enable(ConflictDevice& d, std::optional<std::string> keyText = std::nullopt) {
        ServerConfig c;
        c.syncServerUrl = sync.url("/");
        c.accountServerUrl = accounts.url("/");
        const std::optional<Device> server = awaitOnLoop(d.db->deviceDao().syncServer());
        // A device with no stored sync server passes an empty id.
        c.syncServerAppId = server ? server->appId : std::string();
        auto t = std::make_shared<TokenRepository>(d.prefs, d.secrets, accounts.url("/"));
        awaitOnLoop(t->load());
        awaitOnLoop(t->login(kUser, "lovelace-1815"));
        awaitOnLoop(t->obtainSyncTokens(kUser, "lovelace-1815"));
        // Set before enableSync gets the repository; without a key text the device stays keyless
        // and sees sealed cloud values as sealed.
        if (keyText) awaitOnLoop(t->setMasterKeyText(*keyText));
        awaitOnLoop(d.repo->enableSync(c, t));
    }
    // A local task in conflict at `version`, and the service holding `cloudVersion` of it.
    Uuid conflictedTask(ConflictDevice& d, std::int64_t version, std::int64_t cloudVersion) {
        TaskModel task = TaskModel::create(DateTime::now());
        task.content = "local content";
        const Uuid u = awaitOnLoop(d.db->taskDao().insertTask(task));
        const std::array<SqlValue, 2> p{version, uuidValue(u)};
        // Plain SQL forces the conflict state and version onto the inserted row, with no upload
        // needed to provoke them.
        awaitOnLoop(d.db->run([&](Tx& tx) {
            tx.execute("UPDATE independent_tasks SET sync_status = 'conflict', version = ? WHERE uuid = ?", p);
        }));
        // Stored under the same uuid, so the versions decide the verdict: 2 against 2 is accepted
        // and becomes 3, while 2 against 5 returns the cloud's version as newer.
        sync.putRow(kUser, "independentTasks", u.toJson(), SyncJson::parse(R"({"content": "cloud content"})"), cloudVersion,
                    "client-b");
        return u;
    }
    IndependentTask row(ConflictDevice& d, const Uuid& u) {
        const std::array<SqlValue, 1> p{uuidValue(u)};
        // The row must exist, as the result is dereferenced unchecked.
        return *awaitOnLoop(d.db->run([&](Tx& tx) { return d.db->independentTasks().selectOne(tx, "uuid = ?", p); }));
    }
    // Counts from the server's start, so compare it before and after a call.
    std::size_t resolveRequests() { return sync.requestsTo("/v1/sync/resolve").size(); }
};

}  // namespace ksv::test
