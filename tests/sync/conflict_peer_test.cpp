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
    // Two devices with a shared task that b changed and passed ("from-b"); a then changed it too
    // ("from-a"), not yet passed.
    std::string changedOnBThenOnA() {
        joinPeer("a");
        joinPeer("b");
        const std::string task = sharedTask();
        peer("b", {"edit-task", task, "from-b"});
        passes("b");
        peer("a", {"edit-task", task, "from-a"});
        return task;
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
    // The conflict arises while the account is still in clear (a device without the key no
    // longer sends clear text once the account's data is sealed); then a seals the service's
    // version.
    conflictOn(task, "a three", "clear on b");
    peer("a", {"set-key", masterKeyToText(generateMasterKey())});
    peer("a", {"edit-task", task, "sealed on a"});
    passes("a");
    ASSERT_TRUE(sync.row(kUser, "independentTasks", task)->data.at("content").get<std::string>().starts_with("v1."));
    const PeerJson refused = peer("b", {"resolve-cloud", task});
    EXPECT_EQ(refused.at("outcome"), "refused") << refused.dump();
    EXPECT_EQ(refused.at("msg"), sealedCloudDataText());
    const PeerJson kept = taskOf("b", task);
    EXPECT_EQ(kept.at("content"), "clear on b");
    EXPECT_EQ(kept.at("sync_status"), "conflict");
}

// The fault (as a new user met it): a's conflict overwritten by a's next edit, which went up as
// an ordinary update, so b's change was gone on both devices and no one saw the resolve page.
TEST_F(ConflictPeerTest, ALaterLocalEditKeepsTheConflictUntilItIsResolved) {
    const std::string task = changedOnBThenOnA();
    const PeerJson first = peer("a", {"pass"});
    ASSERT_EQ(first.at("upload").at("results").at("independentTasks").at(0).at("status"), "conflict") << first.dump();
    peer("a", {"edit-task", task, "from-a later"});
    const PeerJson second = peer("a", {"pass"});
    EXPECT_EQ(second.at("state"), "completed") << second.dump();
    EXPECT_FALSE(second.at("upload").at("results").contains("independentTasks")) << second.dump();
    passes("b");

    const PeerJson onA = taskOf("a", task);
    EXPECT_EQ(onA.at("content"), "from-a later");
    EXPECT_EQ(onA.at("sync_status"), "conflict");
    EXPECT_EQ(onA.at("version"), sync.row(kUser, "independentTasks", task)->version);
    EXPECT_EQ(taskOf("b", task).at("content"), "from-b");
    EXPECT_EQ(sync.row(kUser, "independentTasks", task)->data.at("content"), "from-b");

    // Resolved on a (local overrides cloud): both devices end with a's later text, applied.
    EXPECT_EQ(peer("a", {"resolve-local", task}).at("outcome"), "resolved");
    passes("a");
    passes("b");
    for (const char* side : {"a", "b"}) {
        const PeerJson row = taskOf(side, task);
        EXPECT_EQ(row.at("content"), "from-a later") << side;
        EXPECT_EQ(row.at("sync_status"), "applied") << side;
        EXPECT_EQ(row.at("version"), sync.row(kUser, "independentTasks", task)->version) << side;
    }
}

// The fault: an edit made while a's upload was under way kept pending with the service's version
// after a conflict answer, so it went up later as an ordinary update over b's change.
TEST_F(ConflictPeerTest, AConflictAnswerForARowEditedDuringTheUploadMarksItConflicted) {
    const std::string task = changedOnBThenOnA();
    sync.setUploadAnswer(TestSyncServer::UploadAnswer::held);
    auto passing = startPeer("a", {"pass"});
    ASSERT_TRUE(runLoopUntil([&] { return sync.heldUploads() == 1; }, std::chrono::seconds(30)));
    peer("a", {"edit-task", task, "from-a meanwhile"});
    sync.setUploadAnswer(TestSyncServer::UploadAnswer::normal);
    sync.releaseHeldUploads();
    ASSERT_TRUE(runLoopUntil([&] { return passing->finished(); }, std::chrono::seconds(30)));
    EXPECT_EQ(passing->output().at("upload").at("results").at("independentTasks").at(0).at("status"), "conflict");

    passes("a");
    passes("b");
    const PeerJson onA = taskOf("a", task);
    EXPECT_EQ(onA.at("content"), "from-a meanwhile");
    EXPECT_EQ(onA.at("sync_status"), "conflict");
    EXPECT_EQ(sync.row(kUser, "independentTasks", task)->data.at("content"), "from-b");

    // Resolved on a the other way (cloud overrides local): both hold b's text.
    EXPECT_EQ(peer("a", {"resolve-cloud", task}).at("outcome"), "written");
    passes("a");
    passes("b");
    for (const char* side : {"a", "b"}) {
        const PeerJson row = taskOf(side, task);
        EXPECT_EQ(row.at("content"), "from-b") << side;
        EXPECT_EQ(row.at("sync_status"), "applied") << side;
    }
}

}  // namespace
