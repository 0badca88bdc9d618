// The devices rows through their data-access object: lookups by identity, the client list and
// the two sync marks with their row selection, on real database files.
#include <gtest/gtest.h>

#include <memory>

#include "database/app_database.hpp"
#include "database/default_servers.hpp"
#include "database/device_dao.hpp"
#include "db_fixture.hpp"
#include "platform/errors.hpp"
#include "platform/run.hpp"

using namespace ksv;

namespace {

class DeviceDaoTest : public ::testing::Test {
protected:
    void SetUp() override { db = AppDatabase::forPath(test::newDatabasePath("devices")); }

    void addRow(const std::string& appId, const std::string& identity, const std::string& name = "") {
        runUntilComplete(db->run([&](Tx& tx) {
            auto row = DevicesCompanion::insert({.appId = appId, .name = name});
            row.identity = identity;
            db->devices().insert(tx, row);
        }));
    }
    std::vector<Device> allRows() {
        return runUntilComplete(db->run([&](Tx& tx) { return db->devices().select(tx, {}, {}, "id"); }));
    }
    DeviceDao& dao() { return db->deviceDao(); }

    std::unique_ptr<AppDatabase> db;
};

}  // namespace

// The lookups must find the seeded server rows by identity and no "me" row on a new file; a
// query on the wrong column or identity text would hand the sync engine another row.
TEST_F(DeviceDaoTest, NewFileHasTheThreeServerRowsAndNoMe) {
    const auto infer = runUntilComplete(dao().inferServer());
    const auto account = runUntilComplete(dao().accountServer());
    const auto sync = runUntilComplete(dao().syncServer());
    ASSERT_TRUE(infer && account && sync);
    EXPECT_EQ(infer->name, "Infer Server");
    EXPECT_EQ(account->name, "Account Server");
    EXPECT_EQ(sync->name, "Sync Server");
    EXPECT_EQ(sync->appId, defaultServers()[2].appId);
    EXPECT_NE(infer->appId, account->appId);
    EXPECT_NE(account->appId, sync->appId);
    EXPECT_FALSE(runUntilComplete(dao().me()).has_value());
    EXPECT_TRUE(runUntilComplete(dao().clients()).empty());
}

// An identity that should be unique but is not must fail loudly rather than pick one row.
TEST_F(DeviceDaoTest, TwoRowsOfOneIdentityAreAnError) {
    addRow("client-1", "me");
    addRow("client-2", "me");
    try {
        runUntilComplete(dao().me());
        FAIL() << "two rows were accepted";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "Too many elements");
    }
}

// The client list must hold this device as well as the others, in table order, and nothing of
// the server rows or former "me" rows (empty identity).
TEST_F(DeviceDaoTest, ClientsAreMeAndTheOtherDevicesInTableOrder) {
    addRow("client-b", "client", "Laptop");
    addRow("client-old", "", "Old");
    addRow("client-me", "me");
    addRow("client-a", "client", "Phone");
    std::vector<std::string> ids;
    for (const auto& d : runUntilComplete(dao().clients())) ids.push_back(d.appId);
    EXPECT_EQ(ids, (std::vector<std::string>{"client-b", "client-me", "client-a"}));
}

// The empty key must mark only this device's row and only the one column; another key marks the
// row with that app id; a key that selects nothing changes nothing and raises nothing.
TEST_F(DeviceDaoTest, MarksChangeOneColumnOfTheSelectedRow) {
    const std::string syncAppId(defaultServers()[2].appId);
    // Without a "me" row the empty key finds nothing.
    EXPECT_EQ(runUntilComplete(dao().setLastDownloadAt(5, "")), 0);
    EXPECT_EQ(runUntilComplete(dao().setLastUploadAt(5, "no-such-app-id")), 0);

    addRow("client-me", "me", "This one");
    addRow("client-other", "client", "Other");
    const auto before = allRows();

    EXPECT_EQ(runUntilComplete(dao().setLastUploadAt(111, "")), 1);
    EXPECT_EQ(runUntilComplete(dao().setLastDownloadAt(222, syncAppId)), 1);
    EXPECT_EQ(runUntilComplete(dao().setLastDownloadAt(333, "no-such-app-id")), 0);

    const auto after = allRows();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        Device expected = before[i];
        if (expected.identity == "me") expected.lastUploadAt = 111;
        if (expected.appId == syncAppId) expected.lastDownloadAt = 222;
        EXPECT_EQ(after[i], expected) << "row " << i;
    }
}

// Registering stores the new client id as this device's row: a row that has the id already keeps
// its identity and loses only name and URL; otherwise the old "me" rows are demoted first, so
// there is never a second "me" (which would fail every later lookup of this device).
TEST_F(DeviceDaoTest, StoreMyClientIdMakesOneMeRow) {
    struct Expected {
        std::string appId;
        std::string identity;
        std::string name;
    };
    struct Case {
        const char* what;
        std::vector<Expected> before;
        std::vector<Expected> after;  // the rows that are not servers, in id order
        std::string meAppId;
    };
    const std::vector<Case> cases = {
        {"first registration", {}, {{"new-id", "me", ""}}, "new-id"},
        {"an earlier me is demoted", {{"old-id", "me", ""}}, {{"old-id", "", ""}, {"new-id", "me", ""}}, "new-id"},
        {"a known client keeps its identity", {{"new-id", "client", "Phone"}, {"old-id", "me", ""}},
         {{"new-id", "client", ""}, {"old-id", "me", ""}}, "old-id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db = AppDatabase::forPath(test::newDatabasePath("client-id"));
        for (const Expected& row : c.before) addRow(row.appId, row.identity, row.name);
        runUntilComplete(dao().storeMyClientId("new-id"));
        std::vector<Expected> seen;
        for (const Device& d : allRows())
            if (d.identity != "syncServer" && d.identity != "accountServer" && d.identity != "inferServer")
                seen.push_back({d.appId, d.identity, d.name});
        ASSERT_EQ(seen.size(), c.after.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].appId, c.after[i].appId) << i;
            EXPECT_EQ(seen[i].identity, c.after[i].identity) << i;
            EXPECT_EQ(seen[i].name, c.after[i].name) << i;
        }
        EXPECT_EQ(runUntilComplete(dao().me())->appId, c.meAppId);
    }
}
