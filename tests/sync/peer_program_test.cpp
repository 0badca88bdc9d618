// The headless device the sync scenarios drive (ksv_sync_peer): registration stores the service's
// client id as the one "me" row and the reply's cursor as the download baseline; local writes
// leave rows and synced preferences pending, the sync switch included; a profile survives from
// one process to the next.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/uuid.hpp"
#include "peer_fixture.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

class PeerProgramTest : public PeerScenario {};

PeerJson peerDeviceRow(const PeerJson& dump, const std::string& identity) {
    for (const auto& d : dump.at("devices"))
        if (d.at("identity") == identity) return d;
    return PeerJson();
}

// The faults: a registration that leaves no baseline (every pass would ask for a full transfer),
// one that starts the download before the account's existing rows or after its own writes, or a
// second "me" row.
TEST_F(PeerProgramTest, RegistrationStoresTheClientIdAndTheBaseline) {
    for (int i = 0; i < 3; ++i)
        sync.putRow(kUser, "planInfos", Uuid::generate().toJson(), PeerJson{{"json", "{}"}}, 1, "client-other");
    EXPECT_TRUE(peer("a", {"signin", kUser, kPassword}).at("signedIn").get<bool>());
    const PeerJson registered = peer("a", {"register"});
    EXPECT_EQ(registered.at("cursor"), 3);

    const PeerJson a = dump("a");
    int mine = 0;
    for (const auto& d : a.at("devices")) mine += d.at("identity") == "me";
    EXPECT_EQ(mine, 1);
    const PeerJson me = peerDeviceRow(a, "me");
    EXPECT_EQ(me.at("app_id"), registered.at("clientId"));
    EXPECT_TRUE(me.at("last_upload_at").is_number());
    EXPECT_TRUE(me.at("last_download_at").is_number());
    EXPECT_EQ(peerDeviceRow(a, "syncServer").at("last_download_at"), 3);

    // Registering twice would orphan the first client at the service.
    auto again = startPeer("a", {"register"});
    ASSERT_TRUE(runLoopUntil([&] { return again->finished(); }, std::chrono::seconds(30)));
    EXPECT_EQ(again->exitCode(), 1);
    EXPECT_EQ(peerDeviceRow(dump("a"), "me").at("app_id"), registered.at("clientId"));
}

// The faults: a task written without its order row, the sync switch lost on the way to the row,
// or a countdown saved without marking the synced list pending.
TEST_F(PeerProgramTest, LocalWritesLeaveRowsAndPreferencesPending) {
    joinPeer("a");
    const std::string shared = peer("a", {"add-task", "Buy milk"}).at("uuid");
    const std::string hidden = peer("a", {"add-task", "Diary", "--no-sync"}).at("uuid");
    peer("a", {"edit-task", shared, "Buy oat milk"});
    peer("a", {"countdown", shared, "Milk run", "300"});

    const PeerJson a = dump("a");
    const auto tasks = rowsByUuid(a, "independentTasks");
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks.at(shared).at("content"), "Buy oat milk");
    EXPECT_EQ(tasks.at(shared).at("sync_status"), "pending");
    EXPECT_EQ(tasks.at(shared).at("enable_sync"), true);
    EXPECT_EQ(tasks.at(hidden).at("enable_sync"), false);
    ASSERT_EQ(a.at("globalOrders").size(), 2u);
    std::set<std::string> ordered;
    for (const auto& o : a.at("globalOrders")) ordered.insert(o.at("entity_uuid").get<std::string>());
    EXPECT_EQ(ordered, (std::set<std::string>{shared, hidden}));

    const PeerJson countdowns = a.at("userPreferences").at("ksvTaskCountdowns");
    ASSERT_EQ(countdowns.at("value").size(), 1u);
    EXPECT_EQ(PeerJson::parse(countdowns.at("value").at(0).get<std::string>()).at("name"), "Milk run");
    EXPECT_EQ(countdowns.at("meta").at("sync_status"), "pending");
    EXPECT_EQ(peer("a", {"integrity"}).at("integrity"), "ok");
}

}  // namespace
