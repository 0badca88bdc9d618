// The upload of a pass against the test sync service on 127.0.0.1: nothing sent without a
// baseline or without pending rows, the verdict and cursors written back, payloads sealed with a
// master key, and an upload whose answer was lost sent again under its request id, without false
// conflicts and without losing an edit made meanwhile.
#include <gtest/gtest.h>

#include "database/app_database.hpp"
#include "database/device_dao.hpp"
#include "database/now_epoch_ms.hpp"
#include "database/portable_row.hpp"
#include "database/sql_condition.hpp"
#include "platform/preference_store.hpp"
#include "sync/change_batch.hpp"
#include "sync/delta_upload.hpp"
#include "sync/sec_helper.hpp"
#include "sync_test_fixture.hpp"

using namespace ksv;

namespace {

class DeltaUploadTest : public test::SyncServersFixture {
protected:
    DeltaUploadTest() {
        std::optional<Device> server = test::awaitOnLoop(db->deviceDao().syncServer());
        serverAppId = server->appId;
        SyncApiClientConfig c = config();
        c.appId = serverAppId;
        client.emplace(c);
    }

    void setMe(std::optional<std::int64_t> lastUploadAt) {
        test::awaitOnLoop(db->run([&](Tx& tx) {
            auto me = DevicesCompanion::insert({.appId = "client-a", .name = "me"});
            me.identity = std::string("me");
            me.lastUploadAt = lastUploadAt;
            db->devices().insert(tx, me);
        }));
    }
    // A clipping item as a local write leaves it: pending, stamped a moment ago (a row stamped in
    // the upload's own millisecond rightly stays pending after it).
    Uuid addPendingItem(const std::string& content) {
        const Uuid uuid = Uuid::generate();
        DownloadChange c;
        c.entity = "clippingItems";
        c.operation = "add";
        c.uuid = uuid;
        c.data = {{"content", content}};
        const std::vector<DownloadChange> page{c};
        test::awaitOnLoop(db->transaction([&](Tx& tx) -> Task<void> {
            co_await applyChangeBatch(tx, *db, page, 0, "", nullptr);
        }));
        exec("UPDATE clipping_items SET sync_status = 'pending', version = 0, updated_at = " +
             std::to_string(nowEpochMs() - 1) + " WHERE content = '" + content + "'");
        return uuid;
    }
    void exec(const std::string& sql) {
        test::awaitOnLoop(db->run([&](Tx& tx) { tx.execute(sql); }));
    }
    SyncJson itemRow(const Uuid& uuid) {
        return test::awaitOnLoop(db->run([&](Tx& tx) {
            const std::array<SqlValue, 1> key{uuidValue(uuid)};
            return rowToJson(db->clippingItems().selectOne(tx, "uuid = ?", key)->toColumnMap());
        }));
    }
    UploadResponse upload(const SecHelper* helper = nullptr) {
        return test::awaitOnLoop(uploadPendingChanges(*db, *client, *prefs, nullptr, nullptr, helper));
    }
    std::vector<std::string> uploadRequestIds() {
        std::vector<std::string> ids;
        for (const auto& r : sync.requestsTo("/v1/sync/delta"))
            if (r.method == "POST") ids.push_back(nlohmann::json::parse(r.body).value("request_id", ""));
        return ids;
    }

    std::filesystem::path dir = test::freshDir("delta-upload");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(dir / "kestrova.db");
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir / "prefs.json");
    std::string serverAppId;
    std::optional<SyncApiClient> client;
};

}  // namespace

// Without a baseline a delta would send rows the server cannot place; with nothing pending there
// is nothing to ask. Neither may reach the server.
TEST_F(DeltaUploadTest, NoBaselineOrNothingPendingSendsNoRequest) {
    addPendingItem("a");
    EXPECT_EQ(upload(), UploadResponse::noUploadBaseline());
    setMe(std::nullopt);
    EXPECT_EQ(upload(), UploadResponse::noUploadBaseline());
    exec("UPDATE devices SET last_upload_at = 1 WHERE identity = 'me'");
    exec("UPDATE clipping_items SET sync_status = 'applied'");
    EXPECT_EQ(upload(), UploadResponse::nothingToSend());
    EXPECT_TRUE(sync.requestsTo("/v1/sync/delta").empty());
}

// The verdict must reach the rows, the cursors must move, and with a key the server must hold
// envelopes only.
TEST_F(DeltaUploadTest, AnAnsweredUploadWritesVersionsStatusesAndCursors) {
    setMe(1);
    const Uuid item = addPendingItem("secret note");
    SecHelper helper(std::vector<std::uint8_t>(32, 7));
    const UploadResponse answer = upload(&helper);
    ASSERT_TRUE(answer.success) << answer.msg.value_or("");
    const SyncJson row = itemRow(item);
    EXPECT_EQ(row["sync_status"], "applied");
    EXPECT_EQ(row["version"], 1);
    const auto stored = sync.row(kUser, "clippingItems", item.toJson());
    ASSERT_TRUE(stored);
    const std::string content = stored->data.value("content", "");
    EXPECT_TRUE(content.starts_with("v1.")) << content;
    EXPECT_EQ(helper.decryptValue(content), "secret note");
    const auto me = test::awaitOnLoop(db->deviceDao().me());
    EXPECT_GT(*me->lastUploadAt, 1);
    EXPECT_EQ(test::awaitOnLoop(db->deviceDao().syncServer())->lastUploadAt, sync.cursor(kUser));
    EXPECT_FALSE(prefs->get(kUploadInFlightKey));
    EXPECT_EQ(upload(), UploadResponse::nothingToSend());
}

// The server stored the upload but its answer was lost: sending the rows again under a new id
// would make every one a conflict, and a fresh start time would mark an edit made meanwhile as
// sent.
TEST_F(DeltaUploadTest, AnUploadWhoseAnswerWasLostIsSentAgainUnderItsRequestId) {
    setMe(1);
    const Uuid kept = addPendingItem("kept");
    const Uuid edited = addPendingItem("edited");
    sync.setUploadAnswer(test::TestSyncServer::UploadAnswer::dropped);
    EXPECT_FALSE(upload().success);
    ASSERT_TRUE(sync.row(kUser, "clippingItems", kept.toJson()));
    EXPECT_EQ(itemRow(kept)["sync_status"], "pending");
    EXPECT_TRUE(prefs->get(kUploadInFlightKey));

    // Edited locally after the lost upload started.
    exec("UPDATE clipping_items SET content = 'edited again', updated_at = " + std::to_string(nowEpochMs() + 5) +
         " WHERE content = 'edited'");
    sync.setUploadAnswer(test::TestSyncServer::UploadAnswer::normal);
    const UploadResponse again = upload();
    ASSERT_TRUE(again.success) << again.msg.value_or("");
    const auto ids = uploadRequestIds();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], ids[1]);
    for (const auto& [entity, list] : again.results)
        for (const auto& r : list) EXPECT_EQ(r.status, SyncStatus::applied) << entity;
    EXPECT_EQ(itemRow(kept)["sync_status"], "applied");
    EXPECT_EQ(itemRow(kept)["version"], 1);
    EXPECT_EQ(itemRow(edited)["sync_status"], "pending");
    EXPECT_EQ(itemRow(edited)["version"], 1);
    EXPECT_FALSE(prefs->get(kUploadInFlightKey));

    // The edit goes up next, as an update of the version the server holds.
    const UploadResponse third = upload();
    ASSERT_TRUE(third.success);
    EXPECT_NE(uploadRequestIds().back(), ids[0]);
    EXPECT_EQ(itemRow(edited)["sync_status"], "applied");
    EXPECT_EQ(itemRow(edited)["version"], 2);
    EXPECT_EQ(sync.row(kUser, "clippingItems", edited.toJson())->data.value("content", ""), "edited again");
    EXPECT_EQ(upload(), UploadResponse::nothingToSend());
}

// A baseline set after the lost upload (a full transfer does so) supersedes it: sending it again
// would write its old start back as the baseline.
TEST_F(DeltaUploadTest, ALostUploadOlderThanTheBaselineIsNotSentAgain) {
    setMe(1);
    addPendingItem("a");
    sync.setUploadAnswer(test::TestSyncServer::UploadAnswer::dropped);
    EXPECT_FALSE(upload().success);
    sync.setUploadAnswer(test::TestSyncServer::UploadAnswer::normal);
    exec("UPDATE devices SET last_upload_at = " + std::to_string(nowEpochMs() + 1000) + " WHERE identity = 'me'");
    EXPECT_TRUE(upload().success);
    const auto ids = uploadRequestIds();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_FALSE(prefs->get(kUploadInFlightKey));
}
