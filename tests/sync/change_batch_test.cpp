// Applying a downloaded page: which changes are written (operation, local status and version),
// what an insert stores when the change leaves a column out, the columns every update writes,
// the table order, the day records held under another uuid, a page that fails as a whole, and
// the page's preference changes surviving a crash after the commit.
#include <gtest/gtest.h>

#include "database/user_pref_store.hpp"
#include "model/json_read.hpp"
#include "sync/pending_changes.hpp"
#include "sync_rows_fixture.hpp"

using namespace ksv;

namespace {

class ChangeBatchTest : public test::SyncRowsFixture {
protected:
    // A clipping item stored as a download would leave it, then given `status`.
    void seedItem(const Uuid& uuid, std::int64_t version, std::string_view status) {
        applyPage({change("clippingItems", "add", uuid, {{"content", "local"}}, version)});
        exec("UPDATE clipping_items SET sync_status = '" + std::string(status) + "'");
    }
};

struct DecisionCase {
    const char* local;  // none: no local row
    std::int64_t localVersion;
    const char* operation;
    std::int64_t version;
    bool written;
};

}  // namespace

// Overwriting an unsent local edit or a conflict, inserting for an update, taking an older version,
// or accepting an operation other than the exact "add" and "update" would lose or invent data.
TEST_F(ChangeBatchTest, OperationStatusAndVersionDecideWhetherAChangeIsWritten) {
    const DecisionCase cases[] = {
        {"none", 0, "add", 1, true},          {"none", 0, "update", 1, false},
        {"none", 0, "delete", 1, false},      {"none", 0, "Add", 1, false},
        {"applied", 2, "add", 5, false},      {"applied", 2, "update", 2, true},
        {"applied", 2, "update", 3, true},    {"applied", 2, "update", 1, false},
        {"pending", 1, "update", 5, false},   {"conflict", 1, "update", 5, false},
        {"rejected", 1, "update", 5, false},  {"ignore", 1, "update", 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.local) + " v" + std::to_string(c.localVersion) + " " + c.operation + " v" +
                     std::to_string(c.version));
        exec("DELETE FROM clipping_items");
        const Uuid uuid = Uuid::generate();
        if (std::string_view(c.local) != "none") seedItem(uuid, c.localVersion, c.local);
        applyPage({change("clippingItems", c.operation, uuid, {{"content", "remote"}}, c.version, "peer-b")});
        const auto rows = rowsOf("clipping_items");
        if (std::string_view(c.local) == "none" && !c.written) {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        ASSERT_EQ(rows.size(), 1u);
        const SyncJson& row = rows[0];
        if (c.written) {
            EXPECT_EQ(row["content"], "remote");
            EXPECT_EQ(row["version"], c.version);
            EXPECT_EQ(row["sync_status"], "applied");
            EXPECT_EQ(row["last_modified_by"], "peer-b");
        } else {
            EXPECT_EQ(row["content"], "local");
            EXPECT_EQ(row["version"], c.localVersion);
            EXPECT_EQ(row["sync_status"], c.local);
        }
    }
}

// The fault: a device that missed a row's add got only its latest change, an update of a uuid it
// did not hold, and wrote nothing (the service holds the row, the device never would). An update
// carrying the whole row is stored as the row; one with only some columns still writes nothing.
TEST_F(ChangeBatchTest, AnUpdateOfAnUnknownUuidWithTheWholeRowIsStored) {
    const Uuid uuid = Uuid::generate();
    seedItem(uuid, 3, "applied");
    SyncJson whole = rowsOf("clipping_items").at(0);
    for (const char* key : {"uuid", "version", "sync_status", "last_modified_by", "enable_sync"}) whole.erase(key);
    whole["content"] = "edited elsewhere";
    exec("DELETE FROM clipping_items");
    SyncJson partial = whole;
    partial.erase("info");
    const Uuid other = Uuid::generate();
    applyPage({change("clippingItems", "update", uuid, whole, 4, "peer-b"),
               change("clippingItems", "update", other, partial, 4, "peer-b")});
    const auto rows = rowsOf("clipping_items");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["uuid"], uuid.toJson());
    EXPECT_EQ(rows[0]["content"], "edited elsewhere");
    EXPECT_EQ(rows[0]["version"], 4);
    EXPECT_EQ(rows[0]["sync_status"], "applied");
    EXPECT_EQ(rows[0]["last_modified_by"], "peer-b");
}

// Both changes of a new uuid in one page are judged against the rows before the page: the
// update must not be applied on top of the row the add just made (nor fail).
TEST_F(ChangeBatchTest, AddThenUpdateOfOneNewUuidInOnePageKeepsTheAdd) {
    const Uuid uuid = Uuid::generate();
    applyPage({change("clippingItems", "add", uuid, {{"content", "first"}}, 1),
               change("clippingItems", "update", uuid, {{"content", "second"}}, 2)});
    const SyncJson row = rowOf("clipping_items", uuid);
    EXPECT_EQ(row["content"], "first");
    EXPECT_EQ(row["version"], 1);
}

// Rows that point at others (plans at accounts, items at categories) must be written after them,
// whatever order the server sent.
TEST_F(ChangeBatchTest, TablesAreWrittenInTheirOwnOrderNotThePages) {
    std::vector<std::string> inserts;
    db->setStatementObserver([&inserts](std::string_view sql) {
        if (sql.starts_with("INSERT INTO") && !sql.starts_with("INSERT INTO \"devices\"")) inserts.emplace_back(sql.substr(0, sql.find('(')));
    });
    applyPage({change("clippingItems", "add", Uuid::generate()), change("planInfos", "add", Uuid::generate()),
               change("taskProgressSituations", "add", Uuid::generate())});
    EXPECT_EQ(inserts, (std::vector<std::string>{"INSERT INTO \"task_progress_situations\" ",
                                                 "INSERT INTO \"plan_infos\" ", "INSERT INTO \"clipping_items\" "}));
}

// A change that leaves columns out must store the agreed defaults, not whatever a column's SQL
// default happens to be (enable_sync defaults to false in the schema), and every inserted row is
// applied with the change's version and sender.
TEST_F(ChangeBatchTest, AnInsertWithoutDataStoresTheDefaultsOfEachTable) {
    struct DefaultsCase {
        const char* table;
        SyncJson expected;
    };
    const DefaultsCase cases[] = {
        {"task_progress_situations",
         {{"name", ""}, {"desc", ""}, {"duration", 0}, {"times", 0}, {"int_value", nullptr}, {"float_value", nullptr},
          {"int_sum", 0}, {"float_sum", 0.0}, {"duration_sum", 0}, {"times_sum", 0}, {"unit", nullptr}, {"mode", ""},
          {"direction", "reverse"}, {"seq", 0}, {"deleted", false}}},
        {"plan_packages",
         {{"name", ""}, {"description", ""}, {"format_version", 1}, {"package_version", "0.0.0"}, {"author", ""},
          {"idempotent", true}, {"variables_json", "[]"}, {"plans_json", "[]"}, {"public_tags_json", "[]"},
          {"seq", 0}, {"deleted", false}}},
        {"plan_categories",
         {{"name", ""}, {"desc", ""}, {"seq", 0}, {"closed", false}, {"deleted", false}, {"plan_pack_id", nullptr},
          {"variables_json", "{}"}}},
        {"plan_infos",
         {{"timezone", nullptr}, {"seq", 0}, {"json", ""}, {"tags_joined", ""}, {"category", nullptr}, {"off", false},
          {"deleted", false}, {"comment", ""}, {"pack_plan_path", ""}, {"progress_id", nullptr},
          {"parent_id", nullptr}, {"pg_reason", "planned"}}},
        {"independent_tasks",
         {{"timezone", nullptr}, {"time_type", ""}, {"start_at_utc", 0}, {"local_date", nullptr},
          {"local_time", nullptr}, {"plan_pk", nullptr}, {"seq", 0}, {"content", ""}, {"assign", "{}"},
          {"style", nullptr}, {"tags_joined", ""}, {"done", false}, {"deleted", false}, {"progress_id", nullptr},
          {"parent_id", nullptr}, {"notification_id", nullptr}, {"completed_at", nullptr}, {"pg_reason", "proposed"}}},
        {"global_orders", {{"entity_type", "task"}, {"seq", 0}}},
        {"events_in_day", {{"date", ""}, {"timezone", nullptr}, {"plan_is_updated", false}}},
        {"task_progress_logs",
         {{"delta4duration", 0}, {"delta4int", nullptr}, {"delta4float", nullptr}, {"delta4times", 0}, {"reason", ""},
          {"reverted_log_id", nullptr}, {"related_task_id", nullptr}}},
        {"clipping_categories",
         {{"name", ""}, {"rules", "[]"}, {"dedup", true}, {"should_process", true}, {"seq", 1}, {"deleted", false}}},
        {"clipping_items",
         {{"content", ""}, {"number", 1}, {"used", 0}, {"category_id", nullptr}, {"processed_status", "unprocessed"},
          {"info", "{}"}, {"seq", 1}, {"deleted", false}}},
    };
    const std::int64_t now = nowEpochMs();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const Uuid uuid = Uuid::generate();
        applyPage({change(entityOf(c.table), "add", uuid, SyncJson::object(), 3, "peer-c")});
        const SyncJson row = rowOf(c.table, uuid);
        for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(row[key], value) << key;
        EXPECT_EQ(row["version"], 3);
        EXPECT_EQ(row["sync_status"], "applied");
        EXPECT_EQ(row["last_modified_by"], "peer-c");
        EXPECT_EQ(row["enable_sync"], true);
        EXPECT_EQ(row["created_at"], now);
        EXPECT_EQ(row["updated_at"], now);
    }
    // References an insert cannot leave empty get fresh uuids.
    const SyncJson order = rowsOf("global_orders").at(0);
    const SyncJson log = rowsOf("task_progress_logs").at(0);
    EXPECT_TRUE(order["entity_uuid"].is_string() && order["entity_uuid"] != Uuid().toJson());
    EXPECT_TRUE(log["progress_id"].is_string() && log["progress_id"] != Uuid().toJson());
}

// The columns whose update rule differs from "written when given": a task's style is always
// written (empty is none), an item's category always (missing clears it), a task's parent only
// when given; an order's entity type reads unknown texts as a task; texts are stored verbatim.
TEST_F(ChangeBatchTest, UpdatesWriteGivenColumnsAndTheAlwaysWrittenOnes) {
    const Uuid task = Uuid::generate(), parent = Uuid::generate(), item = Uuid::generate(), category = Uuid::generate();
    const Uuid order = Uuid::generate(), entity = Uuid::generate();
    applyPage({change("independentTasks", "add", task,
                      {{"content", "  Buy milk \u00e9 "}, {"parent_id", parent.toJson()}, {"style", "{\"c\":1}"},
                       {"updated_at", 100}, {"created_at", 50}}),
               change("clippingItems", "add", item, {{"category_id", category.toJson()}}),
               change("globalOrders", "add", order, {{"entity_type", "plan"}, {"entity_uuid", entity.toJson()}})});
    SyncJson t = rowOf("independent_tasks", task);
    EXPECT_EQ(t["content"], "  Buy milk \u00e9 ");
    EXPECT_EQ(t["style"], "{\"c\":1}");
    EXPECT_EQ(t["updated_at"], 100);
    EXPECT_EQ(t["created_at"], 50);
    EXPECT_EQ(rowOf("global_orders", order)["entity_type"], "task");

    applyPage({change("independentTasks", "update", task, {{"parent_id", nullptr}, {"style", ""}, {"created_at", 9}}, 2),
               change("clippingItems", "update", item, {{"content", "x"}}, 2),
               change("globalOrders", "update", order, {{"entity_type", "pTask"}}, 2)});
    t = rowOf("independent_tasks", task);
    EXPECT_EQ(t["parent_id"], parent.toJson());
    EXPECT_EQ(t["style"], nullptr);
    EXPECT_EQ(t["content"], "  Buy milk \u00e9 ");
    EXPECT_EQ(t["created_at"], 50);  // an update never moves the creation time
    EXPECT_EQ(t["updated_at"], 100);
    EXPECT_EQ(t["version"], 2);
    EXPECT_EQ(rowOf("clipping_items", item)["category_id"], nullptr);
    const SyncJson o = rowOf("global_orders", order);
    EXPECT_EQ(o["entity_type"], "pTask");
    EXPECT_EQ(o["entity_uuid"], entity.toJson());
}

// A day record arriving under a new uuid for a day held here must leave one row per day; it may
// take an applied local row over, but never one holding unsent work or a conflict.
TEST_F(ChangeBatchTest, ADayRecordUnderAnotherUuidTakesOverOnlyAnAppliedLocalRow) {
    for (const char* status : {"applied", "pending", "conflict"}) {
        SCOPED_TRACE(status);
        exec("DELETE FROM events_in_day");
        const Uuid local = Uuid::generate(), incoming = Uuid::generate();
        applyPage({change("eventsInDay", "add", local, {{"date", "2026-01-02"}, {"timezone", ""}, {"plan_is_updated", false}})});
        exec(std::string("UPDATE events_in_day SET sync_status = '") + status + "'");
        applyPage({change("eventsInDay", "add", incoming, {{"date", "2026-01-02"}, {"plan_is_updated", true}}, 4)});
        const auto rows = rowsOf("events_in_day");
        ASSERT_EQ(rows.size(), 1u);
        const bool takenOver = std::string_view(status) == "applied";
        EXPECT_EQ(rows[0]["uuid"], (takenOver ? incoming : local).toJson());
        EXPECT_EQ(rows[0]["plan_is_updated"], takenOver);
        EXPECT_EQ(rows[0]["sync_status"], takenOver ? "applied" : status);
        EXPECT_EQ(rows[0]["version"], takenOver ? 4 : 1);
    }
}

// One bad change must not leave half a page behind, nor move the cursor past what was not
// stored; a time given as a text of digits is read, any other text is not.
TEST_F(ChangeBatchTest, ABadChangeFailsTheWholePageAndKeepsTheCursor) {
    applyPage({}, 3);
    const Uuid good = Uuid::generate(), dup = Uuid::generate();
    struct BadCase {
        const char* what;
        DownloadChange bad;
    };
    const BadCase cases[] = {
        {"time text", change("planInfos", "add", Uuid::generate(), {{"updated_at", "12a"}})},
        {"number for a text", change("planInfos", "add", Uuid::generate(), {{"json", 5}})},
        {"text for a flag", change("clippingItems", "add", Uuid::generate(), {{"deleted", "true"}})},
        {"uuid of 3 bytes", change("clippingItems", "add", Uuid::generate(), {{"category_id", "AAAA"}})},
        {"second add", change("clippingItems", "add", dup)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<DownloadChange> page{change("taskProgressSituations", "add", good), change("clippingItems", "add", dup),
                                         c.bad};
        EXPECT_ANY_THROW(applyPage(page, 9));
        EXPECT_TRUE(rowsOf("task_progress_situations").empty());
        EXPECT_TRUE(rowsOf("clipping_items").empty());
        EXPECT_TRUE(rowsOf("plan_infos").empty());
        EXPECT_EQ(syncServerDownloadCursor(), 3);
    }
    applyPage({change("planInfos", "add", good, {{"updated_at", "1767225600123"}})}, 9);
    EXPECT_EQ(rowOf("plan_infos", good)["updated_at"], 1767225600123);
    EXPECT_EQ(syncServerDownloadCursor(), 9);
}

// A download must never leave a row pending (it would be sent back as this device's own change),
// and a page of preferences only stores no row but still moves the cursor.
TEST_F(ChangeBatchTest, AppliedPagesLeaveNothingToUpload) {
    std::vector<DownloadChange> page;
    for (const auto& t : kChangeApplyOrder) page.push_back(change(std::string(t.entity), "add", Uuid::generate()));
    applyPage(page, 11);
    const auto pending = runUntilComplete(collectPendingChanges(*db, 0, nullptr));
    EXPECT_TRUE(pending.empty()) << pending.size() << " changes, the first " << (pending.empty() ? "" : pending[0].entity);

    exec("DELETE FROM clipping_items");
    applyPage({change("userPreferences", "add", Uuid::generate(), {{"key", "ksvTaskShortcuts"}, {"value", "[]"}})}, 12);
    EXPECT_TRUE(rowsOf("clipping_items").empty());
    EXPECT_EQ(syncServerDownloadCursor(), 12);
}

// The preference changes of a committed page must survive a crash before they were written; those
// of a page that rolled back must not be applied (the page comes again).
TEST_F(ChangeBatchTest, PreferenceChangesOfACommittedPageAreAppliedAfterACrash) {
    const SyncJson shortcuts = {{"key", "ksvTaskShortcuts"}, {"value", "[\"a\",\"b\"]"}, {"updated_at", 5}};
    applyPage({change("userPreferences", "add", Uuid::generate(), shortcuts, 2)}, 20);
    // The process ends here; the next one has its own store over the same file.
    auto store = std::make_shared<UserPrefStore>(preferences);
    ASSERT_FALSE(preferences->getStringList("ksvTaskShortcuts"));
    runUntilComplete(applyRecordedPreferenceChanges(*db, *preferences, store.get()));
    EXPECT_EQ(preferences->getStringList("ksvTaskShortcuts"), (PreferenceStore::StringList{"a", "b"}));
    EXPECT_EQ(store->readMeta("ksvTaskShortcuts")->version, 2);
    EXPECT_FALSE(preferences->get(kRecordedPreferenceChangesKey));

    // A page whose transaction fails after the record was written.
    const SyncJson countdowns = {{"key", "ksvTaskCountdowns"}, {"value", "[\"c\"]"}};
    const std::vector<DownloadChange> page{change("userPreferences", "add", Uuid::generate(), countdowns)};
    const std::string appId = syncServerAppId();
    EXPECT_THROW(runUntilComplete(db->transaction([&](Tx& tx) -> Task<void> {
                     co_await applyChangeBatch(tx, *db, page, 21, appId, preferences.get());
                     throw StateError("commit failed");
                 })),
                 StateError);
    runUntilComplete(applyRecordedPreferenceChanges(*db, *preferences, store.get()));
    EXPECT_FALSE(preferences->getStringList("ksvTaskCountdowns"));
    EXPECT_FALSE(preferences->get(kRecordedPreferenceChangesKey));
    EXPECT_EQ(syncServerDownloadCursor(), 20);
}
