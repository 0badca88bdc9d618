// Two devices of one account, each its own process, making and resolving real conflicts: both
// edit one task from the same version, the second upload is answered "conflict" and the row stays
// so through later passes; either choice then leaves both devices with the same content, the
// service's newer data is offered instead of being overwritten, and a device without the key
// never writes the other side's envelopes over its readable text.
#include <gtest/gtest.h>

#include "peer_fixture.hpp"
#include "platform/master_key_text.hpp"
#include "sync/cloud_record.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

class ConflictPeerTest : public PeerScenario {
protected:
    PeerJson taskOf(const std::string& side, const std::string& uuid) {
        return rowsByUuid(dump(side), "independentTasks").at(uuid);
    }
    void passes(const std::string& side) {
        const PeerJson out = peer(side, {"pass"});
        ASSERT_EQ(out.at("state"), "completed") << side << ": " << out.dump();
    }
    // Both devices edit the task from the version they share; a's edit reaches the service
    // first, so b's upload is answered with a conflict.
    void conflictOn(const std::string& task, const std::string& fromA, const std::string& fromB) {
        peer("a", {"edit-task", task, fromA});
        peer("b", {"edit-task", task, fromB});
        passes("a");
        const PeerJson second = peer("b", {"pass"});
        ASSERT_EQ(second.at("upload").at("results").at("independentTasks").at(0).at("status"), "conflict")
            << second.dump();
    }
    // A task both devices hold at the same version.
    std::string sharedTask() {
        const std::string task = peer("a", {"add-task", "Plan the trip"}).at("uuid");
        passes("a");
        passes("b");
        return task;
    }
};

// The faults: a conflict that a later download overwrites, a choice that leaves the devices with
// different contents, or a row that stays in conflict after it was resolved.
TEST_F(ConflictPeerTest, BothChoicesLeaveBothDevicesWithOneContent) {
    joinPeer("a");
    joinPeer("b");
    const std::string task = sharedTask();
    conflictOn(task, "from a", "from b");
    passes("b");
    passes("b");
    PeerJson held = taskOf("b", task);
    EXPECT_EQ(held.at("sync_status"), "conflict");
    EXPECT_EQ(held.at("content"), "from b");

    const PeerJson local = peer("b", {"resolve-local", task});
    EXPECT_EQ(local.at("outcome"), "resolved") << local.dump();
    passes("b");
    passes("a");
    EXPECT_EQ(taskOf("a", task).at("content"), "from b");
    EXPECT_EQ(taskOf("b", task).at("content"), "from b");
    EXPECT_EQ(taskOf("b", task).at("sync_status"), "applied");
    EXPECT_EQ(taskOf("a", task).at("version"), taskOf("b", task).at("version"));

    conflictOn(task, "again from a", "again from b");
    const PeerJson cloud = peer("b", {"resolve-cloud", task});
    EXPECT_EQ(cloud.at("outcome"), "written") << cloud.dump();
    EXPECT_EQ(cloud.at("rows"), 1);
    passes("b");
    passes("a");
    for (const char* side : {"a", "b"}) {
        const PeerJson row = taskOf(side, task);
        EXPECT_EQ(row.at("content"), "again from a") << side;
        EXPECT_EQ(row.at("sync_status"), "applied") << side;
    }
    EXPECT_EQ(sync.row(kUser, "independentTasks", task)->data.at("content"), "again from a");
}

// The faults: a stale local version pushed over data the service got meanwhile, or the cloud's
// envelopes written over readable text on a device without the key.
TEST_F(ConflictPeerTest, NewerCloudDataAndAMissingKeyChangeNothing) {
    joinPeer("a");
    joinPeer("b");
    const std::string task = sharedTask();
    conflictOn(task, "a one", "b one");
    peer("a", {"edit-task", task, "a two"});
    passes("a");
    const std::int64_t newest = sync.row(kUser, "independentTasks", task)->version;
    const PeerJson newer = peer("b", {"resolve-local", task});
    EXPECT_EQ(newer.at("outcome"), "cloudNewer") << newer.dump();
    EXPECT_EQ(newer.at("version"), newest);
    EXPECT_EQ(sync.row(kUser, "independentTasks", task)->data.at("content"), "a two");
    EXPECT_EQ(taskOf("b", task).at("sync_status"), "conflict");
    // Chosen again, now at the service's version.
    EXPECT_EQ(peer("b", {"resolve-local", task}).at("outcome"), "resolved");
    EXPECT_EQ(sync.row(kUser, "independentTasks", task)->data.at("content"), "b one");

    passes("a");
    peer("a", {"set-key", masterKeyToText(generateMasterKey())});
    conflictOn(task, "sealed on a", "clear on b");
    const PeerJson refused = peer("b", {"resolve-cloud", task});
    EXPECT_EQ(refused.at("outcome"), "refused") << refused.dump();
    EXPECT_EQ(refused.at("msg"), sealedCloudDataText());
    const PeerJson kept = taskOf("b", task);
    EXPECT_EQ(kept.at("content"), "clear on b");
    EXPECT_EQ(kept.at("sync_status"), "conflict");
}

}  // namespace
