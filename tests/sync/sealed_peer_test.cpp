// With a key stored, nothing leaves a device in clear, also after a first full upload that
// failed and while the stored key cannot be read; a value sealed under a key this device does not
// hold is sent on as it is, never sealed again; and a sealed synced preference waits on a device
// without the key until it gets it. The checks read the request bodies the test sync service
// received.
#include <gtest/gtest.h>

#include <string>

#include "peer_fixture.hpp"
#include "platform/master_key_text.hpp"
#include "sync/sec_helper.hpp"
#include "sync/sync_repository.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

class SealedPeerTest : public PeerScenario {
protected:
    // The bodies of every upload the service received, full and delta.
    std::string uploadBodies() const {
        std::string all;
        for (const char* path : {"/v1/sync/delta", "/v1/sync/full", "/v1/sync/resolve"})
            for (const auto& r : sync.requestsTo(path))
                if (r.method == "POST") all += r.body + "\n";
        return all;
    }
    std::size_t uploadRequests() const {
        std::size_t n = 0;
        for (const char* path : {"/v1/sync/delta", "/v1/sync/full", "/v1/sync/resolve"})
            for (const auto& r : sync.requestsTo(path))
                if (r.method == "POST") ++n;
        return n;
    }
    std::size_t deltaUploads() const {
        std::size_t n = 0;
        for (const auto& r : sync.requestsTo("/v1/sync/delta"))
            if (r.method == "POST") ++n;
        return n;
    }
    PeerJson taskOf(const std::string& side, const std::string& uuid) {
        return rowsByUuid(dump(side), "independentTasks").at(uuid);
    }
};

// The fault: "Generate key and encrypt upload" followed by a failed upload stored the key but
// left the engine without it, so the next delta pass sent the task in clear.
TEST_F(SealedPeerTest, AFailedFirstFullUploadStillSealsTheNextPass) {
    joinPeer("a");
    joinPeer("b");
    const std::string task = peer("a", {"add-task", "Secret errand"}).at("uuid");
    sync.setFullUploadStatus(503);
    const PeerJson up = peer("a", {"generate-key-upload"});
    EXPECT_FALSE(up.at("success").get<bool>()) << up.dump();
    EXPECT_TRUE(up.at("passed").get<bool>()) << up.dump();
    EXPECT_GE(deltaUploads(), 1u);
    EXPECT_EQ(uploadBodies().find("Secret errand"), std::string::npos);
    EXPECT_TRUE(storedContent(task).starts_with(kEnvelopePrefix)) << storedContent(task);

    // The other device with the key reads the text.
    peer("b", {"set-key", up.at("keyText").get<std::string>()});
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    EXPECT_EQ(taskOf("b", task).at("content"), "Secret errand");
    EXPECT_EQ(taskOf("a", task).at("content"), "Secret errand");
}

// The fault: a device holding another key sealed an envelope it could not open a second time,
// so the device with the right key got an envelope in place of its text.
TEST_F(SealedPeerTest, AnEnvelopeThisKeyCannotOpenIsNeverSealedAgain) {
    const std::string right = masterKeyToText(generateMasterKey());
    const std::string wrong = masterKeyToText(generateMasterKey());
    joinPeer("a");
    joinPeer("b");
    peer("a", {"set-key", right});
    peer("b", {"set-key", wrong});
    const std::string task = peer("a", {"add-task", "Plan"}).at("uuid");
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    const std::string sealed = taskOf("b", task).at("content");
    ASSERT_TRUE(sealed.starts_with(kEnvelopePrefix));

    // b edits another column of the task (its content stays the envelope it could not open).
    peer("b", {"edit-task", task, sealed});
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    EXPECT_EQ(storedContent(task), sealed);
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    EXPECT_EQ(taskOf("a", task).at("content"), "Plan");
}

// The fault: a stored key that did not read loaded the account as signed in without a key, and
// the next passes uploaded every value in clear with only a log line.
TEST_F(SealedPeerTest, AKeyThatDoesNotReadPausesSyncUntilTheKeyIsAddedAgain) {
    const std::string key = masterKeyToText(generateMasterKey());
    joinPeer("a");
    joinPeer("b");
    peer("a", {"set-key", key});
    const std::string task = peer("a", {"add-task", "Secret errand"}).at("uuid");
    ASSERT_EQ(peer("a", {"sync-now"}).at("passed"), true);

    peer("a", {"damage-key"});
    peer("a", {"edit-task", task, "Secret errand, moved"});
    const std::string second = peer("a", {"add-task", "Second secret"}).at("uuid");
    const std::size_t before = uploadRequests();
    const PeerJson paused = peer("a", {"sync-now"});
    EXPECT_EQ(paused.at("passed"), false);
    EXPECT_EQ(paused.at("keyUnreadable"), true);
    EXPECT_EQ(paused.at("uploadMsg"), keyUnreadableText());
    const PeerJson full = peer("a", {"full-upload"});
    EXPECT_EQ(full.at("success"), false);
    EXPECT_EQ(full.at("msg"), keyUnreadableText());
    EXPECT_EQ(peer("a", {"resume"}).at("passed"), false);
    // Nothing at all went up while the key could not be read.
    EXPECT_EQ(uploadRequests(), before);
    EXPECT_FALSE(sync.row(kUser, "independentTasks", second).has_value());

    peer("a", {"set-key", key});
    const PeerJson again = peer("a", {"sync-now"});
    ASSERT_EQ(again.at("passed"), true) << again.dump();
    EXPECT_EQ(again.at("keyUnreadable"), false);
    const std::string bodies = uploadBodies();
    for (const char* plain : {"Secret errand", "Second secret"}) EXPECT_EQ(bodies.find(plain), std::string::npos) << plain;
    EXPECT_TRUE(storedContent(second).starts_with(kEnvelopePrefix));

    peer("b", {"set-key", key});
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    EXPECT_EQ(taskOf("b", task).at("content"), "Secret errand, moved");
    EXPECT_EQ(taskOf("b", second).at("content"), "Second secret");
}

// The fault: the first pass of a device without the key after another device changed a synced
// preference failed ("Invalid JSON at byte 1") although the page's rows committed, and the
// change was gone for good.
TEST_F(SealedPeerTest, ASealedPreferenceWaitsOnADeviceWithoutTheKeyAndAppliesOnceItHasIt) {
    const std::string key = masterKeyToText(generateMasterKey());
    joinPeer("a");
    joinPeer("b");
    peer("a", {"set-key", key});
    const std::string task = peer("a", {"add-task", "Write report"}).at("uuid");
    peer("a", {"countdown", task, "Focus", "1500"});
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");

    const PeerJson first = peer("b", {"pass"});
    ASSERT_EQ(first.at("state"), "completed") << first.dump();
    PeerJson b = dump("b");
    EXPECT_TRUE(rowsByUuid(b, "independentTasks").at(task).at("content").get<std::string>().starts_with(kEnvelopePrefix));
    EXPECT_TRUE(b.at("userPreferences").at("ksvTaskCountdowns").at("value").is_null());
    // A later change of the list, also sealed, waits beside the first and fails nothing: this
    // pass brings only the "update", which without the waiting "add" would have no list to change.
    peer("a", {"countdown", task, "Focus, longer", "1500"});
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    EXPECT_TRUE(dump("b").at("userPreferences").at("ksvTaskCountdowns").at("value").is_null());

    peer("b", {"set-key", key});
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    b = dump("b");
    const PeerJson countdowns = b.at("userPreferences").at("ksvTaskCountdowns");
    ASSERT_TRUE(countdowns.at("value").is_array()) << countdowns.dump();
    ASSERT_EQ(countdowns.at("value").size(), 1u);
    EXPECT_EQ(PeerJson::parse(countdowns.at("value").at(0).get<std::string>()).at("name"), "Focus, longer");
    EXPECT_EQ(countdowns.at("meta").at("sync_status"), "applied");
    EXPECT_EQ(countdowns.at("meta").at("version"),
              dump("a").at("userPreferences").at("ksvTaskCountdowns").at("meta").at("version"));

    // From then on a change comes straight through.
    peer("a", {"countdown", task, "Deep focus", "1500"});
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    const PeerJson renamed = dump("b").at("userPreferences").at("ksvTaskCountdowns");
    EXPECT_EQ(PeerJson::parse(renamed.at("value").at(0).get<std::string>()).at("name"), "Deep focus");
    EXPECT_EQ(uploadBodies().find("Focus"), std::string::npos);
    // The task downloaded while no key was held opens with it.
    EXPECT_EQ(peer("b", {"decrypt"}).at("rows"), 1);
    EXPECT_EQ(taskOf("b", task).at("content"), "Write report");
}

}  // namespace
