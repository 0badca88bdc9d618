// Sync passes of separate device processes (ksv_sync_peer) when things go wrong: an upload
// answer lost after the service stored it, access tokens that expire mid-pass, refreshes the
// account service refuses, a downloaded page that does not apply, and a device killed with
// SIGKILL again and again while it applies a thousand changes, one killed at a set page of a long
// download, one killed inside the write-back of an upload, one killed inside the import of a
// full download, and one with the key killed while it takes in values another device sent in
// clear.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <ostream>
#include <set>
#include <string>

#include "model/uuid.hpp"
#include "peer_fixture.hpp"
#include "platform/master_key_text.hpp"
#include "sync/sec_helper.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

class PeerFaultTest : public PeerScenario {
protected:
    std::vector<RecordedRequest> uploads() const {
        std::vector<RecordedRequest> out;
        for (const auto& r : sync.requestsTo("/v1/sync/delta"))
            if (r.method == "POST") out.push_back(r);
        return out;
    }
    // Waits for a peer started with --stop-at to stop there (inside whatever it was doing), then
    // kills it with SIGKILL.
    void stopAndKill(std::unique_ptr<PeerProcess> running) {
        ASSERT_TRUE(runLoopUntil([&] { return running->finished() || running->output().contains("stoppedAt"); },
                                 std::chrono::seconds(60)));
        ASSERT_FALSE(running->finished()) << "the peer ended before its stop: " << running->output().dump();
        running->killHard();
        EXPECT_TRUE(running->killedBySignal());
    }
    // Each row of `mine` is on `theirs` once, with the same version and content, applied.
    static void expectSameRows(const PeerJson& mine, const PeerJson& theirs) {
        for (const char* entity : {"independentTasks", "globalOrders"}) {
            const auto a = rowsByUuid(mine, entity);
            const auto b = rowsByUuid(theirs, entity);
            EXPECT_EQ(theirs.at(entity).size(), b.size()) << entity;  // no uuid twice
            ASSERT_EQ(b.size(), a.size()) << entity;
            for (const auto& [uuid, row] : a) {
                ASSERT_EQ(b.count(uuid), 1u) << entity;
                EXPECT_EQ(b.at(uuid).at("version"), row.at("version")) << entity;
                EXPECT_EQ(b.at(uuid).at("sync_status"), "applied") << entity;
                if (row.contains("content")) {
                    EXPECT_EQ(b.at(uuid).at("content"), row.at("content"));
                }
            }
        }
    }
    // Every task and order row of `device` applied at version 1, as the service holds it.
    void expectAppliedAtFirstVersion(const PeerJson& device) {
        for (const char* entity : {"independentTasks", "globalOrders"}) {
            for (const auto& [uuid, row] : rowsByUuid(device, entity)) {
                EXPECT_EQ(row.at("sync_status"), "applied") << entity;
                EXPECT_EQ(row.at("version"), 1) << entity;
                EXPECT_EQ(sync.row(kUser, entity, uuid)->version, 1) << entity;
            }
        }
    }
    static std::string requestIdOf(const RecordedRequest& r) {
        return PeerJson::parse(r.body).at("request_id").get<std::string>();
    }
};

bool peerLogHas(const PeerJson& out, const std::string& line) {
    for (const auto& l : out.at("log"))
        if (l.get<std::string>().starts_with(line)) return true;
    return false;
}

// The fault: the service stored an upload whose answer never arrived; sending the rows again as
// new adds makes every one a conflict.
TEST_F(PeerFaultTest, AnAnswerDroppedAfterStoringEndsAppliedOnceAtTheNextPass) {
    joinPeer("a");
    const std::string task = peer("a", {"add-task", "Water plants"}).at("uuid");
    sync.setUploadAnswer(TestSyncServer::UploadAnswer::dropped);
    const PeerJson lost = peer("a", {"pass"});
    EXPECT_EQ(lost.at("state"), "failed");
    ASSERT_TRUE(sync.row(kUser, "independentTasks", task).has_value());
    EXPECT_EQ(rowsByUuid(dump("a"), "independentTasks").at(task).at("sync_status"), "pending");

    sync.setUploadAnswer(TestSyncServer::UploadAnswer::normal);
    const PeerJson again = peer("a", {"pass"});
    ASSERT_EQ(again.at("state"), "completed") << again.dump();
    expectAppliedAtFirstVersion(dump("a"));
}

// The fault: an expired access token failing the pass, refreshing more than once, or resending
// the upload under a new request id (which the service would store twice).
TEST_F(PeerFaultTest, AccessTokensExpiringMidPassRefreshOnceAndResendTheSameRequest) {
    joinPeer("a");
    const std::string task = peer("a", {"add-task", "Call the bank"}).at("uuid");
    const std::size_t refreshesBefore = accounts.refreshCount();
    sync.expireTokensAtNextUpload();
    const PeerJson pass = peer("a", {"pass"});
    ASSERT_EQ(pass.at("state"), "completed") << pass.dump();
    EXPECT_EQ(accounts.refreshCount() - refreshesBefore, 1u);
    const auto sent = uploads();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(requestIdOf(sent[0]), requestIdOf(sent[1]));
    EXPECT_EQ(sync.row(kUser, "independentTasks", task)->version, 1);
    EXPECT_EQ(rowsByUuid(dump("a"), "independentTasks").at(task).at("sync_status"), "applied");
}

// The fault: a refused refresh reported as success, or rows lost with the failed pass.
TEST_F(PeerFaultTest, RefusedRefreshesFailThePassAndTheRowsGoUpAfterSigningInAgain) {
    joinPeer("a");
    // With a key the upload goes first (a device without one would first look at the account's
    // data, and that look would meet the refusal instead).
    peer("a", {"set-key", masterKeyToText(generateMasterKey())});
    const std::string task = peer("a", {"add-task", "Pay rent"}).at("uuid");
    accounts.refuseRefreshes(true);
    accounts.expireAccessTokens();
    const PeerJson failed = peer("a", {"pass"});
    EXPECT_EQ(failed.at("state"), "failed");
    EXPECT_FALSE(failed.at("upload").at("success").get<bool>());
    EXPECT_FALSE(failed.at("upload").at("msg").get<std::string>().empty());
    EXPECT_TRUE(peerLogHas(failed, "upload failed"));
    EXPECT_FALSE(sync.row(kUser, "independentTasks", task).has_value());
    EXPECT_EQ(rowsByUuid(dump("a"), "independentTasks").at(task).at("sync_status"), "pending");

    accounts.refuseRefreshes(false);
    peer("a", {"signin", kUser, kPassword});
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    EXPECT_EQ(sync.row(kUser, "independentTasks", task)->version, 1);
    EXPECT_EQ(rowsByUuid(dump("a"), "independentTasks").at(task).at("sync_status"), "applied");
}

// The faults: a page that cannot be applied stalling the device at the same cursor without a
// word, the message carrying values, or this device's download time moving although nothing of
// the page was stored.
TEST_F(PeerFaultTest, APageThatDoesNotApplyEndsThePassNamingTheChange) {
    joinPeer("b");
    const PeerJson before = dump("b");
    const std::string bad = Uuid::generate().toJson();
    sync.putRow(kUser, "independentTasks", bad, PeerJson{{"content", "very private words"}, {"updated_at", "soon"}}, 1,
                "client-x");
    for (int attempt = 0; attempt < 2; ++attempt) {
        const PeerJson pass = peer("b", {"pass"});
        EXPECT_EQ(pass.at("state"), "failed");
        const std::string msg = pass.at("download").at("msg").get<std::string>();
        EXPECT_NE(msg.find("independentTasks"), std::string::npos) << msg;
        EXPECT_NE(msg.find(bad), std::string::npos) << msg;
        EXPECT_EQ(msg.find("very private words"), std::string::npos) << msg;
        for (const auto& line : pass.at("log")) EXPECT_EQ(line.get<std::string>().find("very private words"), std::string::npos);
    }
    const PeerJson after = dump("b");
    EXPECT_EQ(after.at("devices"), before.at("devices"));
    EXPECT_TRUE(after.at("independentTasks").empty());
}

// The fault: a kill between a page's rows and its cursor (or between the rows and the synced
// preferences) leaving a damaged file, a change applied twice, or one lost for good.
TEST_F(PeerFaultTest, KilledAgainAndAgainWhileApplyingAThousandChangesEndsWithEachOnce) {
    joinPeer("a");
    joinPeer("b");
    joinPeer("reference");
    const PeerJson made = peer("a", {"add-tasks", "500", "Chore"});
    const std::string first = made.at("uuids").at(0);
    peer("a", {"countdown", first, "Chore timer", "900"});
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");

    // How long one undisturbed device takes for the whole download.
    const auto t0 = std::chrono::steady_clock::now();
    const PeerJson reference = peer("reference", {"pass"});
    const auto whole = std::chrono::steady_clock::now() - t0;
    ASSERT_EQ(reference.at("state"), "completed");
    EXPECT_EQ(reference.at("download").at("changes"), 1001);
    EXPECT_FALSE(reference.at("download").at("hasMore").get<bool>());

    constexpr int kKills = 8;
    for (int k = 1; k <= kKills; ++k) {
        auto passing = startPeer("b", {"pass"});
        const auto killAt = std::chrono::steady_clock::now() + whole * k / (kKills + 1);
        runLoopUntil([&] { return passing->finished() || std::chrono::steady_clock::now() >= killAt; },
                     std::chrono::seconds(60));
        passing->killHard();
        EXPECT_EQ(peer("b", {"integrity"}).at("integrity"), "ok") << "after kill " << k;
        const PeerJson partial = dump("b");
        RecordProperty("tasks_after_kill_" + std::to_string(k), static_cast<int>(partial.at("independentTasks").size()));
    }

    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    const PeerJson a = dump("a");
    const PeerJson b = dump("b");
    expectSameRows(a, b);
    const PeerJson countdowns = b.at("userPreferences").at("ksvTaskCountdowns");
    ASSERT_TRUE(countdowns.at("value").is_array());
    ASSERT_EQ(countdowns.at("value").size(), 1u);
    EXPECT_EQ(PeerJson::parse(countdowns.at("value").at(0).get<std::string>()).at("name"), "Chore timer");
    EXPECT_EQ(countdowns.at("meta").at("sync_status"), "applied");

    // Cursors: the service's position after everything, and this device's download time set.
    const PeerJson server = [&] {
        for (const auto& d : b.at("devices"))
            if (d.at("identity") == "syncServer") return d;
        return PeerJson();
    }();
    EXPECT_EQ(server.at("last_download_at"), sync.cursor(kUser));
    for (const auto& d : b.at("devices"))
        if (d.at("identity") == "me") {
            EXPECT_TRUE(d.at("last_download_at").is_number());
        }
    // A further pass has nothing to send or fetch.
    const PeerJson settled = peer("b", {"pass"});
    EXPECT_TRUE(settled.at("upload").at("results").empty());
    EXPECT_EQ(settled.at("download").at("changes"), 0);
}

// The faults: a kill inside a page of a long download leaving a damaged file, a row half
// written, a page applied without its cursor (or the cursor without its rows), or rows that
// never come once the device passes again.
TEST_F(PeerFaultTest, KilledInsideTheSecondPageOfADownloadKeepsEachRowBeforeOrAfter) {
    joinPeer("a");
    joinPeer("b");
    peer("a", {"add-tasks", "200", "Chore"});
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    const auto beforeRows = rowsByUuid(dump("b"), "independentTasks");
    ASSERT_EQ(beforeRows.size(), 200u);
    EXPECT_EQ(peer("a", {"edit-all", " (moved)"}).at("edited"), 200);
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    const auto afterRows = rowsByUuid(dump("a"), "independentTasks");
    const std::int64_t serverCursor = sync.cursor(kUser);

    // 200 updates come as two pages of 100; the second page is stopped inside its transaction.
    stopAndKill(startPeer("b", {"--stop-at", "Downloaded page written", "--stop-after", "2", "pass"}));
    EXPECT_EQ(peer("b", {"integrity"}).at("integrity"), "ok");
    const PeerJson killed = dump("b");
    int moved = 0;
    for (const auto& [uuid, row] : rowsByUuid(killed, "independentTasks")) {
        const std::string content = row.at("content");
        if (content == afterRows.at(uuid).at("content")) {
            ++moved;
            EXPECT_EQ(row.at("version"), afterRows.at(uuid).at("version"));
            EXPECT_EQ(row.at("sync_status"), "applied");
        } else {
            EXPECT_EQ(row, beforeRows.at(uuid));
        }
    }
    EXPECT_EQ(moved, 100);  // the first page, committed with its cursor
    RecordProperty("tasks_moved_after_kill", moved);
    for (const auto& d : killed.at("devices"))
        if (d.at("identity") == "syncServer") {
            EXPECT_LT(d.at("last_download_at").get<std::int64_t>(), serverCursor);
        }

    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    const PeerJson b = dump("b");
    expectSameRows(dump("a"), b);
    for (const auto& d : b.at("devices"))
        if (d.at("identity") == "syncServer") {
            EXPECT_EQ(d.at("last_download_at"), serverCursor);
        }
}

// The faults: a kill inside an upload's write-back leaving a damaged file or a part of the
// verdicts, or the rows sent again as new ones afterwards (the service would store them twice or
// answer conflict), or a change lost.
TEST_F(PeerFaultTest, KilledInsideAnUploadsWriteBackSendsTheSameUploadAgainAndLosesNothing) {
    joinPeer("a");
    joinPeer("b");
    peer("a", {"add-tasks", "150", "Errand"});
    const auto beforeRows = rowsByUuid(dump("a"), "independentTasks");

    stopAndKill(startPeer("a", {"--stop-at", "Upload results written", "pass"}));
    EXPECT_EQ(peer("a", {"integrity"}).at("integrity"), "ok");
    // The service stored the rows; the write-back did not commit, so each row is as before.
    EXPECT_EQ(rowsByUuid(dump("a"), "independentTasks"), beforeRows);
    for (const auto& [uuid, row] : beforeRows) ASSERT_TRUE(sync.row(kUser, "independentTasks", uuid).has_value());
    const auto sent = uploads();
    ASSERT_EQ(sent.size(), 1u);

    const PeerJson again = peer("a", {"pass"});
    ASSERT_EQ(again.at("state"), "completed") << again.dump();
    const auto resent = uploads();
    ASSERT_EQ(resent.size(), 2u);
    EXPECT_EQ(requestIdOf(resent[1]), requestIdOf(sent[0]));
    const PeerJson a = dump("a");
    expectAppliedAtFirstVersion(a);

    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    expectSameRows(a, dump("b"));
}

// The faults: a download killed between its rows and its marks leaving part of the document, a
// moved cursor or a damaged file; or a second download that then fails or doubles rows.
TEST_F(PeerFaultTest, KilledInsideAFullDownloadsImportLeavesTheDeviceAsItWas) {
    enablePeer("a");
    peer("a", {"add-tasks", "200", "Errand"});
    ASSERT_EQ(peer("a", {"full-upload"}).at("success"), true);
    enablePeer("b");
    const std::string own = peer("b", {"add-task", "B's own"}).at("uuid");
    const PeerJson before = dump("b");

    auto downloading = startPeer("b", {"--stop-at", "Full download imported", "full-download"});
    ASSERT_TRUE(runLoopUntil([&] { return downloading->finished() || downloading->output().contains("stoppedAt"); },
                             std::chrono::seconds(60)));
    ASSERT_FALSE(downloading->finished()) << "the download ended before its import: " << downloading->output().dump();
    downloading->killHard();
    EXPECT_TRUE(downloading->killedBySignal());
    EXPECT_EQ(peer("b", {"integrity"}).at("integrity"), "ok");
    const PeerJson after = dump("b");
    EXPECT_EQ(tablesOf(after), tablesOf(before));
    EXPECT_EQ(after.at("devices"), before.at("devices"));
    EXPECT_EQ(after.at("userPreferences"), before.at("userPreferences"));

    const PeerJson again = peer("b", {"full-download"});
    ASSERT_EQ(again.at("success"), true) << again.dump();
    const auto a = tablesOf(dump("a"));
    const PeerJson b = dump("b");
    auto tables = tablesOf(b);
    EXPECT_EQ(b.at("independentTasks").size(), tables.at("independentTasks").size());  // no uuid twice
    const PeerJson mine = tables.at("independentTasks").at(own);
    EXPECT_EQ(mine.at("sync_status"), "pending");
    tables.at("independentTasks").erase(own);
    for (auto& [uuid, row] : tables.at("globalOrders"))
        if (row.at("entity_uuid") == own) {
            tables.at("globalOrders").erase(uuid);
            break;
        }
    EXPECT_EQ(tables, a);
    for (const auto& d : b.at("devices"))
        if (d.at("identity") == "syncServer") {
            EXPECT_EQ(d.at("last_download_at"), sync.cursor(kUser));
        }
}

// Where the device with the key is killed while it takes in a page that another device sent in
// clear, and how many of its passes then bring every value of that page up sealed.
struct ResealKill {
    const char* stopAt;
    int passes;
};

void PrintTo(const ResealKill& k, std::ostream* out) { *out << "stop at \"" << k.stopAt << "\", " << k.passes << " passes"; }

class ResealKillTest : public PeerFaultTest, public ::testing::WithParamInterface<ResealKill> {};

// The fault: the mark that a value which arrived in clear must go back up sealed was written
// after the page and its cursor had committed; a kill between the two left the rows and the
// synced preferences in clear at the service for good, since the cursor had moved past them.
// Killed inside the page (before its marks), the page comes again and is marked; killed after
// its commit, before the synced preferences are applied, the marks are already kept. Either way
// the task text and the countdown go up sealed and open with the key.
TEST_P(ResealKillTest, ValuesReceivedInClearStillGoUpSealedAfterAKill) {
    const std::string keyText = masterKeyToText(generateMasterKey());
    const SecHelper helper(masterKeyFromText(keyText));
    joinPeer("a");
    joinPeer("b");
    const std::string task = peer("b", {"add-task", "RESEAL-KILL-TASK"}).at("uuid");
    peer("b", {"countdown", task, "RESEAL-KILL-FOCUS", "1500"});
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    const std::string countdowns =
        dump("b").at("userPreferences").at("ksvTaskCountdowns").at("meta").at("uuid").get<std::string>();
    const auto atService = [&](const char* entity, const std::string& uuid, const char* column) {
        const auto row = sync.row(kUser, entity, uuid);
        return row ? row->data.value(column, "") : std::string("<none>");
    };
    ASSERT_EQ(atService("independentTasks", task, "content"), "RESEAL-KILL-TASK");

    peer("a", {"set-key", keyText});
    stopAndKill(startPeer("a", {"--stop-at", GetParam().stopAt, "pass"}));
    EXPECT_EQ(peer("a", {"integrity"}).at("integrity"), "ok");
    for (int i = 0; i < GetParam().passes; ++i) ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");

    const std::string content = atService("independentTasks", task, "content");
    ASSERT_TRUE(hasEnvelopeForm(content)) << content;
    EXPECT_EQ(helper.decryptValue(content), "RESEAL-KILL-TASK");
    const std::string value = atService("userPreferences", countdowns, "value");
    ASSERT_TRUE(hasEnvelopeForm(value)) << value;
    EXPECT_NE(helper.decryptValue(value).find("RESEAL-KILL-FOCUS"), std::string::npos);
    const PeerJson a = dump("a");
    EXPECT_EQ(rowsByUuid(a, "independentTasks").at(task).at("sync_status"), "applied");
    EXPECT_EQ(a.at("userPreferences").at("ksvTaskCountdowns").at("meta").at("sync_status"), "applied");
}

INSTANTIATE_TEST_SUITE_P(Stops, ResealKillTest,
                         ::testing::Values(ResealKill{"Downloaded page written", 2},
                                           ResealKill{"Applying the downloaded preference changes", 1}),
                         [](const ::testing::TestParamInfo<ResealKill>& info) {
                             return info.index == 0 ? std::string("InsideThePage") : std::string("AfterItsCommit");
                         });

}  // namespace
