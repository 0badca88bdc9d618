// The download half of a pass against the test sync service and a real database file: pages
// fetched while the service has more (bounded per pass), the cursors moving only with a page's
// commit, a page that does not apply rolled back and named, a page's synced preferences written
// with it, and the marks that what arrived in clear goes back sealed written with the page.
#include <gtest/gtest.h>

#include <string>

#include "database/app_database.hpp"
#include "database/device_dao.hpp"
#include "database/sql_condition.hpp"
#include "database/user_pref_store.hpp"
#include "model/enum_info.hpp"
#include "model/user_pref_meta.hpp"
#include "platform/master_key_text.hpp"
#include "platform/preference_store.hpp"
#include "sync/sec_helper.hpp"
#include "sync/sync_engine.hpp"
#include "sync_test_fixture.hpp"

using namespace ksv;
using namespace ksv::test;
using DownloadJson = nlohmann::json;

namespace {

class SyncDownloadTest : public SyncServersFixture {
protected:
    SyncDownloadTest()
        : dir(freshDir("download")),
          db(AppDatabase::forPath(dir / "kestrova.db")),
          prefs(std::make_shared<PreferenceStore>(dir / "prefs.json")),
          userPrefs(prefs) {
        const auto server = awaitOnLoop(db->deviceDao().syncServer());
        appId = server->appId;
    }

    SyncApiClient device() {
        SyncApiClientConfig c = config();
        c.appId = appId;
        return SyncApiClient(c);
    }

    // Another device's order rows, one per change.
    void serverHasOrderRows(int count) {
        for (int i = 0; i < count; ++i)
            sync.putRow(kUser, "globalOrders", Uuid::generate().toJson(),
                        DownloadJson{{"entity_type", "task"}, {"entity_uuid", Uuid::generate().toJson()}, {"seq", i},
                             {"created_at", 1000}, {"updated_at", 1000}},
                        1, "client-other");
    }

    void setCursors(std::optional<std::int64_t> server, std::int64_t me) {
        awaitOnLoop(db->run([&](Tx& tx) {
            DevicesCompanion mine = DevicesCompanion::insert({.appId = "client-a", .name = ""});
            mine.identity = std::string("me");
            db->devices().insert(tx, mine);
            db->deviceDao().setLastDownloadAt(tx, me, "");
            if (server) db->deviceDao().setLastDownloadAt(tx, *server, appId);
        }));
    }

    std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> cursors() {
        const auto me = awaitOnLoop(db->deviceDao().me());
        const auto server = awaitOnLoop(db->deviceDao().syncServer());
        return {me ? me->lastDownloadAt : std::nullopt, server->lastDownloadAt};
    }

    std::int64_t orderRows() {
        return awaitOnLoop(db->run([&](Tx& tx) { return static_cast<std::int64_t>(db->globalOrders().select(tx).size()); }));
    }

    DownloadResponse download() {
        return awaitOnLoop(SyncEngine::download(*db, device(), *prefs, &userPrefs, nullptr, nullptr),
                           std::chrono::seconds(60));
    }

    std::size_t downloadRequests() const {
        std::size_t n = 0;
        for (const auto& r : sync.requestsTo("/v1/sync/delta"))
            if (r.method == "GET") ++n;
        return n;
    }

    std::filesystem::path dir;
    std::unique_ptr<AppDatabase> db;
    std::shared_ptr<PreferenceStore> prefs;
    UserPrefStore userPrefs;
    std::string appId;
};

// The fault: a pass that stops after one page although the service has more, leaving the device
// behind until as many further passes have run.
TEST_F(SyncDownloadTest, PagesAreFetchedWhileTheServiceHasMore) {
    serverHasOrderRows(250);
    setCursors(0, 5);
    const DownloadResponse down = download();
    ASSERT_TRUE(down.success) << down.msg.value_or("");
    EXPECT_EQ(down.changes.size(), 250u);
    EXPECT_FALSE(down.hasMore);
    EXPECT_EQ(downloadRequests(), 3u);
    EXPECT_EQ(orderRows(), 250);
    EXPECT_EQ(cursors().second, sync.cursor(kUser));
    EXPECT_GT(cursors().first, 5);
}

// The fault: an endless pass behind a long backlog; the rest waits for the next pass.
TEST_F(SyncDownloadTest, OnePassFetchesAtMostItsBoundOfPages) {
    serverHasOrderRows(SyncEngine::kMaxPagesPerPass * SyncApiClient::kDeltaLimit + 1);
    setCursors(0, 5);
    const DownloadResponse down = download();
    ASSERT_TRUE(down.success);
    EXPECT_TRUE(down.hasMore);
    EXPECT_EQ(downloadRequests(), static_cast<std::size_t>(SyncEngine::kMaxPagesPerPass));
    EXPECT_EQ(orderRows(), SyncEngine::kMaxPagesPerPass * SyncApiClient::kDeltaLimit);
    EXPECT_EQ(cursors().second, sync.cursor(kUser) - 1);
    const DownloadResponse rest = download();
    EXPECT_EQ(rest.changes.size(), 1u);
    EXPECT_FALSE(rest.hasMore);
}

// Without a cursor nothing is asked; an empty page still moves both download marks.
TEST_F(SyncDownloadTest, NoCursorAsksNothingAndAnEmptyPageMovesBothMarks) {
    EXPECT_EQ(download(), DownloadResponse::noDownloadCursor());
    EXPECT_EQ(downloadRequests(), 0u);

    serverHasOrderRows(3);
    setCursors(sync.cursor(kUser), 5);
    const DownloadResponse down = download();
    ASSERT_TRUE(down.success);
    EXPECT_TRUE(down.changes.empty());
    EXPECT_EQ(cursors().second, sync.cursor(kUser));
    EXPECT_GT(cursors().first, 5);
}

// The faults: a page that does not apply stalling the device without a word, leaving half its
// rows, or moving this device's download time (today's generation would then run without the
// other devices' changes). The pages before it stay applied.
TEST_F(SyncDownloadTest, APageThatDoesNotApplyIsRolledBackAndNamed) {
    serverHasOrderRows(100);
    const std::string bad = Uuid::generate().toJson();
    sync.putRow(kUser, "independentTasks", bad, DownloadJson{{"content", "diary entry"}, {"updated_at", "later"}}, 1,
                "client-other");
    setCursors(0, 5);
    const auto before = cursors();
    const DownloadResponse down = download();
    EXPECT_FALSE(down.success);
    const std::string msg = down.msg.value_or("");
    EXPECT_NE(msg.find("independentTasks"), std::string::npos) << msg;
    EXPECT_NE(msg.find(bad), std::string::npos) << msg;
    EXPECT_EQ(msg.find("diary entry"), std::string::npos) << msg;
    EXPECT_EQ(orderRows(), 100);
    const auto after = cursors();
    EXPECT_EQ(after.second, 100);  // after the first page, before the bad one
    EXPECT_NE(after.first, before.first);
    const std::int64_t meAfterFirstPage = *after.first;

    // The next pass asks for the same page again and fails the same way; nothing moves.
    const DownloadResponse again = download();
    EXPECT_FALSE(again.success);
    EXPECT_EQ(cursors(), std::make_pair(std::optional<std::int64_t>(meAfterFirstPage), std::optional<std::int64_t>(100)));
    EXPECT_EQ(awaitOnLoop(db->run([&](Tx& tx) { return db->independentTasks().select(tx).size(); })), 0u);
}

// The fault: a page's synced preferences lost or applied without the page (a crash between the
// two would otherwise lose them for good, the cursor having moved on).
TEST_F(SyncDownloadTest, APagesSyncedPreferencesAreStoredWithIt) {
    const std::string list = DownloadJson::array({DownloadJson{{"name", "tea"}}.dump()}).dump();
    sync.putRow(kUser, "userPreferences", Uuid::generate().toJson(),
                DownloadJson{{"key", "ksvTaskCountdowns"}, {"value", list}, {"deleted", false}, {"created_at", 7}, {"updated_at", 9}},
                1, "client-other");
    serverHasOrderRows(1);
    setCursors(0, 5);
    ASSERT_TRUE(download().success);
    const std::vector<std::string> expected{DownloadJson{{"name", "tea"}}.dump()};
    EXPECT_EQ(prefs->getStringList("ksvTaskCountdowns"), expected);
    ASSERT_TRUE(userPrefs.readMeta("ksvTaskCountdowns"));
    EXPECT_EQ(userPrefs.readMeta("ksvTaskCountdowns")->syncStatus, SyncStatus::applied);
    EXPECT_FALSE(prefs->hasPendingWrites());
}

// The fault: at a device with the key, the mark that a row or synced preference received in
// clear must go back up sealed was written in a transaction of its own after the page and its
// cursor had committed. When that write failed (or the process ended before it), the values
// stayed in clear at the service for good: the cursor had moved past them and no later page
// brought them again. Here the mark's write fails: the page goes back with it, the next download
// brings it again and marks it, and the upload sends both values sealed.
TEST_F(SyncDownloadTest, AMarkToSealAgainThatFailsTakesItsPageBackWithIt) {
    const SecHelper helper(generateMasterKey());
    const std::string task = Uuid::generate().toJson();
    sync.putRow(kUser, "independentTasks", task,
                DownloadJson{{"content", "WRITTEN-BEFORE-THE-KEY"}, {"created_at", 1000}, {"updated_at", 1000}}, 1,
                "client-other");
    const std::string list = DownloadJson::array({DownloadJson{{"name", "FOCUS-BEFORE-THE-KEY"}}.dump()}).dump();
    const std::string countdowns = Uuid::generate().toJson();
    sync.putRow(kUser, "userPreferences", countdowns,
                DownloadJson{{"key", "ksvTaskCountdowns"}, {"value", list}, {"deleted", false}, {"created_at", 7}, {"updated_at", 9}},
                1, "client-other");
    setCursors(0, 5);
    awaitOnLoop(db->run([&](Tx& tx) {
        db->deviceDao().setLastUploadAt(tx, 5, "");
        tx.execute("CREATE TRIGGER refuse_mark BEFORE UPDATE OF sync_status ON independent_tasks "
                   "WHEN NEW.sync_status = 'pending' BEGIN SELECT RAISE(ABORT, 'the mark cannot be written'); END");
    }));
    const auto taskStatus = [&]() -> std::optional<std::string> {
        return awaitOnLoop(db->run([&](Tx& tx) -> std::optional<std::string> {
            const std::array<SqlValue, 1> key{uuidValue(Uuid::fromJson(DownloadJson(task)))};
            const auto row = db->independentTasks().selectOne(tx, "uuid = ?", key);
            if (!row) return std::nullopt;
            return std::string(enumName(row->syncStatus));
        }));
    };
    const auto run = [&] {
        return awaitOnLoop(SyncEngine::download(*db, device(), *prefs, &userPrefs, nullptr, &helper),
                           std::chrono::seconds(60));
    };

    const DownloadResponse refused = run();
    EXPECT_FALSE(refused.success);
    EXPECT_NE(refused.msg.value_or("").find("the mark cannot be written"), std::string::npos) << refused.msg.value_or("");
    EXPECT_EQ(taskStatus(), std::nullopt);
    EXPECT_FALSE(prefs->getStringList("ksvTaskCountdowns"));
    EXPECT_EQ(cursors().second, 0);

    awaitOnLoop(db->run([&](Tx& tx) { tx.execute("DROP TRIGGER refuse_mark"); }));
    ASSERT_TRUE(run().success);
    EXPECT_EQ(taskStatus(), "pending");
    ASSERT_TRUE(userPrefs.readMeta("ksvTaskCountdowns"));
    EXPECT_EQ(userPrefs.readMeta("ksvTaskCountdowns")->syncStatus, SyncStatus::pending);
    EXPECT_EQ(cursors().second, sync.cursor(kUser));

    const UploadResponse up =
        awaitOnLoop(SyncEngine::upload(*db, device(), *prefs, &userPrefs, nullptr, &helper), std::chrono::seconds(60));
    ASSERT_TRUE(up.success) << up.msg.value_or("");
    const std::string content = sync.row(kUser, "independentTasks", task)->data.value("content", "");
    ASSERT_TRUE(hasEnvelopeForm(content)) << content;
    EXPECT_EQ(helper.decryptValue(content), "WRITTEN-BEFORE-THE-KEY");
    const std::string value = sync.row(kUser, "userPreferences", countdowns)->data.value("value", "");
    ASSERT_TRUE(hasEnvelopeForm(value)) << value;
    EXPECT_EQ(DownloadJson::parse(helper.decryptValue(value)), DownloadJson::parse(list));
    EXPECT_EQ(taskStatus(), "applied");
}

}  // namespace
