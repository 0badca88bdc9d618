// Two processes of one profile, each with its own database connection and its own preferences
// loaded once: what one learns of the account is what the other goes by, so a long-lived process
// never sends in clear after the other learned that the account is sealed, and a look one of them
// made is not made again by the other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/app_database.hpp"
#include "database/device_dao.hpp"
#include "platform/base64.hpp"
#include "platform/preference_store.hpp"
#include "sync/sync_engine.hpp"
#include "sync_test_fixture.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

const std::string kSealedValue = "v1." + base64::encode(std::vector<std::uint8_t>(28, 7));

class AccountRecordProcessesTest : public SyncServersFixture {
protected:
    // One process of the profile: a connection and preferences of its own over the same files.
    struct Process {
        std::unique_ptr<AppDatabase> db;
        std::shared_ptr<PreferenceStore> prefs;
    };

    AccountRecordProcessesTest() : dir(freshDir("account_record_processes")) {
        first = open();
        const auto server = awaitOnLoop(first.db->deviceDao().syncServer());
        appId = server->appId;
        // A registered device with a baseline: its cursors are in the shared database.
        awaitOnLoop(first.db->run([&](Tx& tx) {
            DevicesCompanion mine = DevicesCompanion::insert({.appId = "client-a", .name = ""});
            mine.identity = std::string("me");
            first.db->devices().insert(tx, mine);
            first.db->deviceDao().setLastDownloadAt(tx, 0, "");
            first.db->deviceDao().setLastDownloadAt(tx, 0, appId);
        }));
        second = open();
    }

    Process open() {
        return Process{AppDatabase::forPath(dir / "kestrova.db"), std::make_shared<PreferenceStore>(dir / "prefs.json")};
    }

    SyncApiClient client() {
        SyncApiClientConfig c = config();
        c.appId = appId;
        return SyncApiClient(c);
    }

    SyncEngine::Verdict sendInClear(Process& p, const std::string& text) {
        UploadChange change;
        change.entity = "independentTasks";
        change.operation = "add";
        change.uuid = Uuid::generate();
        change.data = SyncJson{{"content", text}};
        const SyncEngine::Sender sender{*p.db, client(), *p.prefs, nullptr, nullptr, nullptr, false};
        return awaitOnLoop(SyncEngine::mayGoOut(sender, std::vector<UploadChange>{change}), std::chrono::seconds(30));
    }

    void othersSend(const std::string& content) {
        sync.putRow(kUser, "independentTasks", Uuid::generate().toJson(),
                    SyncJson{{"content", content}, {"created_at", 1000}, {"updated_at", 1000}}, 1, "client-other");
    }

    std::filesystem::path dir;
    std::string appId;
    Process first;
    Process second;
};

// Catches knowledge kept per process: the second process downloads the others' sealed change and
// moves the shared cursor past it; the first, still running with what it knew before, must take
// the account as sealed and not send in clear.
TEST_F(AccountRecordProcessesTest, WhatOneProcessLearnsTheOtherGoesBy) {
    othersSend("Water the fern");
    // The first process looks once; the second knows it without looking again.
    ASSERT_TRUE(sendInClear(first, "clear before sealing 1").mayGo);
    ASSERT_TRUE(sendInClear(second, "clear before sealing 2").mayGo);
    EXPECT_EQ(sync.requestsTo("/v1/sync/full").size(), 1u);

    othersSend(kSealedValue);
    const DownloadResponse down =
        awaitOnLoop(SyncEngine::download(*second.db, client(), *second.prefs, nullptr, nullptr, nullptr),
                    std::chrono::seconds(30));
    ASSERT_TRUE(down.success) << down.msg.value_or(std::string());

    const SyncEngine::Verdict verdict = sendInClear(first, "CLEAR-AFTER-SEALING");
    EXPECT_FALSE(verdict.mayGo);
    EXPECT_EQ(verdict.heldFor, SyncEngine::AccountLook::sealed);
    EXPECT_EQ(verdict.why, sealedAccountText());
    EXPECT_EQ(awaitOnLoop(SyncEngine::accountLook(*first.db, *first.prefs)), SyncEngine::AccountLook::sealed);
}

}  // namespace
