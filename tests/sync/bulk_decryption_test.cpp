// The repair of stored envelopes on its worker: every encrypted-name column of every synced table
// (a category's variables_json too) is opened where the key opens it, a row counts once, values
// of another key or an upper-case prefix stay, sync statuses and times stay, a second run finds
// nothing, the open lists hear of it, and a second run while one is under way is refused; and the
// stored envelopes a typed key is checked against, texts that only begin like one left out.
#include <gtest/gtest.h>

#include <algorithm>

#include "database/app_database.hpp"
#include "database/sql_condition.hpp"
#include "database/sync_dao.hpp"
#include "database/task_dao.hpp"
#include "model/task_model.hpp"
#include "platform/master_key_text.hpp"
#include "support/test_env.hpp"
#include "sync/bulk_decryption.hpp"
#include "sync/sec_helper.hpp"
#include "sync/sync_test_fixture.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

struct StoredTask {
    std::string content;
    std::string tags;
    SyncStatus status;
    decltype(IndependentTask::updatedAt) updatedAt;
};

class BulkDecryptionTest : public ::testing::Test {
protected:
    BulkDecryptionTest() : db(AppDatabase::forPath(freshDir("bulk-decryption") / "kestrova.db")) {}

    Uuid addTask(const std::string& content, const std::string& tags, SyncStatus status) {
        TaskModel task = TaskModel::create(DateTime::now());
        task.content = "placeholder";
        task.sync.enableSync = true;
        const Uuid u = awaitOnLoop(db->taskDao().insertTask(task));
        const std::array<SqlValue, 4> p{content, tags, std::string(enumName(status)), uuidValue(u)};
        awaitOnLoop(db->run([&](Tx& tx) {
            return tx.execute("UPDATE independent_tasks SET content = ?, tags_joined = ?, sync_status = ? WHERE uuid = ?", p);
        }));
        return u;
    }
    StoredTask stored(const Uuid& u) {
        const std::array<SqlValue, 1> p{uuidValue(u)};
        auto row = awaitOnLoop(db->run([&](Tx& tx) { return db->independentTasks().selectOne(tx, "uuid = ?", p); }));
        EXPECT_TRUE(row.has_value());
        return {row->content, row->tagsJoined, row->syncStatus, row->updatedAt};
    }

    std::unique_ptr<AppDatabase> db;
    std::vector<std::uint8_t> key = generateMasterKey();
    SecHelper helper{key};
    SecHelper otherHelper{generateMasterKey()};
};

TEST_F(BulkDecryptionTest, OpensWhatTheKeyOpensAndLeavesTheBookkeeping) {
    const Uuid both = addTask(helper.encryptValue("call mum"), helper.encryptValue("home"), SyncStatus::pending);
    const std::string foreign = otherHelper.encryptValue("not ours");
    const Uuid mixed = addTask(helper.encryptValue("water plants"), foreign, SyncStatus::applied);
    const std::string upper = "V1." + helper.encryptValue("shout").substr(3);
    const Uuid shouted = addTask(upper, "", SyncStatus::applied);
    const Uuid plain = addTask("just text", "", SyncStatus::pending);
    const StoredTask bothBefore = stored(both);
    awaitOnLoop(db->run([&](Tx& tx) {
        const std::array<SqlValue, 1> p{helper.encryptValue("{\"a\":1}")};
        return tx.execute("INSERT INTO plan_categories (uuid, updated_at, created_at, name, \"desc\", seq, closed, deleted, variables_json, "
                          "sync_status, enable_sync) VALUES (randomblob(16), 1, 1, 'Work', '', 0, 0, 0, ?, 'applied', 1)",
                          p);
    }));

    // A live list over the tasks, to see that it hears of the worker's writes.
    std::vector<std::string> seen;
    Stream<std::string> list = db->watch<std::string>({"independent_tasks"}, [this, both](Tx& tx) {
        const std::array<SqlValue, 1> p{uuidValue(both)};
        return db->independentTasks().selectOne(tx, "uuid = ?", p)->content;
    });
    auto sub = list.listen([&](const std::string& s) { seen.push_back(s); });
    ASSERT_TRUE(runLoopUntil([&] { return !seen.empty(); }));

    // Three task rows and the category; the foreign value and the upper-case prefix stay.
    EXPECT_EQ(awaitOnLoop(decryptLocalData(*db, key)), 3);
    const StoredTask bothAfter = stored(both);
    EXPECT_EQ(bothAfter.content, "call mum");
    EXPECT_EQ(bothAfter.tags, "home");
    EXPECT_EQ(bothAfter.status, SyncStatus::pending);
    EXPECT_EQ(bothAfter.updatedAt, bothBefore.updatedAt);
    EXPECT_EQ(stored(mixed).content, "water plants");
    EXPECT_EQ(stored(mixed).tags, foreign);
    EXPECT_EQ(stored(mixed).status, SyncStatus::applied);
    EXPECT_EQ(stored(shouted).content, upper);
    EXPECT_EQ(stored(plain).content, "just text");
    const auto category = awaitOnLoop(db->run([&](Tx& tx) { return db->planCategories().select(tx); }));
    ASSERT_EQ(category.size(), 1u);
    EXPECT_EQ(category[0].variablesJson, "{\"a\":1}");
    EXPECT_EQ(category[0].syncStatus, SyncStatus::applied);
    EXPECT_TRUE(runLoopUntil([&] { return seen.back() == "call mum"; }));

    // Nothing is left to open.
    EXPECT_EQ(awaitOnLoop(decryptLocalData(*db, key)), 0);
}

// Catches the key check reading other columns (a task's assignment is never sealed), taking an
// upper-case prefix for an envelope, missing a table's own sealed column, or reading past its
// limit.
TEST_F(BulkDecryptionTest, TheStoredEnvelopesAreThoseOfTheSealedColumnsUpToTheLimit) {
    const std::string content = helper.encryptValue("call mum");
    const std::string tags = otherHelper.encryptValue("home");
    const Uuid task = addTask(content, tags, SyncStatus::applied);
    addTask("V1." + helper.encryptValue("shout").substr(3), "", SyncStatus::applied);
    const std::string variables = helper.encryptValue("{\"a\":1}");
    awaitOnLoop(db->run([&](Tx& tx) {
        const std::array<SqlValue, 2> p{std::string("v1.not-sealed"), uuidValue(task)};
        tx.execute("UPDATE independent_tasks SET assign = ? WHERE uuid = ?", p);
        const std::array<SqlValue, 1> v{variables};
        return tx.execute("INSERT INTO plan_categories (uuid, updated_at, created_at, name, \"desc\", seq, closed, deleted, variables_json, "
                          "sync_status, enable_sync) VALUES (randomblob(16), 1, 1, 'Work', '', 0, 0, 0, ?, 'applied', 1)",
                          v);
    }));
    std::vector<std::string> all = awaitOnLoop(db->syncDao().storedEnvelopes(10));
    std::sort(all.begin(), all.end());
    std::vector<std::string> expected{content, tags, variables};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
    EXPECT_EQ(awaitOnLoop(db->syncDao().storedEnvelopes(2)).size(), 2u);
}

// The fault: any stored text beginning "v1." counted as an envelope, so an ordinary task "v1.2
// release notes" told a device without the key that its account was sealed, which held every
// upload of an account that never had a key; under a limit such a text also hid a real envelope
// stored after it.
TEST_F(BulkDecryptionTest, TextsThatOnlyBeginLikeAnEnvelopeAreNoStoredEnvelopes) {
    const std::string envelope = helper.encryptValue("call mum");
    const std::string body = envelope.substr(3);
    const std::string lookAlikes[] = {
        "v1.2 release notes",
        "v1.",
        "v1.QUJDRA==",                           // base64, but 4 bytes: no nonce and tag
        envelope + ".2",                          // a second "."
        "v1." + body.substr(1),                   // a length base64 does not have
        "v1." + body.substr(0, 8) + " " + body.substr(9),  // a character outside the alphabet
        "v1.=" + body.substr(1),                  // padding at the start
    };
    for (const std::string& text : lookAlikes) addTask(text, "", SyncStatus::applied);
    EXPECT_TRUE(awaitOnLoop(db->syncDao().storedEnvelopes(10)).empty());

    addTask(envelope, "", SyncStatus::applied);
    EXPECT_EQ(awaitOnLoop(db->syncDao().storedEnvelopes(1)), std::vector<std::string>{envelope});
}

TEST_F(BulkDecryptionTest, OneRunAtATimeAndAFileThatDoesNotOpenFailsTheRun) {
    addTask(helper.encryptValue("a"), "", SyncStatus::pending);
    const std::filesystem::path path = *databaseFilePath();
    std::optional<Result<BulkDecryptionResult>> first;
    Job running = start(runDecryptionWorker({path, key}), [&](Result<BulkDecryptionResult> r) { first.emplace(std::move(r)); });
    EXPECT_THROW(awaitOnLoop(runDecryptionWorker({path, key})), StateError);
    ASSERT_TRUE(runLoopUntil([&] { return first.has_value(); }));
    EXPECT_EQ(first->value().rowsChanged, 1);

    const std::filesystem::path folder = freshDir("bulk-decryption-folder");
    EXPECT_ANY_THROW(awaitOnLoop(runDecryptionWorker({folder, key})));
    // The refusal is over once the failed run returned.
    EXPECT_EQ(awaitOnLoop(runDecryptionWorker({path, key})).rowsChanged, 0);
}

}  // namespace
