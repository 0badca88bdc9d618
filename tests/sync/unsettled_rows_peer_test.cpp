// Two devices of one account, each its own process, meeting conflicts and rejections in the
// tables no record page shows (clipping categories, progress logs, order rows, the synced
// preferences): each appears in the dashboard's list on the device that has it, stays there
// through later passes and local writes, and either choice leaves both devices holding the same.
#include <gtest/gtest.h>

#include "peer_fixture.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

class UnsettledRowsPeerTest : public PeerScenario {
protected:
    void passes(const std::string& side) {
        const PeerJson out = peer(side, {"pass"});
        ASSERT_EQ(out.at("state"), "completed") << side << ": " << out.dump();
    }
    PeerJson rowOf(const std::string& side, const std::string& entity, const std::string& uuid) {
        return rowsByUuid(dump(side), entity).at(uuid);
    }
    // The dashboard's list of rows settled there, as (entity, uuid) -> the row.
    std::map<std::pair<std::string, std::string>, PeerJson> listed(const std::string& side) {
        std::map<std::pair<std::string, std::string>, PeerJson> out;
        const PeerJson shown = peer(side, {"unsettled"});
        for (const PeerJson& r : shown.at("rows")) out[{r.at("entity"), r.at("uuid")}] = r;
        return out;
    }
    void resolves(const std::string& side, const std::string& entity, const std::string& uuid, const char* how) {
        const PeerJson out = peer(side, {"resolve-row", entity, uuid, how});
        ASSERT_EQ(out.at("resolved"), true) << side << " " << how << ": " << out.dump();
    }
    // Both devices hold `uuid` with these values, applied, at the service's version.
    void bothHold(const std::string& entity, const std::string& uuid, const PeerJson& values) {
        for (const char* side : {"a", "b"}) {
            const PeerJson row = rowOf(side, entity, uuid);
            for (const auto& [key, value] : values.items()) EXPECT_EQ(row.at(key), value) << side << " " << key;
            EXPECT_EQ(row.at("sync_status"), "applied") << side;
            EXPECT_EQ(row.at("version"), sync.row(kUser, entity, uuid)->version) << side;
        }
    }
};

// The faults: a clipping category in conflict that no screen lists, or that a later pass
// settles by itself; a choice that leaves the devices with different names.
TEST_F(UnsettledRowsPeerTest, AClippingCategoryConflictIsListedAndEitherChoiceConverges) {
    joinPeer("a");
    joinPeer("b");
    const std::string category = peer("a", {"add-clipping-category", "Links"}).at("uuid");
    passes("a");
    passes("b");
    const auto conflictOnB = [&](const std::string& fromA, const std::string& fromB) {
        peer("a", {"edit-clipping-category", category, fromA});
        peer("b", {"edit-clipping-category", category, fromB});
        passes("a");
        passes("b");
        passes("b");
    };

    conflictOnB("Links from a", "Links from b");
    const auto onB = listed("b");
    ASSERT_TRUE(onB.contains({"clippingCategories", category})) << peer("b", {"unsettled"}).dump();
    EXPECT_EQ(onB.at({"clippingCategories", category}).at("status"), "conflict");
    EXPECT_EQ(onB.at({"clippingCategories", category}).at("label"), "Clipping Category: Links from b");
    EXPECT_TRUE(listed("a").empty());
    EXPECT_EQ(rowOf("b", "clippingCategories", category).at("name"), "Links from b");
    EXPECT_EQ(sync.row(kUser, "clippingCategories", category)->data.at("name"), "Links from a");

    resolves("b", "clippingCategories", category, "cloud");
    passes("b");
    passes("a");
    bothHold("clippingCategories", category, {{"name", "Links from a"}});
    EXPECT_TRUE(listed("b").empty());

    conflictOnB("Links again from a", "Links again from b");
    ASSERT_TRUE(listed("b").contains({"clippingCategories", category}));
    resolves("b", "clippingCategories", category, "local");
    passes("b");
    passes("a");
    bothHold("clippingCategories", category, {{"name", "Links again from b"}});
    EXPECT_TRUE(listed("a").empty());
    EXPECT_TRUE(listed("b").empty());
}

// The faults: a synced preference in conflict that the next local save turns pending (its upload
// then overwrites the other device's list unseen), or that no screen lists.
TEST_F(UnsettledRowsPeerTest, ASyncedPreferenceConflictOutlivesALocalSaveAndResolvesLocally) {
    joinPeer("a");
    joinPeer("b");
    const std::string task = peer("a", {"add-task", "Brew tea"}).at("uuid");
    passes("a");
    passes("b");
    peer("a", {"countdown", task, "tea", "60"});
    passes("a");
    passes("b");
    const auto countdownsOf = [&](const std::string& side) {
        return dump(side).at("userPreferences").at("ksvTaskCountdowns");
    };
    ASSERT_FALSE(countdownsOf("b").at("value").is_null());
    peer("a", {"countdown", task, "tea from a", "60"});
    peer("b", {"countdown", task, "tea from b", "60"});
    passes("a");
    passes("b");
    const std::string meta = countdownsOf("b").at("meta").at("uuid");
    ASSERT_EQ(countdownsOf("b").at("meta").at("sync_status"), "conflict");

    // A later save on b keeps the conflict; the pass sends nothing over a's list.
    peer("b", {"countdown", task, "tea from b, later", "60"});
    passes("b");
    EXPECT_EQ(countdownsOf("b").at("meta").at("sync_status"), "conflict");
    const auto onB = listed("b");
    ASSERT_TRUE(onB.contains({"userPreferences", meta})) << peer("b", {"unsettled"}).dump();
    EXPECT_EQ(onB.at({"userPreferences", meta}).at("label"), "Countdowns");
    EXPECT_NE(sync.row(kUser, "userPreferences", meta)->data.at("value").get<std::string>().find("tea from a"),
              std::string::npos);

    resolves("b", "userPreferences", meta, "local");
    passes("a");
    const PeerJson onA = countdownsOf("a");
    const PeerJson held = countdownsOf("b");
    EXPECT_EQ(onA.at("value"), held.at("value"));
    EXPECT_NE(held.at("value").dump().find("tea from b, later"), std::string::npos) << held.dump();
    EXPECT_EQ(onA.at("meta").at("version"), held.at("meta").at("version"));
    EXPECT_EQ(held.at("meta").at("sync_status"), "applied");
    EXPECT_EQ(onA.at("meta").at("sync_status"), "applied");
    EXPECT_TRUE(listed("b").empty());
}

// The faults: a rejected row that no screen lists and no pass sends again, so the booking never
// reaches the other device; "cloud overrides local" for a row the service never held discarding it.
TEST_F(UnsettledRowsPeerTest, ARejectedProgressLogIsListedAndReachesTheOtherDeviceOnceResolved) {
    joinPeer("a");
    joinPeer("b");
    const std::string account = peer("a", {"add-account", "Reading"}).at("uuid");
    passes("a");
    passes("b");
    sync.setRejectedEntity("taskProgressLogs");
    const std::string log = peer("a", {"book", account, "30"}).at("uuid");
    const PeerJson up = peer("a", {"pass"});
    ASSERT_EQ(up.at("upload").at("results").at("taskProgressLogs").at(0).at("status"), "rejected") << up.dump();
    passes("a");
    const auto onA = listed("a");
    ASSERT_TRUE(onA.contains({"taskProgressLogs", log})) << peer("a", {"unsettled"}).dump();
    EXPECT_EQ(onA.at({"taskProgressLogs", log}).at("status"), "rejected");
    EXPECT_EQ(onA.at({"taskProgressLogs", log}).at("label"), "Progress Log: Reading");
    EXPECT_FALSE(sync.row(kUser, "taskProgressLogs", log));

    sync.setRejectedEntity(std::nullopt);
    const PeerJson cloud = peer("a", {"resolve-row", "taskProgressLogs", log, "cloud"});
    EXPECT_EQ(cloud.at("resolved"), false) << cloud.dump();
    EXPECT_EQ(cloud.at("msg"), "Failed to fetch cloud data.");
    EXPECT_EQ(rowOf("a", "taskProgressLogs", log).at("sync_status"), "rejected");

    resolves("a", "taskProgressLogs", log, "local");
    passes("b");
    bothHold("taskProgressLogs", log, {{"progress_id", account}, {"delta4duration", 30 * 60 * 1000}});
    for (const char* side : {"a", "b"})
        EXPECT_EQ(rowOf(side, "taskProgressSituations", account).at("duration_sum"), 30 * 60 * 1000) << side;
    EXPECT_TRUE(listed("a").empty());
}

// The faults: a task's order row left in conflict after the task was resolved (listed for ever,
// its order never agreed), or an order row in conflict by itself that no screen lists.
TEST_F(UnsettledRowsPeerTest, AnOrderRowFollowsItsTaskAndIsListedWhenAloneInConflict) {
    joinPeer("a");
    joinPeer("b");
    const std::string task = peer("a", {"add-task", "Plan the trip"}).at("uuid");
    passes("a");
    passes("b");
    const std::string order = rowsByUuid(dump("a"), "globalOrders").begin()->first;
    ASSERT_EQ(rowOf("a", "globalOrders", order).at("entity_uuid"), task);

    // Both edit the task and move it.
    peer("b", {"edit-task", task, "from b"});
    peer("b", {"order", task, "5000"});
    passes("b");
    peer("a", {"edit-task", task, "from a"});
    peer("a", {"order", task, "7000"});
    passes("a");
    ASSERT_EQ(rowOf("a", "independentTasks", task).at("sync_status"), "conflict");
    ASSERT_EQ(rowOf("a", "globalOrders", order).at("sync_status"), "conflict");
    // The task has its tile; its order row is settled with it, so it is not listed apart.
    EXPECT_TRUE(listed("a").empty());
    ASSERT_EQ(peer("a", {"resolve-local", task}).at("outcome"), "resolved");
    EXPECT_EQ(rowOf("a", "globalOrders", order).at("sync_status"), "applied");
    passes("a");
    passes("b");
    bothHold("independentTasks", task, {{"content", "from a"}});
    bothHold("globalOrders", order, {{"seq", 7000}});

    // Only the order row in conflict: listed by itself, settled with the cloud's key.
    peer("b", {"order", task, "3000"});
    passes("b");
    peer("a", {"order", task, "9000"});
    passes("a");
    const auto onA = listed("a");
    ASSERT_TRUE(onA.contains({"globalOrders", order})) << peer("a", {"unsettled"}).dump();
    EXPECT_EQ(onA.at({"globalOrders", order}).at("label"), "Task Order: from a");
    resolves("a", "globalOrders", order, "cloud");
    passes("a");
    passes("b");
    bothHold("globalOrders", order, {{"seq", 3000}});
    EXPECT_TRUE(listed("a").empty());
}

}  // namespace
