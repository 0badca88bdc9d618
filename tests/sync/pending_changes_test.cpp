// The upload's row work: "add" or "update" from version and creation time, what a payload leaves
// out, which rows are collected and in what order, the write-back of a verdict around the
// upload's start, and the pending signal over nine of the ten tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "database/device_dao.hpp"
#include "database/task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "model/task_model.hpp"
#include "app/app_providers.hpp"
#include "sync/pending_changes.hpp"
#include "sync/sync_trigger_provider.hpp"
#include "sync_rows_fixture.hpp"

using namespace ksv;

namespace {

class PendingChangesTest : public test::SyncRowsFixture {
protected:
    // A row of each table, stored as applied; `setPending` then makes rows pending as a local
    // write would.
    Uuid addRow(std::string_view table, SyncJson data = SyncJson::object()) {
        const Uuid uuid = Uuid::generate();
        // Day records are one per date: each its own.
        if (table == "events_in_day" && !data.contains("date")) data["date"] = uuid.toString();
        applyPage({change(entityOf(table), "add", uuid, std::move(data), 0)});
        return uuid;
    }
    void setColumns(std::string_view table, const Uuid& uuid, const std::string& assignments) {
        exec("UPDATE " + std::string(table) + " SET " + assignments + " WHERE hex(uuid) = '" + hexOf(uuid) + "'");
    }
    static std::string hexOf(const Uuid& uuid) {
        std::string hex;
        for (char c : uuid.toString())
            if (c != '-') hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return hex;
    }
    void setMe(std::int64_t lastUploadAt) {
        runUntilComplete(db->run([&](Tx& tx) {
            auto me = DevicesCompanion::insert({.appId = "client-me", .name = "me"});
            me.identity = std::string("me");
            me.lastUploadAt = std::optional<std::int64_t>(lastUploadAt);
            db->devices().insert(tx, me);
        }));
    }
};

}  // namespace

// Sending a row the server already has as "add" makes a false conflict; sending a new row as
// "update" is refused. A row a full download found missing at the service is new to it however
// old, and goes at version 0.
TEST_F(PendingChangesTest, AddOrUpdateFollowsVersionAndCreationTime) {
    struct OpCase {
        std::int64_t version;
        std::int64_t createdAt;
        const char* operation;
        std::int64_t sent;
    };
    const OpCase cases[] = {{0, 1000, "add", 0},    {0, 1001, "add", 0},
                            {0, 999, "update", 0},  {3, 5000, "update", 3},
                            {1, 999, "update", 1},  {kNeverUploadedVersion, 999, "add", 0},
                            {kNeverUploadedVersion, 5000, "add", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " created " + std::to_string(c.createdAt));
        const SyncJson row = {{"uuid", "x"}, {"created_at", c.createdAt}, {"version", c.version}};
        const UploadChange change = uploadChangeFromRow(row, "planInfos", 1000, Uuid::generate());
        EXPECT_EQ(change.operation, c.operation);
        EXPECT_EQ(change.version, c.sent);
        EXPECT_FALSE(change.data.contains("version"));
    }
}

// A payload carrying the local bookkeeping or the machine's notification id would leak it to the
// other devices; a null zone must travel as "".
TEST_F(PendingChangesTest, ATaskPayloadHoldsItsContentWithoutLocalBookkeeping) {
    const Uuid task = addRow("independent_tasks", {{"content", "Call"}, {"created_at", 10}, {"updated_at", 20}});
    setColumns("independent_tasks", task, "sync_status = 'pending', notification_id = 42");
    const auto changes = runUntilComplete(collectPendingChanges(*db, 5, nullptr));
    ASSERT_EQ(changes.size(), 1u);
    const SyncJson& data = changes[0].data;
    for (const char* gone : {"uuid", "sync_status", "last_modified_by", "enable_sync", "version", "notification_id"})
        EXPECT_FALSE(data.contains(gone)) << gone;
    EXPECT_EQ(data["timezone"], "");
    EXPECT_EQ(data["content"], "Call");
    EXPECT_EQ(data["created_at"], 10);
    EXPECT_EQ(data["updated_at"], 20);
    EXPECT_EQ(changes[0].entity, "independentTasks");
    EXPECT_EQ(changes[0].uuid, task);
    EXPECT_EQ(changes[0].operation, "add");
}

// Only pending rows with the sync switch on go up, table by table in the upload's order.
TEST_F(PendingChangesTest, PendingSyncEnabledRowsAreCollectedInTableOrder) {
    std::vector<std::string> expected;
    for (auto it = kUploadCollectOrder.rbegin(); it != kUploadCollectOrder.rend(); ++it) {
        const Uuid on = addRow(it->table), off = addRow(it->table);
        addRow(it->table);  // stays applied
        setColumns(it->table, on, "sync_status = 'pending'");
        setColumns(it->table, off, "sync_status = 'pending', enable_sync = 0");
    }
    for (const auto& t : kUploadCollectOrder) expected.emplace_back(t.entity);
    std::vector<std::string> entities;
    for (const auto& c : runUntilComplete(collectPendingChanges(*db, 0, nullptr))) entities.push_back(c.entity);
    EXPECT_EQ(entities, expected);
}

// The write-back must keep a row edited in the upload's own millisecond or later pending (the
// edit may have come after the row was read), take the new version in every case, store
// `ignore` as a conflict, make a conflict of a row edited during the upload too (a later
// ordinary upload of its values would overwrite the other side), and move both cursors.
TEST_F(PendingChangesTest, WriteBackKeepsRowsWrittenSinceTheUploadStartPending) {
    setMe(1);
    const std::int64_t start = 5000;
    struct WriteBackCase {
        std::int64_t updatedAt;
        SyncStatus result;
        const char* stored;
        std::int64_t version;
    };
    const WriteBackCase cases[] = {
        {start - 1, SyncStatus::applied, "applied", 7},   {start, SyncStatus::applied, "pending", 7},
        {start + 1, SyncStatus::applied, "pending", 7},   {start - 1, SyncStatus::ignore, "conflict", 7},
        {start - 1, SyncStatus::rejected, "rejected", 7}, {start - 1, SyncStatus::conflict, "conflict", 7},
        {start + 1, SyncStatus::conflict, "conflict", 7}, {start + 1, SyncStatus::ignore, "conflict", 7},
    };
    std::map<std::string, std::vector<UploadItemResult>> results;
    std::vector<Uuid> uuids;
    for (const auto& c : cases) {
        const Uuid uuid = addRow("plan_categories");
        setColumns("plan_categories", uuid,
                   "sync_status = 'pending', version = 3, updated_at = " + std::to_string(c.updatedAt));
        results["planCategories"].push_back({uuid, c.result, 7});
        uuids.push_back(uuid);
    }
    results["planCategories"].push_back({Uuid::generate(), SyncStatus::applied, 9});  // no such row
    results["noSuchEntity"].push_back({uuids[0], SyncStatus::rejected, 99});
    runUntilComplete(applyUploadResults(*db, results, 321, syncServerAppId(), start, nullptr));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const SyncJson row = rowOf("plan_categories", uuids[i]);
        EXPECT_EQ(row["sync_status"], cases[i].stored);
        EXPECT_EQ(row["version"], cases[i].version);
        EXPECT_EQ(row["updated_at"], cases[i].updatedAt);
    }
    EXPECT_EQ(runUntilComplete(db->deviceDao().me())->lastUploadAt, start);
    EXPECT_EQ(runUntilComplete(db->deviceDao().syncServer())->lastUploadAt, 321);
}

// The fault: a local write of any kind (an edit, new order keys, the trash and back) turning a
// conflict into an ordinary pending row, whose next upload overwrites the other side unseen.
TEST_F(PendingChangesTest, LocalWritesOfAnyKindKeepAConflict) {
    auto newTask = [&](const char* content) {
        TaskModel t = TaskModel::create(std::nullopt);
        t.content = content;
        return runUntilComplete(db->taskDao().insertTask(t));
    };
    const Uuid conflicted = newTask("mine");
    const Uuid control = newTask("other");
    exec("UPDATE independent_tasks SET sync_status = 'conflict', version = 2 WHERE hex(uuid) = '" + hexOf(conflicted) +
         "'");
    exec("UPDATE independent_tasks SET sync_status = 'applied', version = 2 WHERE hex(uuid) = '" + hexOf(control) + "'");
    exec("UPDATE global_orders SET sync_status = 'conflict', version = 2 WHERE hex(entity_uuid) = '" +
         hexOf(conflicted) + "'");
    exec("UPDATE global_orders SET sync_status = 'applied', version = 2 WHERE hex(entity_uuid) = '" + hexOf(control) +
         "'");
    for (const Uuid& u : {conflicted, control}) {
        std::optional<TaskModel> task = runUntilComplete(db->taskDao().getTask(u));
        ASSERT_TRUE(task);
        task->content += " again";
        runUntilComplete(db->taskDao().updateTask(*task));
        runUntilComplete(db->taskDao().softDeleteTask(u));
        runUntilComplete(db->taskDao().restoreTask(u));
    }
    runUntilComplete(db->taskOrderDao().renumberDay(std::nullopt, std::nullopt));

    const SyncJson kept = rowOf("independent_tasks", conflicted);
    EXPECT_EQ(kept["content"], "mine again");
    EXPECT_EQ(kept["sync_status"], "conflict");
    EXPECT_EQ(kept["version"], 2);
    EXPECT_EQ(rowOf("independent_tasks", control)["sync_status"], "pending");
    for (const SyncJson& order : rowsOf("global_orders"))
        EXPECT_EQ(order["sync_status"], order["entity_uuid"] == conflicted.toJson() ? "conflict" : "pending");
    std::vector<std::string> sent;
    for (const auto& c : runUntilComplete(collectPendingChanges(*db, 0, nullptr))) sent.push_back(c.uuid.toJson());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), conflicted.toJson()), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), control.toJson()), 1);
}

// A failing write-back must leave no row half-updated and the cursors where they were.
TEST_F(PendingChangesTest, AFailedWriteBackChangesNothing) {
    setMe(1);
    const Uuid uuid = addRow("clipping_items");
    setColumns("clipping_items", uuid, "sync_status = 'pending', updated_at = 1");
    exec("CREATE TRIGGER refuse_plans BEFORE UPDATE ON plan_packages BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const Uuid pack = addRow("plan_packages");
    std::map<std::string, std::vector<UploadItemResult>> results{
        {"clippingItems", {{uuid, SyncStatus::applied, 3}}}, {"planPackages", {{pack, SyncStatus::applied, 3}}}};
    EXPECT_ANY_THROW(runUntilComplete(applyUploadResults(*db, results, 50, syncServerAppId(), 10, nullptr)));
    const SyncJson row = rowOf("clipping_items", uuid);
    EXPECT_EQ(row["sync_status"], "pending");
    EXPECT_EQ(row["version"], 0);
    EXPECT_EQ(runUntilComplete(db->deviceDao().me())->lastUploadAt, 1);
}

// The signal must start a pass after a local change to any of the nine tables, and must not for
// progress logs alone (they go up with the next pass) or for rows that are not pending.
TEST_F(PendingChangesTest, ThePendingSignalFiresForNineTablesAndNotForProgressLogs) {
    std::map<std::string, Uuid> rows;
    for (const auto& t : kUploadCollectOrder) rows[std::string(t.table)] = addRow(t.table);
    int events = 0;
    Stream<std::monostate> signal = db->syncDao().watchHasPending();
    Subscription sub = signal.listen([&events](const std::monostate&) { ++events; });
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(events, 0);
    for (const auto& [table, uuid] : rows) {
        SCOPED_TRACE(table);
        events = 0;
        setColumns(table, uuid, "sync_status = 'pending'");
        EventLoop::instance().runUntilIdle();
        EXPECT_EQ(events, table == "task_progress_logs" ? 0 : 1);
        setColumns(table, uuid, "sync_status = 'applied'");
        EventLoop::instance().runUntilIdle();
    }
    events = 0;
    setColumns("plan_infos", rows["plan_infos"], "sync_status = 'pending', enable_sync = 0");
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(events, 0);
}

// Two pending signals in a row carry no different value: unless each event differs, the provider
// would pass the second on to nobody and local changes after the first would start no pass.
TEST_F(PendingChangesTest, TheTriggerProviderPassesEveryPendingSignalOn) {
    const Uuid first = addRow("clipping_items"), second = addRow("plan_infos");
    ProviderContainer c({databaseProvider.overrideWithValue(db.get())});
    int triggers = 0;
    auto sub = c.listen(syncTriggerProvider, [&](const auto&, const AsyncValue<std::uint64_t>& v) {
        if (v.valueOrNull()) ++triggers;
    }, nullptr, true);
    EventLoop::instance().runUntilIdle();
    setColumns("clipping_items", first, "sync_status = 'pending'");
    EventLoop::instance().runUntilIdle();
    setColumns("plan_infos", second, "sync_status = 'pending'");
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(triggers, 2);
}

// Freeing sync space names the deleted task updated longest ago; a live task, one that never
// syncs, or a newer deletion must not be named.
TEST_F(PendingChangesTest, TheEarliestDeletedTaskIsTheOldestDeletedSyncedOne) {
    EXPECT_EQ(runUntilComplete(db->syncDao().earliestDeletedTask()), std::nullopt);
    const Uuid live = addRow("independent_tasks"), offline = addRow("independent_tasks");
    const Uuid older = addRow("independent_tasks"), newer = addRow("independent_tasks");
    setColumns("independent_tasks", live, "updated_at = 1");
    setColumns("independent_tasks", offline, "deleted = 1, enable_sync = 0, updated_at = 2");
    setColumns("independent_tasks", newer, "deleted = 1, updated_at = 9");
    setColumns("independent_tasks", older, "deleted = 1, updated_at = 5");
    EXPECT_EQ(runUntilComplete(db->syncDao().earliestDeletedTask()), (SyncedRecordRef{"independentTasks", older}));
}
