// Two devices of one account, each its own process (ksv_sync_peer), against the test account and
// sync services: a row goes from one device to the other once and is never sent back, an edit
// made while an upload is under way is not lost, values travel as envelopes under a shared key,
// synced preferences travel beside the rows, and rows with the sync switch off stay home.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>

#include "peer_fixture.hpp"
#include "platform/master_key_text.hpp"
#include "support/fixture_files.hpp"
#include "sync/sec_helper.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

class TwoPeerSyncTest : public PeerScenario {
protected:
    std::size_t uploadsSent() const {
        std::size_t n = 0;
        for (const auto& r : sync.requestsTo("/v1/sync/delta"))
            if (r.method == "POST") ++n;
        return n;
    }
};

// Opens envelopes with the independent reader (python3-cryptography) and the key's text.
std::vector<std::string> openWithReference(const std::string& keyText, const std::vector<std::string>& envelopes) {
    const std::filesystem::path file = freshDir("peer-envelopes") / "request.json";
    std::ofstream(file) << PeerJson{{"op", "open"}, {"keyText", keyText}, {"envelopes", envelopes}}.dump();
    std::string python = "/usr/bin/python3";
    std::string script = fixturePath("sync/envelope_reference.py").string();
    std::string path = file.string();
    std::vector<gchar*> argv{python.data(), script.data(), path.data(), nullptr};
    gchar* out = nullptr;
    gint status = 0;
    const gboolean ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr,
                                      &status, nullptr);
    const std::string text = out ? out : "";
    g_free(out);
    std::filesystem::remove(file);
    std::vector<std::string> opened;
    if (!ran || !g_spawn_check_wait_status(status, nullptr)) {
        ADD_FAILURE() << "the reference script did not run (scripts/install-deps.sh --tests installs python3-cryptography)";
        return opened;
    }
    const PeerJson answer = PeerJson::parse(text, nullptr, false);
    if (!answer.is_object() || !answer.contains("results")) {
        ADD_FAILURE() << "the reference script answered: " << text;
        return opened;
    }
    for (const auto& r : answer.at("results"))
        opened.push_back(r.at("ok").get<bool>() ? r.at("text").get<std::string>() : "<does not open>");
    return opened;
}

// The fault: a downloaded row sent back (or a row applied twice, or a stale version kept), so the
// devices never settle; a third pass on either side must send nothing.
TEST_F(TwoPeerSyncTest, ATaskWithItsOrderRowReachesTheOtherDeviceOnce) {
    joinPeer("a");
    joinPeer("b");
    const std::string task = peer("a", {"add-task", "Buy milk"}).at("uuid");

    const PeerJson up = peer("a", {"pass"});
    ASSERT_EQ(up.at("state"), "completed") << up.dump();
    EXPECT_EQ(up.at("upload").at("results").at("independentTasks").at(0).at("status"), "applied");
    EXPECT_EQ(up.at("upload").at("results").at("globalOrders").size(), 1u);

    const PeerJson down = peer("b", {"pass"});
    ASSERT_EQ(down.at("state"), "completed") << down.dump();
    EXPECT_EQ(down.at("download").at("changes"), 2);

    const PeerJson b = dump("b");
    const auto tasks = rowsByUuid(b, "independentTasks");
    ASSERT_EQ(tasks.size(), 1u);
    const PeerJson& row = tasks.at(task);
    EXPECT_EQ(row.at("content"), "Buy milk");
    EXPECT_EQ(row.at("version"), sync.row(kUser, "independentTasks", task)->version);
    EXPECT_EQ(row.at("sync_status"), "applied");
    ASSERT_EQ(b.at("globalOrders").size(), 1u);
    EXPECT_EQ(b.at("globalOrders").at(0).at("entity_uuid"), task);
    EXPECT_EQ(b.at("globalOrders").at(0).at("sync_status"), "applied");
    EXPECT_EQ(rowsByUuid(dump("a"), "independentTasks").at(task).at("sync_status"), "applied");

    const std::size_t sent = uploadsSent();
    for (const char* side : {"a", "b", "a", "b"}) {
        const PeerJson again = peer(side, {"pass"});
        EXPECT_EQ(again.at("state"), "completed") << side;
        EXPECT_TRUE(again.at("upload").at("results").empty()) << side;
        EXPECT_EQ(again.at("download").at("changes"), 0) << side;
    }
    EXPECT_EQ(uploadsSent(), sent);
}

// The fault: a task added and then edited between two of b's passes reached b as an update of a
// uuid b did not hold, so b stored its order row but never the task, and no later pass repaired it.
TEST_F(TwoPeerSyncTest, ATaskAddedAndEditedBetweenTwoPassesOfTheOtherDeviceReachesIt) {
    joinPeer("a");
    joinPeer("b");
    const std::string task = peer("a", {"add-task", "first words"}).at("uuid");
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    peer("a", {"edit-task", task, "second words"});
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    ASSERT_EQ(sync.row(kUser, "independentTasks", task)->operation, "update");

    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    const auto onB = rowsByUuid(dump("b"), "independentTasks");
    ASSERT_EQ(onB.count(task), 1u);
    EXPECT_EQ(onB.at(task).at("content"), "second words");
    EXPECT_EQ(onB.at(task).at("sync_status"), "applied");
    EXPECT_EQ(onB.at(task).at("version"), sync.row(kUser, "independentTasks", task)->version);
    EXPECT_EQ(rowsByUuid(dump("a"), "independentTasks").at(task).at("content"), "second words");
}

// The fault: the write-back of a held upload marking an edit made meanwhile as applied, so the
// edit never leaves the device.
TEST_F(TwoPeerSyncTest, AnEditMadeWhileTheUploadIsHeldGoesUpInTheNextPass) {
    joinPeer("a");
    const std::string task = peer("a", {"add-task", "draft"}).at("uuid");
    sync.setUploadAnswer(TestSyncServer::UploadAnswer::held);
    auto passing = startPeer("a", {"pass"});
    ASSERT_TRUE(runLoopUntil([&] { return sync.heldUploads() == 1; }, std::chrono::seconds(30)));
    peer("a", {"edit-task", task, "final"});
    sync.setUploadAnswer(TestSyncServer::UploadAnswer::normal);
    sync.releaseHeldUploads();
    ASSERT_TRUE(runLoopUntil([&] { return passing->finished(); }, std::chrono::seconds(30)));
    EXPECT_EQ(passing->output().at("state"), "completed") << passing->output().dump();

    const PeerJson held = rowsByUuid(dump("a"), "independentTasks").at(task);
    EXPECT_EQ(held.at("sync_status"), "pending");
    EXPECT_EQ(held.at("version"), 1);
    EXPECT_EQ(sync.row(kUser, "independentTasks", task)->data.at("content"), "draft");

    EXPECT_EQ(peer("a", {"pass"}).at("state"), "completed");
    EXPECT_EQ(sync.row(kUser, "independentTasks", task)->data.at("content"), "final");
    EXPECT_EQ(sync.row(kUser, "independentTasks", task)->version, 2);
    const PeerJson settled = rowsByUuid(dump("a"), "independentTasks").at(task);
    EXPECT_EQ(settled.at("sync_status"), "applied");
    EXPECT_EQ(settled.at("version"), 2);
}

// The faults: a value sent in clear while a key is set, a field outside the twelve sealed (the
// service could not order rows), or a receiving device that shows envelopes instead of text.
TEST_F(TwoPeerSyncTest, WithOneKeyTheServiceHoldsEnvelopesAndTheOtherDeviceReadsText) {
    const std::string keyText = masterKeyToText(generateMasterKey());
    joinPeer("a");
    joinPeer("b");
    peer("a", {"set-key", keyText});
    peer("b", {"set-key", keyText});
    const std::string task = peer("a", {"add-task", "Secret errand"}).at("uuid");
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");

    const std::set<std::string> sealed(kEncryptedFieldNames.begin(), kEncryptedFieldNames.end());
    const auto stored = sync.row(kUser, "independentTasks", task);
    ASSERT_TRUE(stored);
    std::vector<std::string> envelopes;
    for (const auto& [key, value] : stored->data.items()) {
        const bool isEnvelope = value.is_string() && value.get<std::string>().starts_with(kEnvelopePrefix);
        if (sealed.count(key) && value.is_string() && !value.get<std::string>().empty()) {
            EXPECT_TRUE(isEnvelope) << key;
            envelopes.push_back(value.get<std::string>());
        } else {
            EXPECT_FALSE(isEnvelope) << key;
        }
    }
    EXPECT_FALSE(stored->data.at("updated_at").is_string());
    const std::vector<std::string> opened = openWithReference(keyText, envelopes);
    ASSERT_EQ(opened.size(), envelopes.size());
    EXPECT_NE(std::find(opened.begin(), opened.end(), "Secret errand"), opened.end());
    EXPECT_EQ(std::count(opened.begin(), opened.end(), "<does not open>"), 0);
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    EXPECT_EQ(rowsByUuid(dump("b"), "independentTasks").at(task).at("content"), "Secret errand");
}

// The fault: a countdown change that never leaves the device, or one that arrives as a table row
// instead of the countdown list.
TEST_F(TwoPeerSyncTest, ACountdownChangeTravelsAsUserPreferences) {
    joinPeer("a");
    joinPeer("b");
    const std::string task = peer("a", {"add-task", "Run"}).at("uuid");
    peer("a", {"countdown", task, "Run timer", "600"});
    const PeerJson up = peer("a", {"pass"});
    ASSERT_EQ(up.at("state"), "completed") << up.dump();
    ASSERT_EQ(up.at("upload").at("results").at("userPreferences").size(), 1u);
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");

    auto countdownNames = [&](const std::string& side) {
        std::vector<std::string> names;
        const PeerJson prefs = dump(side).at("userPreferences").at("ksvTaskCountdowns");
        if (prefs.at("value").is_null()) return names;
        for (const auto& text : prefs.at("value")) names.push_back(PeerJson::parse(text.get<std::string>()).at("name"));
        EXPECT_EQ(prefs.at("meta").at("sync_status"), "applied") << side;
        return names;
    };
    EXPECT_EQ(countdownNames("b"), std::vector<std::string>{"Run timer"});

    peer("a", {"countdown", task, "Long run"});
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    EXPECT_EQ(countdownNames("b"), std::vector<std::string>{"Long run"});
    EXPECT_EQ(countdownNames("a"), std::vector<std::string>{"Long run"});
}

// The fault: a row the user kept off sync sent to the service anyway.
TEST_F(TwoPeerSyncTest, RowsWithTheSyncSwitchOffNeverLeaveTheDevice) {
    joinPeer("a");
    joinPeer("b");
    const std::string hidden = peer("a", {"add-task", "private matter", "--no-sync"}).at("uuid");
    const std::string shared = peer("a", {"add-task", "shared errand"}).at("uuid");
    ASSERT_EQ(peer("a", {"pass"}).at("state"), "completed");
    EXPECT_FALSE(sync.row(kUser, "independentTasks", hidden).has_value());
    EXPECT_TRUE(sync.row(kUser, "independentTasks", shared).has_value());
    for (const auto& r : sync.requestsTo("/v1/sync/delta")) EXPECT_EQ(r.body.find("private matter"), std::string::npos);
    ASSERT_EQ(peer("b", {"pass"}).at("state"), "completed");
    const auto bTasks = rowsByUuid(dump("b"), "independentTasks");
    EXPECT_EQ(bTasks.count(hidden), 0u);
    EXPECT_EQ(bTasks.count(shared), 1u);
    EXPECT_EQ(rowsByUuid(dump("a"), "independentTasks").at(hidden).at("sync_status"), "pending");
}

// The fault: a device that has no baseline yet reported as in step with the account.
TEST_F(TwoPeerSyncTest, ADeviceWithoutABaselineFailsItsPassWithoutARequest) {
    peer("a", {"signin", kUser, kPassword});
    const std::size_t before = sync.requests().size();
    const PeerJson pass = peer("a", {"pass"});
    EXPECT_EQ(pass.at("state"), "failed");
    EXPECT_TRUE(pass.at("upload").at("reset").get<bool>());
    EXPECT_TRUE(pass.at("download").at("reset").get<bool>());
    EXPECT_EQ(sync.requests().size(), before);
}

}  // namespace
