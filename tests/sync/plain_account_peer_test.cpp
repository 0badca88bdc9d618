// An account that never had a key syncs in clear between its devices whatever its texts look
// like: a text that only begins like an envelope is no sealed value, neither where a device
// stores it nor where it receives it, so it never holds an upload back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peer_fixture.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

class PlainAccountPeerTest : public PeerScenario {
protected:
    std::string contentOf(const std::string& side, const std::string& uuid) {
        const auto rows = rowsByUuid(dump(side), "independentTasks");
        const auto it = rows.find(uuid);
        return it == rows.end() ? std::string("<missing>") : it->second.at("content").get<std::string>();
    }
};

// The fault: a stored task "v1.2 release notes" was taken for an envelope when the repository was
// configured, so the device remembered the account as sealed and held every later upload with
// "Your data is encrypted on your other devices…", which was untrue, for good. Both devices store
// such texts here (one wrote them, the other received them); every task after them still
// reaches the other device, by the program's own sync and by the bare pass.
TEST_F(PlainAccountPeerTest, TextsThatBeginLikeAnEnvelopeHoldNothingBack) {
    joinPeer("a");
    joinPeer("b");
    const std::vector<std::string> lookAlikes{"v1.2 release notes", "v1.QUJDRA==", "v1."};
    std::vector<std::string> written;
    for (const std::string& text : lookAlikes) written.push_back(peer("a", {"add-task", text}).at("uuid"));
    ASSERT_EQ(peer("a", {"sync-now"}).at("passed"), true);
    ASSERT_EQ(peer("b", {"sync-now"}).at("passed"), true);
    for (std::size_t i = 0; i < lookAlikes.size(); ++i) EXPECT_EQ(contentOf("b", written[i]), lookAlikes[i]);

    struct Step {
        const char* side;
        const char* command;
        const char* text;
        const char* reader;
    } steps[] = {
        {"a", "sync-now", "After the notes from a", "b"},
        {"b", "sync-now", "After the notes from b", "a"},
        {"b", "pass", "Later from b", "a"},
        {"a", "pass", "Later from a", "b"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.side) + " " + s.command + ": " + s.text);
        const std::string uuid = peer(s.side, {"add-task", s.text}).at("uuid");
        const PeerJson sent = peer(s.side, {s.command});
        if (std::string(s.command) == "sync-now") {
            EXPECT_EQ(sent.at("passed"), true) << sent.dump();
            EXPECT_EQ(sent.at("waitsForKey"), false);
            EXPECT_TRUE(sent.at("uploadMsg").is_null()) << sent.dump();
        } else {
            EXPECT_EQ(sent.at("state"), "completed") << sent.dump();
            EXPECT_EQ(sent.at("upload").at("success"), true) << sent.dump();
        }
        ASSERT_EQ(peer(s.reader, {"pass"}).at("state"), "completed");
        EXPECT_EQ(contentOf(s.reader, uuid), s.text);
    }
}

}  // namespace
