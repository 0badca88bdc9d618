// The server configuration read from the devices rows of a real database file: the row each
// field comes from, missing rows, the build's URLs standing in for empty stored ones, and the
// provider over the process's database.
#include <gtest/gtest.h>

#include <array>

#include "app/app_providers.hpp"
#include "app/server_config_repository.hpp"
#include "database/device_dao.hpp"
#include "platform/logger.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

std::unique_ptr<AppDatabase> newDatabase(const std::string& name) {
    return AppDatabase::forPath(test::freshDir(name) / "kestrova.db");
}

void setUri(AppDatabase& db, std::string_view identity, const std::string& uri) {
    runUntilComplete(db.run([&](Tx& tx) {
        DevicesCompanion change;
        change.uri = uri;
        const std::array<SqlValue, 1> params{std::string(identity)};
        db.devices().update(tx, change, "identity = ?", params);
    }));
}

std::string storedUri(AppDatabase& db, std::string identity) {
    const auto row = runUntilComplete(db.deviceDao().byIdentity(std::move(identity)));
    return row ? row->uri : "(no row)";
}

// A build configured with its own URLs.
constexpr std::array<DefaultServer, 3> kConfiguredBuild{{
    {"inferServer", "Infer Server", "4f7c2a9e-83d1-4b6e-9a05-c1e8d72b3f64", "https://infer.build.test"},
    {"accountServer", "Account Server", "b2e9d145-6c3a-4f80-8d27-5a91e0c46b1d", "https://account.build.test"},
    {"syncServer", "Sync Server", "9d3f6b80-2e45-4c1a-b7e6-03a8f5d29c71", "https://sync.build.test"},
}};

}  // namespace

// Each field must come from its own row: a mix-up of identities would send the plans to the
// sync service or the tokens to the wrong host.
TEST(ServerConfigRepositoryTest, FieldsComeFromTheirRows) {
    auto db = newDatabase("config-rows");
    setUri(*db, DeviceDao::kInferServer, "https://infer.stored.test");
    setUri(*db, DeviceDao::kSyncServer, "https://sync.stored.test");
    setUri(*db, DeviceDao::kAccountServer, "https://account.stored.test");
    const ServerConfig config = runUntilComplete(ServerConfigRepository(*db, kConfiguredBuild).load());
    EXPECT_EQ(config, (ServerConfig{"https://infer.stored.test", "https://sync.stored.test",
                                    std::string(defaultServers()[2].appId), "Sync Server",
                                    "https://account.stored.test"}));
    EXPECT_EQ(toString(config).rfind("ServerConfig(inferServerUrl: https://infer.stored.test, syncServerUrl: ", 0), 0u);
}

// A file seeded by a build without URLs must work once the build has them, without the file
// being rewritten; a missing row stays empty, since no row means no such service here.
TEST(ServerConfigRepositoryTest, EmptyStoredUrlsTakeTheBuildsAndMissingRowsAreEmpty) {
    auto db = newDatabase("config-fallback");
    setUri(*db, DeviceDao::kInferServer, "");
    setUri(*db, DeviceDao::kSyncServer, "https://sync.stored.test");
    runUntilComplete(db->run([&](Tx& tx) {
        const std::array<SqlValue, 1> params{std::string(DeviceDao::kAccountServer)};
        db->devices().deleteWhere(tx, "identity = ?", params);
    }));
    const ServerConfig config = runUntilComplete(ServerConfigRepository(*db, kConfiguredBuild).load());
    EXPECT_EQ(config.inferServerUrl, "https://infer.build.test");
    EXPECT_EQ(config.syncServerUrl, "https://sync.stored.test");
    EXPECT_EQ(config.accountServerUrl, "");
    EXPECT_EQ(storedUri(*db, std::string(DeviceDao::kInferServer)), "");

    // With no sync row at all, its app id and name are empty too, never absent.
    runUntilComplete(db->run([&](Tx& tx) { db->devices().deleteWhere(tx); }));
    EXPECT_EQ(runUntilComplete(ServerConfigRepository(*db, kConfiguredBuild).load()), ServerConfig{});
}

// The provider reads the process's database once: the seeded sync row is there, and a later
// change of the rows is not followed until the provider is built again.
TEST(ServerConfigRepositoryTest, ProviderReadsTheProcesssDatabaseOnce) {
    ProviderContainer c;
    const ServerConfig first = runUntilComplete(c.future(serverConfigProvider));
    EXPECT_EQ(first.syncServerAppId, defaultServers()[2].appId);
    EXPECT_EQ(first.syncServerName, "Sync Server");
    setUri(appDatabase(), DeviceDao::kInferServer, "https://infer.changed.test");
    EXPECT_EQ(runUntilComplete(c.future(serverConfigProvider)), first);
    c.invalidate(serverConfigProvider);
    EXPECT_EQ(runUntilComplete(c.future(serverConfigProvider)).inferServerUrl, "https://infer.changed.test");
}

// Plain http would carry tokens and the password in clear: only https, or http to this machine
// (the local test servers), is a usable service URL.
TEST(ServerConfigRepositoryTest, ServiceUrlsMustBeHttpsUnlessLoopback) {
    const struct {
        const char* url;
        bool secure;
    } cases[] = {
        {"https://sync.example.com", true},
        {"HTTPS://sync.example.com/api", true},
        {"http://sync.example.com", false},
        {"HTTP://Sync.Example.com:80/x", false},
        {"http://user:pw@sync.example.com", false},
        {"http://10.0.0.5:8080", false},
        {"http://[2001:db8::1]:8080", false},
        {"http://127.0.0.1:43210", true},
        {"http://127.8.9.10", true},
        {"http://128.0.0.1", false},
        {"http://localhost:8080", true},
        {"http://LOCALHOST", true},
        {"http://localhost.example.com", false},
        {"http://127.0.0.1.example.com", false},
        {"http://[::1]:9000", true},
        {"http://0.0.0.0:9000", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSecureServiceUrl(c.url), c.secure) << c.url;
}

// An insecure URL is dropped as the configuration is read, stored or from the build alike, so
// the service counts as not configured and nothing is sent; the log says which row and why,
// without the URL's password.
TEST(ServerConfigRepositoryTest, InsecureUrlsAreDroppedWithALogLine) {
    auto db = newDatabase("config-insecure");
    constexpr std::array<DefaultServer, 3> insecureBuild{{
        {"inferServer", "Infer Server", "4f7c2a9e-83d1-4b6e-9a05-c1e8d72b3f64", "http://infer.build.test"},
        {"accountServer", "Account Server", "b2e9d145-6c3a-4f80-8d27-5a91e0c46b1d", "https://account.build.test"},
        {"syncServer", "Sync Server", "9d3f6b80-2e45-4c1a-b7e6-03a8f5d29c71", "https://sync.build.test"},
    }};
    setUri(*db, DeviceDao::kInferServer, "");
    setUri(*db, DeviceDao::kSyncServer, "http://me:secret@sync.stored.test/api");
    setUri(*db, DeviceDao::kAccountServer, "http://127.0.0.1:4100");
    Logger::instance().clearRecent();
    const ServerConfig config = runUntilComplete(ServerConfigRepository(*db, insecureBuild).load());
    EXPECT_EQ(config.inferServerUrl, "");
    EXPECT_EQ(config.syncServerUrl, "");
    EXPECT_EQ(config.syncServerName, "Sync Server");
    EXPECT_EQ(config.accountServerUrl, "http://127.0.0.1:4100");
    std::vector<std::string> warnings;
    for (const LogEntry& e : Logger::instance().recent())
        if (e.level == LogLevel::warning) warnings.push_back(e.message);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0],
              "Ignoring the inferServer URL http://infer.build.test: a service URL must use https unless it is a "
              "loopback address");
    EXPECT_EQ(warnings[1],
              "Ignoring the syncServer URL http://sync.stored.test: a service URL must use https unless it is a "
              "loopback address");
}
