// Two devices, each its own process, moving everything at once through the sync repository: what
// one uploads in full the other downloads in full to the same ten tables, the device list is kept
// with the service's, and nothing leaves a paused device until it resumes.
#include <gtest/gtest.h>

#include "peer_fixture.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

class FullTransferPeerTest : public PeerScenario {
protected:
    void enablePeer(const std::string& name) {
        peer(name, {"signin", kUser, kPassword});
        peer(name, {"enable-sync"});
    }
    // A dump's synced tables, rows by uuid (the service keeps no order), without what names
    // this machine only.
    static std::map<std::string, std::map<std::string, PeerJson>> tablesOf(PeerJson dump) {
        std::map<std::string, std::map<std::string, PeerJson>> out;
        for (const char* table : {"taskProgressSituations", "planPackages", "planCategories", "clippingCategories",
                                  "planInfos", "independentTasks", "globalOrders", "eventsInDay", "taskProgressLogs",
                                  "clippingItems"}) {
            for (auto& row : dump.at(table)) row.erase("notification_id");
            out[table] = rowsByUuid(dump, table);
        }
        return out;
    }
    std::size_t requestsSent() const { return sync.requests().size(); }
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

}  // namespace
