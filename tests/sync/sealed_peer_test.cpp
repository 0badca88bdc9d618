// With a key stored, nothing leaves a device in clear, also after a first full upload that
// failed; and a value sealed under a key this device does not hold is sent on as it is, never
// sealed again. The checks read the request bodies the test sync service received.
#include <gtest/gtest.h>

#include <string>

#include "peer_fixture.hpp"
#include "platform/master_key_text.hpp"
#include "sync/sec_helper.hpp"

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
    std::size_t deltaUploads() const {
        std::size_t n = 0;
        for (const auto& r : sync.requestsTo("/v1/sync/delta"))
            if (r.method == "POST") ++n;
        return n;
    }
    std::string storedContent(const std::string& task) const {
        const auto row = sync.row(kUser, "independentTasks", task);
        return row ? row->data.value("content", "") : std::string("<none>");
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

}  // namespace
