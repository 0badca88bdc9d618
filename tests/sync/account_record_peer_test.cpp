// What a device knows of its account belongs to that account and to the service cursor it was
// read up to: a device that switches accounts starts at the new one without a baseline and sends
// nothing in clear to a sealed one; a reset answer or a stale page at the cursor makes it look
// again on every sending path; an account that never had a key syncs to the end of a long
// backlog with nothing held. Each scenario writes unique markers and reads every request body
// the test sync service received for them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "peer_fixture.hpp"
#include "sync/sec_helper.hpp"
#include "sync/sync_engine.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

constexpr const char* kOtherUser = "grace";
constexpr const char* kOtherPassword = "hopper-1906";

class AccountRecordPeerTest : public PeerScenario {
protected:
    AccountRecordPeerTest() { accounts.addUser(kOtherUser, kOtherPassword); }

    std::string contentOf(const std::string& side, const std::string& task) {
        const auto rows = rowsByUuid(dump(side), "independentTasks");
        const auto it = rows.find(task);
        return it == rows.end() ? std::string("<none>") : it->second.at("content").get<std::string>();
    }
    std::string storedAt(const std::string& user, const std::string& task) const {
        const auto row = sync.row(user, "independentTasks", task);
        return row ? row->data.value("content", "") : std::string("<none>");
    }
};

// The faults: a device kept the download cursor of the account it signed out of, so every page of
// the next account fell below it, its tasks never reached the device and its later sealing was
// missed; a sign-in over another account's session forgot nothing at all.
// End state, both rows: c is asked for a full transfer at grace's account, its full download
// brings grace's sealed task, c's own tasks wait for the key and go up sealed once c has it; y
// then holds every task of c, and c every task of y.
TEST_F(AccountRecordPeerTest, ASignInToAnotherAccountStartsThereWithoutABaseline) {
    struct Case {
        const char* name;
        bool signOutFirst;
    };
    for (const Case& t : {Case{"sign-out, then sign-in", true}, Case{"sign-in over the session", false}}) {
        SCOPED_TRACE(t.name);
        const std::string c = std::string("c-") + (t.signOutFirst ? "out" : "over");
        const std::string y = std::string("y-") + (t.signOutFirst ? "out" : "over");
        const std::string marker = std::string("AT-GRACE-") + (t.signOutFirst ? "OUT" : "OVER");
        joinPeer(c);
        const std::string atAda = peer(c, {"add-task", "c at ada"}).at("uuid");
        ASSERT_EQ(peer(c, {"sync-now"}).at("passed"), true);
        ASSERT_EQ(storedContent(atAda), "c at ada");

        peer(y, {"signin", kOtherUser, kOtherPassword});
        peer(y, {"register"});
        const std::string fromY = peer(y, {"add-task", "y at grace"}).at("uuid");
        const PeerJson sealed = peer(y, {"generate-key-upload"});
        ASSERT_EQ(sealed.at("success"), true) << sealed.dump();
        const std::string key = sealed.at("keyText");

        if (t.signOutFirst) peer(c, {"signout"});
        peer(c, {"signin", kOtherUser, kOtherPassword});
        const std::string atGrace = peer(c, {"add-task", marker}).at("uuid");
        const PeerJson first = peer(c, {"sync-now"});
        EXPECT_EQ(first.at("message"), "Requires full upload or full download first") << first.dump();
        expectNoMarkerSent({marker});

        // The full download the card asks for: grace's rows, and grace's account is sealed.
        ASSERT_EQ(peer(c, {"full-download"}).at("success"), true);
        EXPECT_TRUE(contentOf(c, fromY).starts_with(kEnvelopePrefix));
        const PeerJson held = peer(c, {"sync-now"});
        EXPECT_EQ(held.at("uploadMsg"), sealedAccountText()) << held.dump();
        EXPECT_EQ(held.at("waitsForKey"), true);
        EXPECT_EQ(held.at("message"), sealedAccountText());
        expectNoMarkerSent({marker});

        peer(c, {"set-key", key});
        ASSERT_EQ(peer(c, {"sync-now"}).at("passed"), true);
        ASSERT_EQ(peer(y, {"pass"}).at("state"), "completed");
        EXPECT_EQ(contentOf(y, atGrace), marker);
        EXPECT_EQ(contentOf(y, atAda), "c at ada");
        EXPECT_TRUE(storedAt(kOtherUser, atGrace).starts_with(kEnvelopePrefix));
        EXPECT_NE(contentOf(c, fromY), "<none>");
        expectNoMarkerSent({marker});
    }
}

// The faults: the read-only check before a full upload or a resolve took a reset answer, or a
// stale page that did not move past the cursor, for "caught up", so a device that had known the
// account in clear replaced the sealed data with clear text.
// End state, every row: b's marker task stays pending on b, nothing of it at the service, and
// every sending path answers "Your data is encrypted on your other devices…".
TEST_F(AccountRecordPeerTest, AResetOrAStalePageAtTheCursorMakesTheDeviceLookAgain) {
    using Fault = std::function<void(TestSyncServer&)>;
    struct Case {
        const char* name;
        Fault fault;
        const char* command;
        const char* msgKey;
        // A full upload first takes the others' changes: a reset refuses it there, before any
        // value is weighed, and says to download in full first.
        bool refusedByCatchUp = false;
    };
    const Fault reset = [](TestSyncServer& s) { s.resetDeltaDownloads(1); };
    const Fault stale = [](TestSyncServer& s) { s.replayStaleDeltaPages(1); };
    const std::vector<Case> cases{
        {"reset, pass", reset, "pass", ""},
        {"reset, sync-now", reset, "sync-now", "uploadMsg"},
        {"reset, full upload", reset, "full-upload", "msg", true},
        {"stale page, pass", stale, "pass", ""},
        {"stale page, full upload", stale, "full-upload", "msg"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& t = cases[i];
        SCOPED_TRACE(t.name);
        const std::string a = "a" + std::to_string(i);
        const std::string b = "b" + std::to_string(i);
        const std::string marker = "LOOK-AGAIN-" + std::to_string(i);
        // An account of its own per row: one sealed by an earlier row would be sealed from the start.
        const std::string user = "user" + std::to_string(i);
        accounts.addUser(user, kPassword);
        for (const std::string& side : {a, b}) {
            peer(side, {"signin", user, kPassword});
            peer(side, {"register"});
        }
        peer(b, {"add-task", "Before any key " + std::to_string(i)});
        ASSERT_EQ(peer(b, {"pass"}).at("state"), "completed");
        // b reads a page of a's clear changes: the page a go-between replays later.
        peer(a, {"add-task", "Clear from a " + std::to_string(i)});
        ASSERT_EQ(peer(a, {"pass"}).at("state"), "completed");
        ASSERT_EQ(peer(b, {"pass"}).at("state"), "completed");
        ASSERT_EQ(peer(a, {"generate-key-upload"}).at("success"), true);

        const std::string held = peer(b, {"add-task", marker}).at("uuid");
        t.fault(sync);
        const PeerJson out = peer(b, {t.command});
        const std::string msg = std::string(t.command) == "pass" ? out.at("upload").at("msg").get<std::string>()
                                                                 : out.at(t.msgKey).get<std::string>();
        if (t.refusedByCatchUp)
            EXPECT_EQ(msg.rfind(othersChangesNotFetchedText(), 0), 0u) << out.dump();
        else
            EXPECT_EQ(msg, sealedAccountText()) << out.dump();
        expectNoMarkerSent({marker});
        EXPECT_EQ(rowsByUuid(dump(b), "independentTasks").at(held).at("sync_status"), "pending");
        sync.resetDeltaDownloads(0);
        sync.replayStaleDeltaPages(0);
    }
}

// The faults: a device that had looked at an account of 10,000 tasks without a key was held for
// "could not check", since its catching up stopped at 50 pages; one downloaded change that did
// not apply failed the check on every pass, and the card showed "could not check" instead.
// End state: b's marker goes up in clear on each pass with nothing held; with a change that
// cannot be applied b still sends, and the card names that change.
TEST_F(AccountRecordPeerTest, AnAccountWithoutAKeySyncsToTheEndOfALongBacklog) {
    joinPeer("a");
    joinPeer("b");
    // b looks at the account (nothing sealed) before the backlog, so it catches up after it.
    peer("b", {"add-task", "Before the backlog"});
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    peer("a", {"add-tasks", "10000", "Backlog"});
    const PeerJson up = peer("a", {"full-upload"}, std::chrono::seconds(240));
    ASSERT_EQ(up.at("success"), true) << up.dump();

    const std::string first = peer("b", {"add-task", "LONG-BACKLOG-1"}).at("uuid");
    const PeerJson pass = peer("b", {"pass"}, std::chrono::seconds(240));
    EXPECT_FALSE(pass.at("upload").contains("msg") && pass.at("upload").at("msg").is_string() &&
                 pass.at("upload").at("msg") == accountNotKnownText())
        << pass.at("upload").dump();
    EXPECT_EQ(storedContent(first), "LONG-BACKLOG-1");
    const std::string second = peer("b", {"add-task", "LONG-BACKLOG-2"}).at("uuid");
    const PeerJson again = peer("b", {"sync-now"}, std::chrono::seconds(240));
    EXPECT_EQ(again.at("waitsForLook"), false) << again.dump();
    EXPECT_EQ(storedContent(second), "LONG-BACKLOG-2");

    // A change whose time does not read cannot be applied; its page was read all the same.
    const std::string bad = Uuid::generate().toJson();
    sync.putRow(kUser, "independentTasks", bad, nlohmann::json{{"content", "broken"}, {"updated_at", "soon"}}, 1,
                "client-other");
    const std::string third = peer("b", {"add-task", "LONG-BACKLOG-3"}).at("uuid");
    const PeerJson broken = peer("b", {"sync-now"}, std::chrono::seconds(240));
    EXPECT_EQ(broken.at("waitsForLook"), false) << broken.dump();
    EXPECT_EQ(broken.at("downloadSuccess"), false) << broken.dump();
    EXPECT_NE(broken.at("message").get<std::string>().find("Could not apply the downloaded independentTasks change " + bad),
              std::string::npos)
        << broken.dump();
    EXPECT_EQ(storedContent(third), "LONG-BACKLOG-3");
}

}  // namespace
