// Two devices, each its own process, moving everything at once through the sync repository: what
// one uploads in full the other downloads in full to the same ten tables, after which edits go
// both ways at the versions the transfers left and reach the other device through its event
// stream; envelopes downloaded without the key turn into text once it is set; the device list is
// kept with the service's, and nothing leaves a paused device until it resumes. A full upload
// takes what the others sent since its device's cursor first, or replaces nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <utility>

#include "model/uuid.hpp"
#include "peer_fixture.hpp"
#include "platform/master_key_text.hpp"
#include "sync/sec_helper.hpp"
#include "sync/sync_engine.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

class FullTransferPeerTest : public PeerScenario {
protected:
    std::size_t requestsSent() const { return sync.requests().size(); }
    // a and b registered; a holds a task `own` it has not sent, b has sent `theirs`, which a has
    // not downloaded. Their uuids, a's first.
    std::pair<std::string, std::string> aBehindB(const std::string& own, const std::string& theirs) {
        joinPeer("a");
        joinPeer("b");
        std::pair<std::string, std::string> tasks{peer("a", {"add-task", own}).at("uuid"),
                                                  peer("b", {"add-task", theirs}).at("uuid")};
        EXPECT_EQ(peer("b", {"pass"}).at("state"), "completed");
        EXPECT_EQ(storedContent(tasks.second), theirs);
        return tasks;
    }
};

// The fault: a full download that misses rows, writes them differently from the uploader's, or
// leaves them pending so they go back up.
TEST_F(FullTransferPeerTest, WhatOneUploadsInFullTheOtherDownloadsToTheSameTables) {
    enablePeer("a");
    peer("a", {"add-tasks", "3", "errand"});
    const PeerJson up = peer("a", {"full-upload"});
    ASSERT_EQ(up.at("success"), true) << up.dump();

    enablePeer("b");
    const PeerJson down = peer("b", {"full-download"});
    ASSERT_EQ(down.at("success"), true) << down.dump();
    const auto a = tablesOf(dump("a"));
    const auto b = tablesOf(dump("b"));
    EXPECT_EQ(a.at("independentTasks").size(), 3u);
    EXPECT_EQ(b, a);
    for (const auto& [uuid, row] : b.at("independentTasks")) EXPECT_EQ(row.at("sync_status"), "applied") << uuid;
}

// The faults: after the full transfers the uploader's rows at versions other than the service's,
// so its next edit is answered "conflict" and never reaches anyone; the downloader's likewise for
// its own edits; or an edit that waits for the other device's next manual pass instead of coming
// through its event stream.
TEST_F(FullTransferPeerTest, AfterTheFullTransfersAnEditReachesTheOtherDeviceThroughItsEventStream) {
    enablePeer("a");
    const std::string task = peer("a", {"add-task", "errand"}).at("uuid");
    ASSERT_EQ(peer("a", {"full-upload"}).at("success"), true);
    enablePeer("b");
    ASSERT_EQ(peer("b", {"full-download"}).at("success"), true);
    EXPECT_EQ(rowsByUuid(dump("b"), "independentTasks").at(task).at("version"),
              rowsByUuid(dump("a"), "independentTasks").at(task).at("version"));

    // B only listens: its repository with events on, no pass asked for.
    const std::size_t streamsBefore = sync.requestsTo("/v1/events/").size();
    auto following = startPeer("b", {"follow", task, "errand, edited on a", "30"});
    ASSERT_TRUE(runLoopUntil(
        [&] { return sync.requestsTo("/v1/events/").size() > streamsBefore || following->finished(); },
        std::chrono::seconds(30)))
        << "b opened no event stream";
    ASSERT_FALSE(following->finished()) << following->output().dump();

    peer("a", {"edit-task", task, "errand, edited on a"});
    auto passing = startPeer("a", {"pass"});
    ASSERT_TRUE(runLoopUntil(
        [&] {
            const auto stored = sync.row(kUser, "independentTasks", task);
            return (stored && stored->data.value("content", "") == "errand, edited on a") || passing->finished();
        },
        std::chrono::seconds(30)));
    const auto storedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(runLoopUntil([&] { return following->finished(); }, std::chrono::seconds(30)));
    const auto reachedAfter = std::chrono::steady_clock::now() - storedAt;
    ASSERT_TRUE(runLoopUntil([&] { return passing->finished(); }, std::chrono::seconds(30)));
    const PeerJson up = passing->output();
    ASSERT_EQ(up.at("state"), "completed") << up.dump();
    EXPECT_EQ(up.at("upload").at("results").at("independentTasks").at(0).at("status"), "applied") << up.dump();
    const PeerJson followed = following->output();
    EXPECT_EQ(followed.at("reached"), true) << followed.dump();
    EXPECT_LT(reachedAfter, std::chrono::seconds(5)) << followed.dump();

    const PeerJson onB = rowsByUuid(dump("b"), "independentTasks").at(task);
    EXPECT_EQ(onB.at("sync_status"), "applied");
    EXPECT_EQ(onB.at("version"), sync.row(kUser, "independentTasks", task)->version);

    // And back: B's own edit is based on the version it holds and goes up applied.
    peer("b", {"edit-task", task, "errand, edited on b"});
    const PeerJson back = peer("b", {"pass"});
    ASSERT_EQ(back.at("state"), "completed") << back.dump();
    EXPECT_EQ(back.at("upload").at("results").at("independentTasks").at(0).at("status"), "applied") << back.dump();
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    EXPECT_EQ(rowsByUuid(dump("a"), "independentTasks").at(task).at("content"), "errand, edited on b");
}

// The faults: envelopes downloaded without the key that stay envelopes once the key is set, a
// repair that marks the repaired rows pending (so they go up again) or moves their versions, or
// an open list that keeps showing the envelopes.
TEST_F(FullTransferPeerTest, EnvelopesDownloadedWithoutTheKeyTurnIntoTextOnceItIsSet) {
    const std::string keyText = masterKeyToText(generateMasterKey());
    peer("a", {"signin", kUser, kPassword});
    peer("a", {"set-key", keyText});
    peer("a", {"enable-sync"});
    const std::string task = peer("a", {"add-task", "Secret errand"}).at("uuid");
    ASSERT_EQ(peer("a", {"full-upload"}).at("success"), true);
    ASSERT_TRUE(sync.row(kUser, "independentTasks", task));
    EXPECT_TRUE(sync.row(kUser, "independentTasks", task)->data.at("content").get<std::string>().starts_with(kEnvelopePrefix));

    enablePeer("b");
    ASSERT_EQ(peer("b", {"full-download"}).at("success"), true);
    const auto before = tablesOf(dump("b"));
    ASSERT_TRUE(before.at("independentTasks").at(task).at("content").get<std::string>().starts_with(kEnvelopePrefix));

    peer("b", {"set-key", keyText});
    const PeerJson decrypted = peer("b", {"decrypt"});
    EXPECT_GE(decrypted.at("rows").get<std::int64_t>(), 1) << decrypted.dump();
    EXPECT_EQ(decrypted.at("liveSaw"), PeerJson::array({"Secret errand"})) << decrypted.dump();
    EXPECT_GE(decrypted.at("liveRuns").get<std::size_t>(), 2u) << decrypted.dump();

    const auto after = tablesOf(dump("b"));
    EXPECT_EQ(after.at("independentTasks").at(task).at("content"), "Secret errand");
    for (const auto& [table, rows] : before) {
        ASSERT_EQ(after.at(table).size(), rows.size()) << table;
        for (const auto& [uuid, row] : rows) {
            const PeerJson& now = after.at(table).at(uuid);
            for (const char* kept : {"sync_status", "version", "updated_at", "enable_sync"})
                EXPECT_EQ(now.value(kept, PeerJson()), row.value(kept, PeerJson())) << table << " " << uuid << " " << kept;
        }
    }
    // Nothing repaired goes up again.
    const PeerJson pass = peer("b", {"pass"});
    EXPECT_EQ(pass.at("state"), "completed") << pass.dump();
    EXPECT_TRUE(pass.at("upload").at("results").empty()) << pass.dump();
}

// The fault: a device removed here but still registered at the service (or the reverse).
TEST_F(FullTransferPeerTest, RemovingAnotherDeviceDropsItHereAndAtTheService) {
    enablePeer("a");
    enablePeer("b");
    const PeerJson listed = peer("b", {"clients"});
    ASSERT_EQ(listed.at("clients").size(), 2u) << listed.dump();
    const std::string idOfA = listed.at("clients").at(0);
    const PeerJson removed = peer("b", {"remove-client", idOfA});
    EXPECT_EQ(removed.at("success"), true) << removed.dump();
    EXPECT_EQ(removed.at("clients").size(), 1u);
    const PeerJson again = peer("b", {"clients"});
    ASSERT_EQ(again.at("clients").size(), 1u);
    EXPECT_NE(again.at("clients").at(0), idOfA);
}

// The fault: a paused device still talking to the service, or a resume that leaves sync off.
TEST_F(FullTransferPeerTest, NothingIsSentWhilePausedAndResumeRunsAPass) {
    enablePeer("a");
    ASSERT_EQ(peer("a", {"full-upload"}).at("success"), true);
    peer("a", {"pause"});
    const std::size_t before = requestsSent();
    peer("a", {"add-task", "while paused"});
    const PeerJson paused = peer("a", {"full-upload"});
    EXPECT_EQ(paused.at("msg"), "Sync is paused.");
    EXPECT_EQ(requestsSent(), before);
    const PeerJson resumed = peer("a", {"resume"});
    EXPECT_EQ(resumed.at("passed"), true) << resumed.dump();
    bool uploaded = false;
    for (const auto& r : sync.requestsTo("/v1/sync/delta")) uploaded = uploaded || r.method == "POST";
    EXPECT_TRUE(uploaded);
}

// The faults: local rows a full download's document lacked sent as updates of rows the service
// never held (answered "conflict", and the task's order row with no way out at all), or kept
// applied and never sent; either way the other device never got them.
TEST_F(FullTransferPeerTest, RowsTheDocumentLacksGoUpAsAdditionsAfterAFullDownload) {
    enablePeer("a");
    const std::string fromA = peer("a", {"add-task", "from a"}).at("uuid");
    ASSERT_EQ(peer("a", {"full-upload"}).at("success"), true);
    enablePeer("b");
    ASSERT_EQ(peer("b", {"full-download"}).at("success"), true);
    // Sent once, then gone from the service: a device without a baseline has nothing to catch
    // up on, so its full upload replaces the whole store; a's, after it, puts back its own rows
    // only.
    const std::string sentOnce = peer("b", {"add-task", "sent once from b"}).at("uuid");
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    ASSERT_TRUE(sync.row(kUser, "independentTasks", sentOnce));
    enablePeer("x");
    ASSERT_EQ(peer("x", {"full-upload"}).at("success"), true);
    ASSERT_EQ(peer("a", {"full-upload"}).at("success"), true);
    ASSERT_FALSE(sync.row(kUser, "independentTasks", sentOnce));
    ASSERT_TRUE(sync.row(kUser, "independentTasks", fromA));
    // Made before the download and never sent.
    const std::string neverSent = peer("b", {"add-task", "never sent from b"}).at("uuid");
    ASSERT_EQ(peer("b", {"full-download"}).at("success"), true);

    const auto uploadsOf = [&] {
        std::vector<RecordedRequest> out;
        for (const auto& r : sync.requestsTo("/v1/sync/delta"))
            if (r.method == "POST") out.push_back(r);
        return out;
    };
    const std::size_t uploadsBefore = uploadsOf().size();
    const PeerJson up = peer("b", {"pass"});
    ASSERT_EQ(up.at("state"), "completed") << up.dump();
    for (const char* entity : {"independentTasks", "globalOrders"}) {
        ASSERT_EQ(up.at("upload").at("results").at(entity).size(), 2u) << up.dump();
        for (const auto& result : up.at("upload").at("results").at(entity))
            EXPECT_EQ(result.at("status"), "applied") << entity << " " << up.dump();
    }
    const auto uploads = uploadsOf();
    ASSERT_EQ(uploads.size(), uploadsBefore + 1);
    for (const auto& change : PeerJson::parse(uploads.back().body).at("changes"))
        EXPECT_EQ(change.at("operation"), "add") << change.dump();
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");

    // Both devices hold the three tasks and their three order rows, at the service's versions.
    const auto a = tablesOf(dump("a"));
    const auto b = tablesOf(dump("b"));
    for (const char* entity : {"independentTasks", "globalOrders"}) {
        ASSERT_EQ(a.at(entity).size(), 3u) << entity;
        ASSERT_EQ(b.at(entity).size(), 3u) << entity;
        for (const auto& [uuid, row] : b.at(entity)) {
            ASSERT_TRUE(a.at(entity).contains(uuid)) << entity << " " << uuid;
            const PeerJson& other = a.at(entity).at(uuid);
            EXPECT_EQ(row.at("sync_status"), "applied") << entity << " " << uuid;
            EXPECT_EQ(other.at("sync_status"), "applied") << entity << " " << uuid;
            EXPECT_EQ(row.at("version"), other.at("version")) << entity << " " << uuid;
            EXPECT_EQ(row.at("version"), sync.row(kUser, entity, uuid)->version) << entity << " " << uuid;
        }
    }
    for (const auto& [uuid, content] : std::map<std::string, std::string>{
             {fromA, "from a"}, {sentOnce, "sent once from b"}, {neverSent, "never sent from b"}}) {
        EXPECT_EQ(a.at("independentTasks").at(uuid).at("content"), content);
        EXPECT_EQ(b.at("independentTasks").at(uuid).at("content"), content);
    }
}

// The fault: a full upload built its document from what its device held, so a change another
// device had sent since that device's last download was replaced at the service, stayed applied
// on its sender, and never reached anyone else. The same with a new key and in clear.
// End state: a holds b's task applied; the service holds both tasks (sealed with the new key, or
// in clear); a new device c (with the key when there is one) downloads both and reads b's text.
struct CatchUpCase {
    const char* command;
    bool sealed;
};

void PrintTo(const CatchUpCase& c, std::ostream* out) { *out << c.command; }

class FullUploadCatchUpTest : public FullTransferPeerTest, public ::testing::WithParamInterface<CatchUpCase> {};

TEST_P(FullUploadCatchUpTest, ATaskSentBeforeTheFullUploadReachesANewDevice) {
    const CatchUpCase& c = GetParam();
    const auto [own, fromB] = aBehindB("CATCH-UP-A", "CATCH-UP-B");

    const PeerJson up = peer("a", {c.command});
    ASSERT_EQ(up.at("success"), true) << up.dump();
    EXPECT_EQ(rowsByUuid(dump("a"), "independentTasks").at(fromB).at("sync_status"), "applied");
    std::string document;
    for (const auto& r : sync.requestsTo("/v1/sync/full"))
        if (r.method == "POST") document = r.body;
    ASSERT_FALSE(document.empty());
    EXPECT_EQ(document.find("CATCH-UP-B") == std::string::npos, c.sealed) << "b's task in the document";
    EXPECT_EQ(document.find("CATCH-UP-A") == std::string::npos, c.sealed) << "a's task in the document";
    EXPECT_EQ(storedContent(fromB).starts_with(kEnvelopePrefix), c.sealed) << storedContent(fromB);

    joinPeer("c");
    if (c.sealed) peer("c", {"set-key", up.at("keyText").get<std::string>()});
    ASSERT_EQ(peer("c", {"full-download"}).at("success"), true);
    const auto onC = rowsByUuid(dump("c"), "independentTasks");
    ASSERT_TRUE(onC.contains(fromB));
    EXPECT_EQ(onC.at(fromB).at("content"), "CATCH-UP-B");
    EXPECT_EQ(onC.at(own).at("content"), "CATCH-UP-A");
}

INSTANTIATE_TEST_SUITE_P(Uploads, FullUploadCatchUpTest,
                         ::testing::Values(CatchUpCase{"generate-key-upload", true}, CatchUpCase{"full-upload", false}),
                         [](const auto& info) { return std::string(info.param.sealed ? "Sealed" : "InClear"); });

// The faults: a full upload that went ahead when the others' changes could not be fetched, or
// when the service answered reset (b's task gone from the service for good), one refused without
// saying why, or a refused one that left the device unable to try again.
// End state: after the refusal the service holds b's task as b sent it and nothing of a, whose
// task waits pending; the next try puts both up.
struct RefusalCase {
    const char* name;
    std::function<void(TestSyncServer&)> arm;
    std::string why;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class FullUploadRefusalTest : public FullTransferPeerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FullUploadRefusalTest, AFullUploadThatCannotTakeTheOthersChangesReplacesNothing) {
    const RefusalCase& c = GetParam();
    const auto [own, fromB] = aBehindB("REFUSED-A", "REFUSED-B");
    const std::int64_t cursorBefore = sync.cursor(kUser);

    c.arm(sync);
    const PeerJson refused = peer("a", {"full-upload"});
    EXPECT_EQ(refused.at("success"), false);
    EXPECT_EQ(refused.at("msg"), othersChangesNotFetchedText() + ": " + c.why);
    for (const auto& r : sync.requestsTo("/v1/sync/full")) EXPECT_NE(r.method, "POST");
    EXPECT_EQ(sync.cursor(kUser), cursorBefore);
    EXPECT_EQ(storedContent(fromB), "REFUSED-B");
    EXPECT_FALSE(sync.row(kUser, "independentTasks", own));
    EXPECT_EQ(rowsByUuid(dump("a"), "independentTasks").at(own).at("sync_status"), "pending");

    ASSERT_EQ(peer("a", {"full-upload"}).at("success"), true);
    EXPECT_EQ(storedContent(fromB), "REFUSED-B");
    EXPECT_EQ(storedContent(own), "REFUSED-A");
}

INSTANTIATE_TEST_SUITE_P(
    Catchups, FullUploadRefusalTest,
    ::testing::Values(RefusalCase{"DownloadFails", [](TestSyncServer& s) { s.failDeltaDownloads(1); },
                                  "delta download unavailable"},
                      RefusalCase{"ServiceAnswersReset", [](TestSyncServer& s) { s.resetDeltaDownloads(1); },
                                  "the service can only send them in full, so use Full Download first"}),
    [](const auto& info) { return std::string(info.param.name); });

// The fault: the catch-up stopped where one pass stops (kMaxPagesPerPass pages), and the full
// upload replaced what lay beyond.
TEST_F(FullTransferPeerTest, AFullUploadTakesTheOthersChangesToTheEndOfALongBacklog) {
    joinPeer("a");
    const int rows = SyncEngine::kMaxPagesPerPass * SyncApiClient::kDeltaLimit + 1;
    std::string last;
    for (int i = 0; i < rows; ++i) {
        last = Uuid::generate().toJson();
        sync.putRow(kUser, "planInfos", last, PeerJson{{"json", "{}"}}, 1, "client-other");
    }
    const PeerJson up = peer("a", {"full-upload"}, std::chrono::seconds(240));
    ASSERT_EQ(up.at("success"), true) << up.dump();
    EXPECT_TRUE(sync.row(kUser, "planInfos", last)) << "the backlog's last change was replaced";
    EXPECT_EQ(rowsByUuid(dump("a"), "planInfos").size(), static_cast<std::size_t>(rows));
}

}  // namespace
