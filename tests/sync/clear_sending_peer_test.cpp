// A device without a key sends record values in clear only while it knows that the account's data
// at the service holds no sealed value: a new device of a sealed account, the device that made the
// key after deleting it, a device signed out and in again, a resolve before the first pass since
// sealing, and a look that fails or is cut short all send nothing in clear. An account that never
// had a key syncs in clear at the cost of one look per sign-in, and a change held for the key goes
// up sealed once the key is added. Each scenario writes unique markers and reads every request
// body the test sync service received for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peer_fixture.hpp"
#include "platform/master_key_text.hpp"
#include "sync/sec_helper.hpp"
#include "sync/sync_engine.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

class ClearSendingPeerTest : public PeerScenario {
protected:
    PeerJson rowOf(const std::string& side, const std::string& entity, const std::string& uuid) {
        return rowsByUuid(dump(side), entity).at(uuid);
    }
    std::string contentOf(const std::string& side, const std::string& task) {
        return rowOf(side, "independentTasks", task).at("content");
    }
    // The looks at the account's whole document.
    std::size_t looks() const {
        std::size_t n = 0;
        for (const auto& r : sync.requestsTo("/v1/sync/full"))
            if (r.method == "GET") ++n;
        return n;
    }
    // a with one task, then "Generate key and encrypt upload": the account is sealed. The key's
    // text, for the devices that are given it later.
    std::string sealAccountFrom(const std::string& side) {
        const PeerJson up = peer(side, {"generate-key-upload"});
        EXPECT_EQ(up.at("success"), true) << up.dump();
        return up.at("keyText");
    }
};

// The faults: a new device of a sealed account (registered with the service's cursor, or signed
// in with sync switched on and no transfer yet) sent its texts in clear by pass, sync-now and full
// upload, and the full upload replaced the account's sealed data with clear rows.
// End state: a holds the key and its rows stay sealed at the service; c and d hold their tasks
// pending with "Your data is encrypted on your other devices…"; a fresh device e downloads a's
// sealed rows; once c has the key its held task goes up sealed and a reads it.
TEST_F(ClearSendingPeerTest, ANewDeviceOfASealedAccountSendsNothingInClear) {
    joinPeer("a");
    const std::string fromA = peer("a", {"add-task", "NEW-DEVICE-A"}).at("uuid");
    const std::string key = sealAccountFrom("a");
    ASSERT_TRUE(storedContent(fromA).starts_with(kEnvelopePrefix)) << storedContent(fromA);

    joinPeer("c");
    const std::string fromC = peer("c", {"add-task", "NEW-DEVICE-C"}).at("uuid");
    EXPECT_EQ(peer("c", {"pass"}).at("upload").at("msg"), sealedAccountText());
    const PeerJson card = peer("c", {"sync-now"});
    EXPECT_EQ(card.at("waitsForKey"), true);
    EXPECT_EQ(card.at("message"), sealedAccountText());
    const PeerJson cFull = peer("c", {"full-upload"});
    EXPECT_EQ(cFull.at("success"), false);
    EXPECT_EQ(cFull.at("msg"), sealedAccountText());

    enablePeer("d");
    peer("d", {"add-task", "NEW-DEVICE-D"});
    // No baseline yet: the pass exchanges nothing, and the full upload is where it would go.
    EXPECT_EQ(peer("d", {"sync-now"}).at("message"), "Requires full upload or full download first");
    const PeerJson dFull = peer("d", {"full-upload"});
    EXPECT_EQ(dFull.at("success"), false);
    EXPECT_EQ(dFull.at("msg"), sealedAccountText());
    expectNoMarkerSent({"NEW-DEVICE-A", "NEW-DEVICE-C", "NEW-DEVICE-D"});
    EXPECT_EQ(rowOf("c", "independentTasks", fromC).at("sync_status"), "pending");

    enablePeer("e");
    ASSERT_EQ(peer("e", {"full-download"}).at("success"), true);
    EXPECT_TRUE(contentOf("e", fromA).starts_with(kEnvelopePrefix)) << contentOf("e", fromA);
    EXPECT_TRUE(storedContent(fromA).starts_with(kEnvelopePrefix)) << storedContent(fromA);

    peer("c", {"set-key", key});
    const PeerJson sent = peer("c", {"sync-now"});
    ASSERT_EQ(sent.at("passed"), true) << sent.dump();
    EXPECT_EQ(rowOf("c", "independentTasks", fromC).at("sync_status"), "applied");
    EXPECT_TRUE(storedContent(fromC).starts_with(kEnvelopePrefix)) << storedContent(fromC);
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    EXPECT_EQ(contentOf("a", fromC), "NEW-DEVICE-C");
    expectNoMarkerSent({"NEW-DEVICE-A", "NEW-DEVICE-C", "NEW-DEVICE-D"});
}

// The fault: the device that made the key never downloads its own sealed values, so after
// Delete Key nothing said the account was sealed: new tasks went up in clear by pass and sync-now,
// and a full upload sent its older texts in clear too.
// End state: a waits for a key with its new task pending; with the key added again the task goes
// up sealed and b, given the key, reads both texts.
TEST_F(ClearSendingPeerTest, DeleteKeyOnTheDeviceThatMadeItWaitsForAKey) {
    joinPeer("a");
    joinPeer("b");
    const std::string older = peer("a", {"add-task", "MADE-KEY-OLDER"}).at("uuid");
    const std::string key = sealAccountFrom("a");
    peer("a", {"delete-key"});
    const std::string after = peer("a", {"add-task", "MADE-KEY-AFTER-DELETE"}).at("uuid");

    EXPECT_EQ(peer("a", {"pass"}).at("upload").at("msg"), sealedAccountText());
    const PeerJson card = peer("a", {"sync-now"});
    EXPECT_EQ(card.at("waitsForKey"), true);
    EXPECT_EQ(card.at("message"), sealedAccountText());
    const PeerJson full = peer("a", {"full-upload"});
    EXPECT_EQ(full.at("success"), false);
    EXPECT_EQ(full.at("msg"), sealedAccountText());
    expectNoMarkerSent({"MADE-KEY-OLDER", "MADE-KEY-AFTER-DELETE"});
    EXPECT_EQ(rowOf("a", "independentTasks", after).at("sync_status"), "pending");
    EXPECT_TRUE(storedContent(older).starts_with(kEnvelopePrefix)) << storedContent(older);

    peer("a", {"set-key", key});
    ASSERT_EQ(peer("a", {"sync-now"}).at("passed"), true);
    EXPECT_TRUE(storedContent(after).starts_with(kEnvelopePrefix)) << storedContent(after);
    peer("b", {"set-key", key});
    ASSERT_EQ(peer("b", {"full-download"}).at("success"), true);
    EXPECT_EQ(contentOf("b", older), "MADE-KEY-OLDER");
    EXPECT_EQ(contentOf("b", after), "MADE-KEY-AFTER-DELETE");
    expectNoMarkerSent({"MADE-KEY-OLDER", "MADE-KEY-AFTER-DELETE"});
}

// The fault: signing out forgot that the account was sealed, and a device whose rows another
// device's full upload had sealed stores no envelope (they arrive as "add" for rows it holds), so
// after signing in again its next task went up in clear.
// End state: b, signed in again without the key, holds its new task pending with the sealed
// account's text, and its older row stays sealed at the service.
TEST_F(ClearSendingPeerTest, SigningOutAndInAgainLooksBeforeSending) {
    joinPeer("a");
    joinPeer("b");
    const std::string early = peer("b", {"add-task", "Written in clear days"}).at("uuid");
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    sealAccountFrom("a");
    ASSERT_TRUE(storedContent(early).starts_with(kEnvelopePrefix)) << storedContent(early);
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    EXPECT_EQ(contentOf("b", early), "Written in clear days");

    peer("b", {"signout"});
    peer("b", {"signin", kUser, kPassword});
    const std::string later = peer("b", {"add-task", "SIGNED-IN-AGAIN-B"}).at("uuid");
    EXPECT_EQ(peer("b", {"pass"}).at("upload").at("msg"), sealedAccountText());
    EXPECT_EQ(peer("b", {"sync-now"}).at("waitsForKey"), true);
    expectNoMarkerSent({"SIGNED-IN-AGAIN-B"});
    EXPECT_EQ(rowOf("b", "independentTasks", later).at("sync_status"), "pending");
    EXPECT_TRUE(storedContent(early).starts_with(kEnvelopePrefix)) << storedContent(early);
}

// The fault: a keyless device resolved a conflict ("Local overrides cloud", on the record and on
// a row from the dashboard) in clear before its first pass since another device sealed the
// account: only the delta pass looked first.
// End state: both rows stay in conflict on b with the sealed account's text; the service keeps
// a's sealed versions.
TEST_F(ClearSendingPeerTest, ResolvingBeforeTheFirstPassSinceSealingSendsNothingInClear) {
    joinPeer("a");
    joinPeer("b");
    const std::string task = peer("a", {"add-task", "Shared errand"}).at("uuid");
    const std::string category = peer("a", {"add-clipping-category", "Reading"}).at("uuid");
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    peer("a", {"edit-task", task, "Errand as a has it"});
    peer("a", {"edit-clipping-category", category, "Reading as a has it"});
    peer("b", {"edit-task", task, "Errand as b had it"});
    peer("b", {"edit-clipping-category", category, "Reading as b had it"});
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    peer("b", {"pass"});
    ASSERT_EQ(rowOf("b", "independentTasks", task).at("sync_status"), "conflict");
    ASSERT_EQ(rowOf("b", "clippingCategories", category).at("sync_status"), "conflict");
    // Edits of a row in conflict stay here until it is resolved.
    peer("b", {"edit-task", task, "RESOLVE-RECORD-B"});
    peer("b", {"edit-clipping-category", category, "RESOLVE-ROW-B"});

    sealAccountFrom("a");
    const PeerJson record = peer("b", {"resolve-local", task});
    EXPECT_EQ(record.at("outcome"), "failed") << record.dump();
    EXPECT_EQ(record.at("msg"), sealedAccountText());
    const PeerJson row = peer("b", {"resolve-row", "clippingCategories", category, "local"});
    EXPECT_EQ(row.at("resolved"), false) << row.dump();
    EXPECT_EQ(row.at("msg"), sealedAccountText());
    expectNoMarkerSent({"RESOLVE-RECORD-B", "RESOLVE-ROW-B"});
    EXPECT_EQ(rowOf("b", "independentTasks", task).at("sync_status"), "conflict");
    EXPECT_EQ(rowOf("b", "clippingCategories", category).at("sync_status"), "conflict");
    EXPECT_TRUE(storedContent(task).starts_with(kEnvelopePrefix)) << storedContent(task);
}

// The fault: the download before a keyless upload failed open: one error answer to it, and the
// pass went on to upload in clear.
// End state: b's task stays pending; while the looks fail the card says that the check could
// not be made, and once a look succeeds it says the account is encrypted.
TEST_F(ClearSendingPeerTest, AFailedLookHoldsTheUploadAndIsTriedAgain) {
    joinPeer("a");
    joinPeer("b");
    peer("b", {"add-task", "Before any key"});
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    peer("a", {"add-task", "Sealed by a"});
    sealAccountFrom("a");
    const std::string held = peer("b", {"add-task", "FAILED-LOOK-B"}).at("uuid");

    // The look and the pass's own download both fail: the card tells so.
    sync.failDeltaDownloads(2);
    const PeerJson card = peer("b", {"sync-now"});
    EXPECT_EQ(card.at("passed"), false);
    EXPECT_EQ(card.at("uploadMsg"), accountNotKnownText()) << card.dump();
    EXPECT_EQ(card.at("message"), accountNotKnownText());
    EXPECT_EQ(card.at("waitsForLook"), true);
    EXPECT_EQ(card.at("waitsForKey"), false);
    expectNoMarkerSent({"FAILED-LOOK-B"});

    // Only the look fails; the pass's own download then tells of the key.
    sync.failDeltaDownloads(1);
    const PeerJson once = peer("b", {"pass"});
    EXPECT_EQ(once.at("upload").at("msg"), accountNotKnownText()) << once.dump();
    EXPECT_EQ(once.at("download").at("success"), true);
    expectNoMarkerSent({"FAILED-LOOK-B"});
    EXPECT_EQ(rowOf("b", "independentTasks", held).at("sync_status"), "pending");

    const PeerJson again = peer("b", {"sync-now"});
    EXPECT_EQ(again.at("uploadMsg"), sealedAccountText()) << again.dump();
    EXPECT_EQ(again.at("waitsForKey"), true);
    EXPECT_EQ(again.at("waitsForLook"), false);
    expectNoMarkerSent({"FAILED-LOOK-B"});
    EXPECT_EQ(rowOf("b", "independentTasks", held).at("sync_status"), "pending");
}

// The faults: a device that has never looked at the account fails open when that look fails,
// and the download before a keyless upload stopped after its 50 pages and uploaded, so a device
// away while more than 5,000 changes were made could not know that the last of them were sealed.
// End state: c's look at the whole document fails and holds its task; b's catching up is cut
// short and holds its task; both learn of the key on their next try and keep their tasks pending.
TEST_F(ClearSendingPeerTest, ALookCutShortOrFailedHoldsTheUpload) {
    joinPeer("a");
    joinPeer("b");
    peer("b", {"add-task", "Before the backlog"});
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    // 2,600 tasks with their order rows, in clear: 52 pages of changes; then a sealed one.
    peer("a", {"add-tasks", "2600", "Backlog"});
    ASSERT_EQ(peer("a", {"pass"}, std::chrono::seconds(120)).at("state"), "completed");
    peer("a", {"set-key", masterKeyToText(generateMasterKey())});
    const std::string sealed = peer("a", {"add-task", "Sealed after the backlog"}).at("uuid");
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    ASSERT_TRUE(storedContent(sealed).starts_with(kEnvelopePrefix)) << storedContent(sealed);

    joinPeer("c");
    const std::string fromC = peer("c", {"add-task", "FAILED-FIRST-LOOK-C"}).at("uuid");
    sync.setFullDownloadStatus(503);
    EXPECT_EQ(peer("c", {"pass"}).at("upload").at("msg"), accountNotKnownText());
    sync.setFullDownloadStatus(std::nullopt);

    const std::string fromB = peer("b", {"add-task", "CUT-SHORT-B"}).at("uuid");
    // The catching up reads past 50 pages to the end, where the sealed change is.
    const PeerJson cut = peer("b", {"pass"}, std::chrono::seconds(180));
    EXPECT_EQ(cut.at("upload").at("msg"), sealedAccountText()) << cut.at("upload").dump();
    expectNoMarkerSent({"FAILED-FIRST-LOOK-C", "CUT-SHORT-B"});

    EXPECT_EQ(peer("b", {"pass"}).at("upload").at("msg"), sealedAccountText());
    EXPECT_EQ(peer("c", {"pass"}).at("upload").at("msg"), sealedAccountText());
    expectNoMarkerSent({"FAILED-FIRST-LOOK-C", "CUT-SHORT-B"});
    EXPECT_EQ(rowOf("b", "independentTasks", fromB).at("sync_status"), "pending");
    EXPECT_EQ(rowOf("c", "independentTasks", fromC).at("sync_status"), "pending");
}

// The legitimate path: an account that never had a key syncs in clear both ways, each device
// looking at the account once per sign-in, not once per pass.
// End state: a and b hold each other's texts, stored in clear at the service; three looks in
// all (a, b, and b again after signing in anew).
TEST_F(ClearSendingPeerTest, AnAccountWithoutAKeySyncsInClearWithOneLookPerSignIn) {
    joinPeer("a");
    joinPeer("b");
    const std::string fromA = peer("a", {"add-task", "Clear from a"}).at("uuid");
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    EXPECT_EQ(contentOf("b", fromA), "Clear from a");
    peer("b", {"edit-task", fromA, "Clear, edited on b"});
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    EXPECT_EQ(contentOf("a", fromA), "Clear, edited on b");
    EXPECT_EQ(looks(), 2u);

    const std::string second = peer("a", {"add-task", "Clear again from a"}).at("uuid");
    ASSERT_EQ(peer("a", {"sync-now"}).at("passed"), true);
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    EXPECT_EQ(contentOf("b", second), "Clear again from a");
    EXPECT_EQ(looks(), 2u);

    peer("b", {"signout"});
    peer("b", {"signin", kUser, kPassword});
    const std::string fromB = peer("b", {"add-task", "Clear from b after signing in"}).at("uuid");
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    EXPECT_EQ(contentOf("a", fromB), "Clear from b after signing in");
    EXPECT_EQ(storedContent(fromB), "Clear from b after signing in");
    EXPECT_EQ(looks(), 3u);
}

}  // namespace
