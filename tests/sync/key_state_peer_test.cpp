// No clear text reaches the service in any key state: a key that vanished from the keyring, a
// device without the key after another one turned encryption on, "Local overrides cloud" on a row
// while the key cannot be read, a pass that meets "Generate key and encrypt upload", and the
// engine's own pass run without its key. Each scenario writes unique markers and reads every
// request body the test sync service received for them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/token_repository.hpp"
#include "peer_fixture.hpp"
#include "platform/master_key_text.hpp"
#include "sync/sec_helper.hpp"
#include "sync/sync_engine.hpp"
#include "sync/sync_repository.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

class KeyStatePeerTest : public PeerScenario {
protected:
    PeerJson taskOf(const std::string& side, const std::string& uuid) {
        return rowsByUuid(dump(side), "independentTasks").at(uuid);
    }
    std::string statusOf(const std::string& side, const std::string& entity, const std::string& uuid) {
        return rowsByUuid(dump(side), entity).at(uuid).at("sync_status");
    }
    // The service's copy of every row the device holds: how many sealed columns are in clear.
    std::size_t clearAtService(const std::string& side) {
        std::size_t clear = 0;
        for (const auto& [entity, rows] : tablesOf(dump(side)))
            for (const auto& [uuid, row] : rows)
                if (const auto stored = sync.row(kUser, entity, uuid))
                    clear += countSealedFields(nlohmann::ordered_json::parse(stored->data.dump())).clear;
        return clear;
    }
};

// The fault: the key's keyring item went (a keyring reset, another program) and the next passes
// and full uploads sent new task texts in clear, since nothing remembered that a key was held.
// End state: a paused with "could not be read" while the item is gone, then with the key again
// every change up sealed; b (with the key) reads both texts.
TEST_F(KeyStatePeerTest, AKeyGoneFromTheKeyringStopsSyncUntilItIsAddedAgain) {
    const std::string key = masterKeyToText(generateMasterKey());
    joinPeer("a");
    joinPeer("b");
    peer("a", {"set-key", key});
    const std::string task = peer("a", {"add-task", "Errand one"}).at("uuid");
    ASSERT_EQ(peer("a", {"sync-now"}).at("passed"), true);

    peer("a", {"remove-key-item"});
    peer("a", {"edit-task", task, "VANISHED-KEY-EDIT-1"});
    const std::string second = peer("a", {"add-task", "VANISHED-KEY-NEW-1"}).at("uuid");
    const PeerJson paused = peer("a", {"sync-now"});
    EXPECT_EQ(paused.at("passed"), false);
    EXPECT_EQ(paused.at("keyUnreadable"), true);
    EXPECT_EQ(paused.at("uploadMsg"), keyUnreadableText());
    const PeerJson full = peer("a", {"full-upload"});
    EXPECT_EQ(full.at("success"), false);
    EXPECT_EQ(full.at("msg"), keyUnreadableText());
    // The engine run on its own, without the key it no longer has, holds the upload back too.
    const PeerJson bare = peer("a", {"pass"});
    EXPECT_EQ(bare.at("upload").at("msg"), sealedAccountText()) << bare.dump();
    expectNoMarkerSent({"VANISHED-KEY-EDIT-1", "VANISHED-KEY-NEW-1"});
    EXPECT_FALSE(sync.row(kUser, "independentTasks", second).has_value());
    EXPECT_EQ(statusOf("a", "independentTasks", second), "pending");

    peer("a", {"set-key", key});
    const PeerJson again = peer("a", {"sync-now"});
    ASSERT_EQ(again.at("passed"), true) << again.dump();
    EXPECT_EQ(again.at("keyUnreadable"), false);
    expectNoMarkerSent({"VANISHED-KEY-EDIT-1", "VANISHED-KEY-NEW-1"});
    EXPECT_TRUE(storedContent(second).starts_with(kEnvelopePrefix));
    EXPECT_TRUE(storedContent(task).starts_with(kEnvelopePrefix));

    peer("b", {"set-key", key});
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    EXPECT_EQ(taskOf("b", task).at("content"), "VANISHED-KEY-EDIT-1");
    EXPECT_EQ(taskOf("b", second).at("content"), "VANISHED-KEY-NEW-1");
    EXPECT_EQ(statusOf("a", "independentTasks", second), "applied");
}

// The faults: a device without the key went on uploading in clear after another device turned
// encryption on, and nothing ever sealed what had gone up in clear, so with the key on every
// device the service still held task texts in clear.
// End state: a holds the key and reads everything; b downloaded while it had no key (rows stay
// sealed), held its edits back with the card's message, and sent them sealed once the key was
// added; at the service no sealed column of any row is in clear.
TEST_F(KeyStatePeerTest, ADeviceWithoutTheKeyHoldsItsChangesOnceTheAccountIsSealed) {
    const std::string key = masterKeyToText(generateMasterKey());
    joinPeer("a");
    joinPeer("b");
    // Before any key exists the account syncs in clear, as it always did.
    const std::string early = peer("b", {"add-task", "Written before any key"}).at("uuid");
    peer("b", {"countdown", early, "Focus before any key", "1500"});
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    EXPECT_EQ(storedContent(early), "Written before any key");
    const std::string countdowns =
        dump("b").at("userPreferences").at("ksvTaskCountdowns").at("meta").at("uuid").get<std::string>();
    auto storedCountdowns = [&] {
        const auto row = sync.row(kUser, "userPreferences", countdowns);
        return row ? row->data.value("value", "") : std::string("<none>");
    };
    EXPECT_NE(storedCountdowns().find("Focus before any key"), std::string::npos) << storedCountdowns();

    // a sets the key; what it downloads in clear it seals and sends again.
    peer("a", {"set-key", key});
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    EXPECT_EQ(statusOf("a", "independentTasks", early), "pending");
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    EXPECT_TRUE(storedContent(early).starts_with(kEnvelopePrefix)) << storedContent(early);
    EXPECT_TRUE(storedCountdowns().starts_with(kEnvelopePrefix)) << storedCountdowns();
    const std::string fromA = peer("a", {"add-task", "SEALED-ACCOUNT-A"}).at("uuid");
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");

    // b has not downloaded since: it edits on, and its next pass learns of the key first.
    const std::string fromB = peer("b", {"add-task", "SEALED-ACCOUNT-B1"}).at("uuid");
    const std::string secondFromB = peer("b", {"add-task", "SEALED-ACCOUNT-B2"}).at("uuid");
    const PeerJson held = peer("b", {"pass"});
    EXPECT_EQ(held.at("state"), "completed") << held.dump();
    EXPECT_EQ(held.at("upload").at("msg"), sealedAccountText());
    const PeerJson card = peer("b", {"sync-now"});
    EXPECT_EQ(card.at("waitsForKey"), true);
    EXPECT_EQ(card.at("downloadSuccess"), true);
    EXPECT_EQ(card.at("uploadMsg"), sealedAccountText());
    // "Upload without encryption" is refused as well.
    const PeerJson full = peer("b", {"full-upload"});
    EXPECT_EQ(full.at("success"), false);
    EXPECT_EQ(full.at("msg"), sealedAccountText());
    expectNoMarkerSent({"SEALED-ACCOUNT-A", "SEALED-ACCOUNT-B1", "SEALED-ACCOUNT-B2"});
    EXPECT_TRUE(taskOf("b", fromA).at("content").get<std::string>().starts_with(kEnvelopePrefix));
    EXPECT_EQ(statusOf("b", "independentTasks", fromB), "pending");
    EXPECT_FALSE(sync.row(kUser, "independentTasks", fromB).has_value());

    // With the key, b's waiting changes go up sealed.
    peer("b", {"set-key", key});
    const PeerJson sent = peer("b", {"sync-now"});
    ASSERT_EQ(sent.at("passed"), true) << sent.dump();
    EXPECT_EQ(sent.at("waitsForKey"), false);
    EXPECT_EQ(statusOf("b", "independentTasks", fromB), "applied");
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    EXPECT_EQ(taskOf("a", fromB).at("content"), "SEALED-ACCOUNT-B1");
    EXPECT_EQ(taskOf("a", secondFromB).at("content"), "SEALED-ACCOUNT-B2");
    expectNoMarkerSent({"SEALED-ACCOUNT-A", "SEALED-ACCOUNT-B1", "SEALED-ACCOUNT-B2"});
    EXPECT_EQ(clearAtService("a"), 0u);
    EXPECT_EQ(clearAtService("b"), 0u);
}

// The fault: "Local overrides cloud" for a row (here a clipping category in conflict) had no
// check of the key, so with the key gone the row went to the resolve endpoint in clear.
// End state: b refuses while its key cannot be read, keeps the conflict, and settles it sealed
// once the key is back; a reads b's name.
TEST_F(KeyStatePeerTest, ResolvingARowSendsNothingWhileTheKeyCannotBeRead) {
    const std::string key = masterKeyToText(generateMasterKey());
    joinPeer("a");
    joinPeer("b");
    peer("a", {"set-key", key});
    peer("b", {"set-key", key});
    const std::string category = peer("a", {"add-clipping-category", "Reading"}).at("uuid");
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    peer("a", {"edit-clipping-category", category, "Reading list"});
    peer("b", {"edit-clipping-category", category, "ROW-RESOLVE-B"});
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    peer("b", {"pass"});
    ASSERT_EQ(statusOf("b", "clippingCategories", category), "conflict");

    peer("b", {"remove-key-item"});
    const PeerJson refused = peer("b", {"resolve-row", "clippingCategories", category, "local"});
    EXPECT_EQ(refused.at("resolved"), false);
    EXPECT_NE(refused.at("msg").get<std::string>().find(keyUnreadableText()), std::string::npos) << refused.dump();
    expectNoMarkerSent({"ROW-RESOLVE-B"});
    EXPECT_EQ(statusOf("b", "clippingCategories", category), "conflict");

    peer("b", {"set-key", key});
    const PeerJson resolved = peer("b", {"resolve-row", "clippingCategories", category, "local"});
    EXPECT_EQ(resolved.at("resolved"), true) << resolved.dump();
    expectNoMarkerSent({"ROW-RESOLVE-B"});
    EXPECT_EQ(statusOf("b", "clippingCategories", category), "applied");
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    EXPECT_EQ(rowsByUuid(dump("a"), "clippingCategories").at(category).at("name"), "ROW-RESOLVE-B");
}

// The fault: "Generate key and encrypt upload" gave the engine the key only after the upload's
// waits, so a pass that started in them ran on the engine without the key and sent in clear.
// End state: a's rows applied and sealed at the service; b with the key reads the text.
TEST_F(KeyStatePeerTest, APassMeetingGenerateKeyAndUploadIsSealed) {
    // The pass is asked for just before the upload and runs while the upload waits its turn.
    joinPeer("a");
    joinPeer("b");
    const std::string task = peer("a", {"add-task", "GENERATE-RACE-A"}).at("uuid");
    const PeerJson up = peer("a", {"generate-key-upload", "--racing-pass"});
    EXPECT_EQ(up.at("success"), true) << up.dump();
    expectNoMarkerSent({"GENERATE-RACE-A"});
    EXPECT_TRUE(storedContent(task).starts_with(kEnvelopePrefix)) << storedContent(task);
    EXPECT_EQ(statusOf("a", "independentTasks", task), "applied");

    peer("b", {"set-key", up.at("keyText").get<std::string>()});
    ASSERT_EQ(peer("b", {"full-download"}).at("success"), true);
    EXPECT_EQ(taskOf("b", task).at("content"), "GENERATE-RACE-A");
}

// The fault: the engine's own pass sealed nothing when it was built without a helper, whoever
// built it, although this device had held a key (the guard lived only in the repository).
// End state: a's edit waits pending, with the pass's download still done; with the key given
// again it goes up sealed and b reads it.
TEST_F(KeyStatePeerTest, TheEnginesOwnPassSendsNoClearTextWhenAKeyIsExpected) {
    const std::string key = masterKeyToText(generateMasterKey());
    joinPeer("a");
    joinPeer("b");
    peer("a", {"set-key", key});
    peer("b", {"set-key", key});
    const std::string task = peer("a", {"add-task", "Engine errand"}).at("uuid");
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    const std::string fromB = peer("b", {"add-task", "From b"}).at("uuid");
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");

    peer("a", {"remove-key-item"});
    peer("a", {"edit-task", task, "ENGINE-GUARD-A"});
    const PeerJson pass = peer("a", {"pass"});
    EXPECT_EQ(pass.at("upload").at("msg"), sealedAccountText()) << pass.dump();
    EXPECT_EQ(pass.at("download").at("success"), true);
    expectNoMarkerSent({"ENGINE-GUARD-A"});
    EXPECT_EQ(statusOf("a", "independentTasks", task), "pending");
    // Downloaded without the key: stored as it came, sealed.
    EXPECT_TRUE(taskOf("a", fromB).at("content").get<std::string>().starts_with(kEnvelopePrefix));

    peer("a", {"set-key", key});
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    expectNoMarkerSent({"ENGINE-GUARD-A"});
    EXPECT_TRUE(storedContent(task).starts_with(kEnvelopePrefix));
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    EXPECT_EQ(taskOf("b", task).at("content"), "ENGINE-GUARD-A");
}

}  // namespace
