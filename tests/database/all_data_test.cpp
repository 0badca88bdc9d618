// The all-data document on real files: its shape (section order, no nulls, base64 uuids), the
// round trip into a fresh file compared as sqlite3 dumps, the reading rules of the import, the
// synced preferences, and imports that fail midway leaving the database and the preference file
// exactly as they were.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "all_data_rows.hpp"
#include "database/all_data_document.hpp"
#include "database/all_data_import.hpp"
#include "database/app_database.hpp"
#include "database/sqlite_error.hpp"
#include "database/user_pref_store.hpp"
#include "db_fixture.hpp"
#include "model/json_read.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using AllDoc = nlohmann::ordered_json;

namespace {

// Every object at any depth: no null member; every uuid-named member a 24-character base64 text.
void checkDocumentValues(const AllDoc& v, std::string_view key = {}) {
    static const std::vector<std::string_view> uuidKeys{"uuid",        "category",   "category_id",
                                                        "plan_pack_id", "progress_id", "parent_id",
                                                        "plan_pk",     "reverted_log_id", "related_task_id",
                                                        "entity_uuid"};
    if (v.is_object()) {
        for (const auto& [k, member] : v.items()) {
            EXPECT_FALSE(member.is_null()) << "null member " << k;
            checkDocumentValues(member, k);
        }
    } else if (v.is_array()) {
        for (const auto& e : v) checkDocumentValues(e);
    } else if (std::find(uuidKeys.begin(), uuidKeys.end(), key) != uuidKeys.end()) {
        ASSERT_TRUE(v.is_string()) << key;
        EXPECT_EQ(v.get<std::string>().size(), 24u) << key;
        EXPECT_TRUE(v.get<std::string>().ends_with("==")) << key;
    }
}

// Drives the loop until the preference store's write is on disk.
void settlePrefs(Future<void> written) {
    auto wait = [](Future<void> f) -> Task<void> { co_await f; };
    runUntilComplete(wait(std::move(written)));
}

std::string prefsFileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class AllDataTest : public ::testing::Test {
protected:
    struct Side {
        explicit Side(const std::string& name)
            : path(test::newDatabasePath(name)),
              db(AppDatabase::forPath(path)),
              prefsFile(test::freshDir(name + "_prefs") / "shared_preferences.json"),
              prefs(std::make_shared<PreferenceStore>(prefsFile)),
              userPrefs(prefs) {}
        std::filesystem::path path;
        std::unique_ptr<AppDatabase> db;
        std::filesystem::path prefsFile;
        std::shared_ptr<PreferenceStore> prefs;
        UserPrefStore userPrefs;

        AllDoc exportDoc() { return runUntilComplete(exportAllData(*db, &userPrefs)); }
        void import(AllDoc d) { runUntilComplete(importAllData(*db, std::move(d), &userPrefs)); }
        std::int64_t count(const std::string& sql) {
            return runUntilComplete(db->run([sql](Tx& tx) { return tx.connection().queryInteger(sql); }));
        }
        std::string cli(const std::string& sql) { return test::sqliteCli(path, sql); }
    };
    test::FakeClockScope clock;
};

// One section of a document with a single row object.
AllDoc allDataSection(const std::string& section, AllDoc row) {
    AllDoc d = AllDoc::object();
    d[section] = AllDoc::array({std::move(row)});
    return d;
}

AllDoc minimalTaskRow(const std::string& content) {
    return AllDoc{{"time_type", "floating"}, {"seq", 1}, {"content", content}, {"assign", "{}"},
               {"tags_joined", ""},      {"done", false}};
}

}  // namespace

// A section missing or out of order, rows of other tables leaking in, or an empty database
// giving anything but ten empty arrays.
TEST_F(AllDataTest, EmptyDatabaseGivesTheElevenSectionsInOrder) {
    Side side("empty");
    const AllDoc d = side.exportDoc();
    std::vector<std::string> keys;
    for (const auto& [k, v] : d.items()) {
        keys.push_back(k);
        EXPECT_TRUE(v.is_array() && v.empty()) << k;
    }
    EXPECT_EQ(keys, std::vector<std::string>(kAllDataSections.begin(), kAllDataSections.end()));
}

// Rows lost, changed or duplicated on the way through the document; nulls, wrong member order
// or other uuid forms in it; notification numbers carried to another machine.
TEST_F(AllDataTest, RoundTripIntoAFreshFileKeepsEveryRow) {
    Side source("source");
    test::fillEveryTable(*source.db);
    settlePrefs(source.prefs->setStringList(std::string(kTaskCountdownsKey), {"{\"id\":1}", "{\"id\":2}"}));
    const AllDoc d = source.exportDoc();

    checkDocumentValues(d);
    std::vector<std::string> sections;
    for (const auto& [k, v] : d.items()) sections.push_back(k);
    EXPECT_EQ(sections, std::vector<std::string>(kAllDataSections.begin(), kAllDataSections.end()));
    const AllDoc& task = d["independentTasks"][0];
    EXPECT_FALSE(task.contains("notification_id"));
    EXPECT_FALSE(task.contains("timezone"));
    EXPECT_FALSE(task.contains("local_time"));
    EXPECT_EQ(task["completed_at"], 1767312000000);
    EXPECT_FALSE(d["independentTasks"][1].contains("completed_at"));
    EXPECT_EQ(d["planInfos"][0]["deleted"], true);
    // The member order of a row is its table's column order less the left-out members.
    std::vector<std::string> taskKeys, expected;
    for (const auto& [k, v] : task.items()) taskKeys.push_back(k);
    for (const auto& c : IndependentTasksTable::schema().columns)
        if (task.contains(c.name)) expected.emplace_back(c.name);
    EXPECT_EQ(taskKeys, expected);
    ASSERT_EQ(d["userPreferences"].size(), 1u);
    EXPECT_EQ(d["userPreferences"][0]["key"], "ksvTaskCountdowns");
    EXPECT_EQ(d["userPreferences"][0]["value"], R"(["{\"id\":1}","{\"id\":2}"])");
    EXPECT_EQ(d["userPreferences"][0]["sync_status"], "pending");
    // The meta the export made for the list is stored, so the next export names the same entry.
    EXPECT_EQ(source.exportDoc()["userPreferences"][0]["uuid"], d["userPreferences"][0]["uuid"]);

    Side target("target");
    target.import(d);
    source.cli("UPDATE independent_tasks SET notification_id = NULL");
    EXPECT_EQ(test::logicalDump(target.path), test::logicalDump(source.path));
    EXPECT_EQ(target.count("SELECT count(*) FROM potential_tasks"), 0);
    EXPECT_EQ(target.prefs->getStringList(kTaskCountdownsKey),
              std::optional<PreferenceStore::StringList>({"{\"id\":1}", "{\"id\":2}"}));
    const auto meta = target.userPrefs.readMeta(kTaskCountdownsKey);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->syncStatus, SyncStatus::applied);
    EXPECT_EQ(meta->uuid.toJson(), d["userPreferences"][0]["uuid"]);
}

// A re-import over the same file duplicating rows, losing a column the document omits, or
// replacing (and so deleting and re-adding) a row instead of updating it.
TEST_F(AllDataTest, ImportOverStoredRowsUpdatesOnlyTheGivenColumns) {
    Side side("update");
    const auto rows = test::fillEveryTable(*side.db);
    const std::string before = test::logicalDump(side.path);
    side.import(side.exportDoc());
    EXPECT_EQ(test::logicalDump(side.path), before);  // notification_id 77 stays

    AllDoc task = minimalTaskRow("Renamed");
    task["uuid"] = rows.task.toJson();
    side.import(allDataSection("independentTasks", task));
    EXPECT_EQ(side.cli("SELECT content, notification_id, created_at, updated_at, sync_status, rowid = 1 "
                       "FROM independent_tasks WHERE content = 'Renamed'"),
              "Renamed|77|1767225600000|1767225600000|applied|1\n");
    EXPECT_EQ(side.count("SELECT count(*) FROM independent_tasks"), 2);
}

// The per-table defaults and leniency of the reading rules; each case is one row object and
// the stored values of some columns afterwards.
TEST_F(AllDataTest, RowObjectsAreReadWithTheirDefaults) {
    struct ImportCase {
        std::string name;
        std::string section;
        AllDoc row;
        std::string query;
        std::string stored;
    };
    const std::string acc = Uuid::parse("21111111-2222-7333-8444-555555555555").toJson();
    const std::vector<ImportCase> cases{
        {"plan without sync members", "planInfos",
         AllDoc{{"seq", 1}, {"json", "{}"}, {"tags_joined", ""}, {"comment", ""}, {"sync_status", "someday"}},
         "SELECT version, sync_status, last_modified_by, enable_sync, off, deleted, pack_plan_path, pg_reason, "
         "category IS NULL, length(uuid) FROM plan_infos",
         "0|applied||0|0|0||planned|1|16\n"},
        {"task defaults", "independentTasks",
         [] {
             AllDoc t = minimalTaskRow("t");
             t["style"] = "";
             t["uuid"] = "";
             t["plan_pk"] = "null";
             t["updated_at"] = "1700000000123";
             t["created_at"] = 12.5;
             return t;
         }(),
         "SELECT start_at_utc, style IS NULL, plan_pk IS NULL, pg_reason, updated_at, created_at, timezone, "
         "length(uuid) FROM independent_tasks",
         "0|1|1|proposed|1700000000123|1767225600000||16\n"},
        {"account mode and direction", "taskProgressSituations",
         AllDoc{{"name", "n"}, {"desc", ""}, {"duration", 0}, {"times", 0}, {"seq", 0}, {"mode", "hours"},
             {"direction", 3}, {"float_value", 2.0}},
         "SELECT mode, direction, float_value, float_sum, int_value IS NULL, deleted FROM task_progress_situations",
         "time|reverse|2.0|0.0|1|0\n"},
        {"package defaults", "planPackages", AllDoc::object(),
         "SELECT name, format_version, package_version, idempotent, variables_json, seq FROM plan_packages",
         "|1|0.0.0|1|[]|0\n"},
        {"clipping defaults", "clippingItems", AllDoc::object(),
         "SELECT content, number, used, processed_status, info, seq, deleted FROM clipping_items",
         "|1|0|unprocessed|{}|1|0\n"},
        {"clipping category defaults", "clippingCategories", AllDoc::object(),
         "SELECT name, rules, dedup, should_process, seq FROM clipping_categories", "|[]|1|1|1\n"},
        {"order for a potential task", "globalOrders",
         AllDoc{{"entity_type", "pTask"}, {"entity_uuid", acc}, {"seq", 9}},
         "SELECT entity_type, seq FROM global_orders", "pTask|9\n"},
        {"order of an unknown kind", "globalOrders", AllDoc{{"entity_type", 3}, {"entity_uuid", acc}, {"seq", 9}},
         "SELECT entity_type FROM global_orders", "task\n"},
        {"order without entity is dropped", "globalOrders", AllDoc{{"entity_uuid", ""}, {"seq", 9}},
         "SELECT count(*) FROM global_orders", "0\n"},
        {"log of an unknown account is dropped", "taskProgressLogs",
         AllDoc{{"progress_id", acc}, {"delta4duration", "not even read"}},
         "SELECT count(*) FROM task_progress_logs", "0\n"},
    };
    for (const auto& c : cases) {
        Side side("case");
        side.import(allDataSection(c.section, c.row));
        EXPECT_EQ(side.cli(c.query), c.stored) << c.name;
    }
}

// A log whose account comes with the same document dropped because the accounts were read
// before they were written; a uuid-less row overwriting the one imported before it.
TEST_F(AllDataTest, LogsOfAccountsInTheDocumentAreKeptAndKeylessRowsAreNew) {
    Side side("logs");
    const std::string acc = Uuid::generate().toJson();
    AllDoc d = AllDoc::object();
    d["taskProgressSituations"] = AllDoc::array(
        {AllDoc{{"uuid", acc}, {"name", "n"}, {"desc", ""}, {"duration", 0}, {"times", 0}, {"seq", 0}}});
    d["taskProgressLogs"] = AllDoc::array({AllDoc{{"progress_id", acc}, {"delta4duration", 5}, {"reason", "bogus"}}});
    side.import(d);
    side.import(d);
    EXPECT_EQ(side.cli("SELECT delta4duration, reason, updated_at, sync_status FROM task_progress_logs"),
              "5|manualAdjust|1767225600000|applied\n5|manualAdjust|1767225600000|applied\n");
    EXPECT_EQ(side.count("SELECT count(*) FROM task_progress_situations"), 1);
}

// Day marks of other days deleted by an import (their tasks would be generated again), or the
// document's days not replaced.
TEST_F(AllDataTest, ImportReplacesOnlyTheDayMarksItNames) {
    Side side("days");
    test::fillEveryTable(*side.db);  // 2026-01-02
    side.cli("INSERT INTO events_in_day (uuid, updated_at, created_at, timezone, date, plan_is_updated) "
             "VALUES (x'0170000000000000000000000000ee01', 1, 1, '', '2026-01-03', 1)");
    AllDoc d = allDataSection("eventsInDay", AllDoc{{"date", "2026-01-02"}, {"plan_is_updated", false}});
    side.import(d);
    EXPECT_EQ(side.cli("SELECT date, plan_is_updated FROM events_in_day ORDER BY date"),
              "2026-01-02|0\n2026-01-03|1\n");
    side.import(AllDoc{{"eventsInDay", AllDoc::array()}});
    // An empty section names no day.
    EXPECT_EQ(side.count("SELECT count(*) FROM events_in_day"), 2);
}

// Members of the wrong kind written, cast or rounded instead of ending the import with the
// error its caller reports.
TEST_F(AllDataTest, MembersOfTheWrongKindEndTheImport) {
    enum class Fails { type, format, argument };
    struct BadCase {
        std::string name;
        std::string section;
        AllDoc row;
        Fails fails;
    };
    auto task = [](const std::string& key, AllDoc value) {
        AllDoc t = minimalTaskRow("t");
        if (value.is_discarded())
            t.erase(key);
        else
            t[key] = std::move(value);
        return t;
    };
    const std::vector<BadCase> cases{
        {"required member missing", "independentTasks", task("content", AllDoc(AllDoc::value_t::discarded)), Fails::type},
        {"required member null", "independentTasks", task("content", nullptr), Fails::type},
        {"integer member holding text", "independentTasks", task("seq", "1"), Fails::type},
        {"integer beyond 64 bits", "independentTasks", task("seq", AllDoc(std::uint64_t{1} << 63)), Fails::type},
        {"integer member holding a real", "independentTasks", task("seq", 1.5), Fails::type},
        {"bool member holding a number", "independentTasks", task("done", 1), Fails::type},
        {"time as letters", "independentTasks", task("updated_at", "yesterday"), Fails::format},
        {"uuid not base64", "independentTasks", task("uuid", "!!!"), Fails::format},
        {"uuid of 15 bytes", "independentTasks", task("uuid", "AAAAAAAAAAAAAAAAAAAA"), Fails::argument},
        {"real member holding an integer literal", "taskProgressSituations",
         AllDoc{{"name", "n"}, {"desc", ""}, {"duration", 0}, {"times", 0}, {"seq", 0}, {"float_sum", 2}}, Fails::type},
        {"element that is no object", "clippingItems", AllDoc(nullptr), Fails::type},
    };
    for (const auto& c : cases) {
        Side side("bad");
        AllDoc d = AllDoc::object();
        d[c.section] = AllDoc::array({c.row});
        try {
            side.import(d);
            ADD_FAILURE() << c.name << ": imported";
        } catch (const JsonTypeError& e) {
            EXPECT_EQ(c.fails, Fails::type) << c.name << ": " << e.what();
        } catch (const FormatError& e) {
            EXPECT_EQ(c.fails, Fails::format) << c.name << ": " << e.what();
        } catch (const ArgumentError& e) {
            EXPECT_EQ(c.fails, Fails::argument) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("UUID must be 16 bytes, got 15"), std::string::npos);
        }
    }
}

// An import that fails in its last step keeping the tables written before it, or writing the
// preferences although the database was rolled back.
TEST_F(AllDataTest, FailedImportLeavesDatabaseAndPreferencesAsTheyWere) {
    Side side("atomic");
    const auto rows = test::fillEveryTable(*side.db);
    settlePrefs(side.prefs->setStringList(std::string(kTaskShortcutsKey), {"keep"}));
    settlePrefs(side.prefs->flushed());
    const std::string dumpBefore = test::logicalDump(side.path);
    const std::string prefsBefore = prefsFileBytes(side.prefsFile);

    AllDoc base = side.exportDoc();
    settlePrefs(side.prefs->flushed());
    const std::string prefsAfterExport = prefsFileBytes(side.prefsFile);  // the export stored a meta
    for (auto& task : base["independentTasks"]) task["content"] = "changed";
    base["eventsInDay"] = AllDoc::array({AllDoc{{"date", "2030-01-01"}, {"plan_is_updated", true}}});
    base["userPreferences"] = AllDoc::array({AllDoc{{"key", "ksvTaskShortcuts"}, {"value", "[\"new\"]"}}});
    base.erase("clippingCategories");
    base.erase("clippingItems");
    base.erase("planPackages");

    struct FailCase {
        std::string name;
        std::function<void(AllDoc&)> spoil;
    };
    const std::vector<FailCase> cases{
        {"order row for a stored entity under another uuid",
         [&](AllDoc& d) {
             d["globalOrders"].push_back(
                 AllDoc{{"uuid", Uuid::generate().toJson()}, {"entity_type", "task"}, {"entity_uuid", rows.task.toJson()},
                     {"seq", 1}});
         }},
        {"two day marks for one day",
         [](AllDoc& d) { d["eventsInDay"].push_back(AllDoc{{"date", "2030-01-01"}, {"plan_is_updated", false}}); }},
        {"preference value that is not JSON",
         [](AllDoc& d) { d["userPreferences"][0]["value"] = "[oops"; }},
        {"bad member in the last section",
         [](AllDoc& d) { d["globalOrders"].push_back(AllDoc{{"entity_uuid", Uuid::generate().toJson()}, {"seq", "x"}}); }},
    };
    for (const auto& c : cases) {
        AllDoc d = base;
        c.spoil(d);
        EXPECT_ANY_THROW(side.import(d)) << c.name;
        settlePrefs(side.prefs->flushed());
        EXPECT_EQ(test::logicalDump(side.path), dumpBefore) << c.name;
        EXPECT_EQ(prefsFileBytes(side.prefsFile), prefsAfterExport) << c.name;
    }
    EXPECT_NE(prefsBefore, "");
    // The unspoilt document goes through, so the failures above came from the spoilt parts.
    side.import(base);
    EXPECT_EQ(side.count("SELECT count(*) FROM independent_tasks WHERE content = 'changed'"), 2);
    EXPECT_EQ(side.prefs->getStringList(kTaskShortcutsKey), std::optional<PreferenceStore::StringList>({"new"}));
}

// A large import widens the connection's page cache while it writes; it must leave the cache as
// it found it, given in KiB or in pages, whether the import went through or failed midway.
TEST_F(AllDataTest, LargeImportLeavesThePageCacheAsItWas) {
    Side side("cache");
    AllDoc large = AllDoc::object();
    large["independentTasks"] = AllDoc::array();
    for (int i = 0; i < 2500; ++i) large["independentTasks"].push_back(minimalTaskRow("task " + std::to_string(i)));
    const auto cacheSize = [&side] { return side.count("PRAGMA cache_size"); };
    const struct {
        const char* what;
        std::int64_t before;
        bool fails;
    } cases[] = {
        {"the everyday size, in KiB", -2000, false},
        {"a size in pages", 500, false},
        {"a failed import", -2000, true},
    };
    for (const auto& c : cases) {
        runUntilComplete(side.db->run(
            [size = c.before](Tx& tx) { tx.connection().exec("PRAGMA cache_size = " + std::to_string(size)); }));
        AllDoc d = large;
        // Two order rows for one task break the unique key of the orders' entity, at the write's end.
        if (c.fails) {
            d["independentTasks"][0]["uuid"] = Uuid::generate().toJson();
            d["globalOrders"] = AllDoc::array(
                {AllDoc{{"uuid", Uuid::generate().toJson()}, {"entity_uuid", d["independentTasks"][0]["uuid"]}, {"seq", 1}},
                 AllDoc{{"uuid", Uuid::generate().toJson()}, {"entity_uuid", d["independentTasks"][0]["uuid"]}, {"seq", 2}}});
        }
        const std::int64_t tasksBefore = side.count("SELECT count(*) FROM independent_tasks");
        if (c.fails)
            EXPECT_THROW(side.import(d), SqliteError) << c.what;
        else
            side.import(d);
        EXPECT_EQ(cacheSize(), c.before) << c.what;
        EXPECT_EQ(side.count("SELECT count(*) FROM independent_tasks") - tasksBefore, c.fails ? 0 : 2500) << c.what;
    }
}

// Preference entries of other keys applied, a deletion not removing the list or not recorded in
// the meta, or listeners not told (or told inside the call) that lists were replaced.
TEST_F(AllDataTest, PreferenceEntriesAreAppliedAfterTheTablesAndAnnounced) {
    Side side("prefs");
    settlePrefs(side.prefs->setStringList(std::string(kTaskShortcutsKey), {"old"}));
    std::vector<UserPrefChange> seen;
    auto sub = side.userPrefs.changes().listen([&](UserPrefChange c) { seen.push_back(c); });
    AllDoc d = AllDoc::object();
    d["userPreferences"] = AllDoc::array({
        AllDoc{{"key", "settings_locale"}, {"value", "[\"x\"]"}},
        AllDoc{{"key", "ksvTaskShortcuts"}, {"deleted", true}, {"uuid", ""}, {"updated_at", "5"}, {"version", 3},
            {"sync_status", "pending"}},
        AllDoc{{"key", "ksvTaskCountdowns"}, {"value", "{\"not\":\"a list\"}"}},
    });
    side.import(d);
    test::spinUntil([&] { return !seen.empty(); }, std::chrono::seconds(5));
    EXPECT_EQ(seen, std::vector<UserPrefChange>{UserPrefChange::applied});
    EXPECT_FALSE(side.prefs->containsKey("settings_locale"));
    EXPECT_FALSE(side.prefs->containsKey(kTaskShortcutsKey));
    EXPECT_FALSE(side.prefs->containsKey(kTaskCountdownsKey));
    EXPECT_FALSE(side.userPrefs.readMeta(kTaskCountdownsKey));
    const auto meta = side.userPrefs.readMeta(kTaskShortcutsKey);
    ASSERT_TRUE(meta);
    EXPECT_TRUE(meta->deleted);
    EXPECT_EQ(meta->syncStatus, SyncStatus::applied);
    EXPECT_EQ(meta->updatedAt, 5);
    EXPECT_EQ(meta->version, 3);
    EXPECT_FALSE(meta->uuid.isZero());
    // A removed list whose meta stays gives an entry with the empty value.
    const AllDoc exported = side.exportDoc();
    ASSERT_EQ(exported["userPreferences"].size(), 1u);
    EXPECT_EQ(exported["userPreferences"][0]["value"], "");
    EXPECT_EQ(exported["userPreferences"][0]["deleted"], true);
}

// An unreadable meta failing the export or being carried as it is, instead of counting as
// missing and being replaced by a new pending one.
TEST_F(AllDataTest, UnreadablePreferenceMetaIsReplacedOnExport) {
    Side side("meta");
    settlePrefs(side.prefs->setStringList(std::string(kTaskShortcutsKey), {"s"}));
    settlePrefs(side.prefs->setString("ksvTaskShortcuts.meta", "{\"uuid\": 5"));
    const AllDoc d = side.exportDoc();
    ASSERT_EQ(d["userPreferences"].size(), 1u);
    const AllDoc& entry = d["userPreferences"][0];
    EXPECT_EQ(entry["key"], "ksvTaskShortcuts");
    EXPECT_EQ(entry["sync_status"], "pending");
    EXPECT_EQ(entry["version"], 0);
    EXPECT_EQ(entry["updated_at"], 1767225600000);
    const auto stored = side.userPrefs.readMeta(kTaskShortcutsKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->uuid.toJson(), entry["uuid"]);
}

namespace {

class ExportProgressRecord : public BulkProgress {
public:
    void progressed(BulkStep step, std::size_t done, std::size_t total) override {
        EXPECT_EQ(step, BulkStep::collecting);
        reports.emplace_back(done, total);
    }
    std::vector<std::pair<std::size_t, std::size_t>> reports;
};

}  // namespace

// Rows are read in pages: a row lost or read twice where a page ends, or pages out of order. The
// backup form is the synced form less the three sync members, row for row.
TEST_F(AllDataTest, PagedExportKeepsEveryRowInOrderAndTheBackupLeavesTheSyncMembersOut) {
    Side side("paged");
    constexpr int kRows = 2 * static_cast<int>(kBulkRowsPerStep) + 345;
    auto fill = [&side](Tx& tx) {
        for (int i = 0; i < kRows; ++i)
            side.db->independentTasks().insert(
                tx, IndependentTasksCompanion::insert({.uuid = Uuid::generate(), .timezone = std::nullopt,
                                                       .timeType = "floating", .startAtUtc = 0,
                                                       .localDate = std::optional<std::string>("2026-01-01"),
                                                       .localTime = std::nullopt, .seq = i, .content = "t",
                                                       .assign = "{}", .tagsJoined = "", .done = false,
                                                       .deleted = false}));
    };
    runUntilComplete(side.db->batch(fill));
    side.cli("DELETE FROM independent_tasks WHERE seq = " + std::to_string(kBulkRowsPerStep - 1));  // a gap at a page end

    ExportProgressRecord progress;
    const AllDoc synced = runUntilComplete(exportAllData(*side.db, &side.userPrefs, AllDataForm::withSync, &progress));
    const AllDoc& tasks = synced["independentTasks"];
    ASSERT_EQ(tasks.size(), static_cast<std::size_t>(kRows - 1));
    for (std::size_t i = 1; i < tasks.size(); ++i) ASSERT_LT(tasks[i - 1]["seq"], tasks[i]["seq"]) << i;
    ASSERT_FALSE(progress.reports.empty());
    EXPECT_EQ(progress.reports.front(), std::make_pair(std::size_t{0}, static_cast<std::size_t>(kRows - 1)));
    EXPECT_EQ(progress.reports.back().first, static_cast<std::size_t>(kRows - 1));

    AllDoc expected = synced;
    for (auto& [section, rows] : expected.items())
        for (auto& row : rows)
            for (const char* key : {"version", "sync_status", "last_modified_by"}) row.erase(key);
    EXPECT_TRUE(synced["independentTasks"][0].contains("sync_status"));
    EXPECT_EQ(runUntilComplete(exportAllData(*side.db, &side.userPrefs, AllDataForm::backup)), expected);
    // The text written row by row across the same page ends.
    EXPECT_EQ(runUntilComplete(exportAllDataText(*side.db, &side.userPrefs, AllDataForm::backup)),
              expected.dump(2, ' ', false, AllDoc::error_handler_t::replace));
}

// The export text written row by row must be the dump of the document byte for byte: an escape,
// a number form, an indent or a separator of its own would make a backup that reads otherwise.
// Rows of every table, nulls, texts that need escaping or are not UTF-8, reals and the extremes
// of the integers.
TEST_F(AllDataTest, ExportTextIsTheDumpOfTheDocument) {
    const auto dumpOf = [](const AllDoc& d) { return d.dump(2, ' ', false, AllDoc::error_handler_t::replace); };
    Side empty("text_empty");
    EXPECT_EQ(runUntilComplete(exportAllDataText(*empty.db, nullptr)), dumpOf(runUntilComplete(exportAllData(*empty.db, nullptr))));

    Side side("text_full");
    test::fillEveryTable(*side.db);
    auto fill = [&side](Tx& tx) {
        const std::vector<std::pair<std::string, std::int64_t>> tasks{
            {"quote \" backslash \\ slash / tab \t cr \r lf \n", std::numeric_limits<std::int64_t>::max()},
            {"bell \x07 esc \x1b del \x7f us \x1f", std::numeric_limits<std::int64_t>::min()},
            {"not UTF-8 \xff\xfe \xc3 end", -1},
            {"日本語 ünï 😀 \u2028 \u2029", 0},
            {"", 9007199254740993},
        };
        for (const auto& [content, seq] : tasks) {
            auto t = IndependentTasksCompanion::insert({.uuid = Uuid::generate(), .timezone = std::nullopt,
                                                        .timeType = "floating", .startAtUtc = seq,
                                                        .localDate = std::nullopt, .localTime = std::nullopt,
                                                        .seq = seq, .content = content, .assign = "{\"k\":\"\\u00e9\"}",
                                                        .tagsJoined = content, .done = seq < 0, .deleted = false});
            t.style = std::optional<std::string>(content);
            side.db->independentTasks().insert(tx, t);
        }
        const std::vector<double> reals{0.1, -0.0, 1e300, -2.5e-308, 123456789.125, 3.0, 5e-324};
        for (std::size_t i = 0; i < reals.size(); ++i) {
            auto acc = TaskProgressSituationsCompanion::insert({.uuid = Uuid::generate(), .name = "r",
                                                                .desc = "", .duration = 0, .times = 0,
                                                                .mode = "custom_float",
                                                                .seq = static_cast<std::int64_t>(i), .deleted = false});
            acc.floatValue = std::optional<double>(reals[i]);
            acc.floatSum = -reals[i];
            side.db->taskProgressSituations().insert(tx, acc);
        }
    };
    runUntilComplete(side.db->batch(fill));
    settlePrefs(side.prefs->setStringList(std::string(kTaskCountdownsKey), {"{\"id\":1}", "«x»\n\"y\""}));
    settlePrefs(side.prefs->setStringList(std::string(kTaskShortcutsKey), {}));
    for (const auto form : {AllDataForm::withSync, AllDataForm::backup}) {
        const std::string text = runUntilComplete(exportAllDataText(*side.db, &side.userPrefs, form));
        const std::string expected = dumpOf(runUntilComplete(exportAllData(*side.db, &side.userPrefs, form)));
        EXPECT_EQ(text, expected);
        EXPECT_NE(text.find("bell \\u0007 esc \\u001b del \x7f us \\u001f"), std::string::npos);  // the fixture got through
    }
}

namespace {

std::string sqlBlobOf(const Uuid& u) {
    static const char* digits = "0123456789abcdef";
    std::string out = "x'";
    for (auto byte : u.bytes()) {
        out += digits[static_cast<unsigned char>(byte) >> 4];
        out += digits[static_cast<unsigned char>(byte) & 15];
    }
    return out + "'";
}

// The document's member of the row with `uuid` in `section`.
AllDoc& docRow(AllDoc& d, const std::string& section, const Uuid& uuid) {
    for (auto& row : d[section])
        if (row["uuid"] == uuid.toJson()) return row;
    throw std::runtime_error("no row " + uuid.toJson() + " in " + section);
}

}  // namespace

// A file import that writes a backup's "applied" over a row in sync conflict makes the conflict
// vanish unresolved, and the file's values replace the unsent local change. Such rows (a task, a
// clipping, a day mark, a synced preference list) keep their local values and their conflict and
// are counted; the file's other rows are written as usual. The service's full download, which
// settles its rows itself, still writes over them.
TEST_F(AllDataTest, AFileImportLeavesRowsInConflictAsTheyAreAndCountsThem) {
    Side side("conflicts");
    const auto rows = test::fillEveryTable(*side.db);
    settlePrefs(side.prefs->setStringList(std::string(kTaskCountdownsKey), {"local"}));
    AllDoc d = side.exportDoc();
    for (const char* section : {"independentTasks", "clippingItems", "eventsInDay", "userPreferences"})
        for (auto& row : d[section]) row["sync_status"] = "applied";
    docRow(d, "independentTasks", rows.task)["content"] = "From the file";
    docRow(d, "independentTasks", rows.subTask)["content"] = "Sub-task from the file";
    docRow(d, "clippingItems", rows.clipping)["content"] = "https://file.example";
    docRow(d, "eventsInDay", rows.day)["plan_is_updated"] = false;
    d["userPreferences"][0]["value"] = R"(["from the file"])";

    side.cli("UPDATE independent_tasks SET content = 'Local edit', sync_status = 'conflict' WHERE uuid = " +
             sqlBlobOf(rows.task));
    side.cli("UPDATE clipping_items SET content = 'https://local.example', sync_status = 'conflict' WHERE uuid = " +
             sqlBlobOf(rows.clipping));
    side.cli("UPDATE events_in_day SET plan_is_updated = 1, sync_status = 'conflict' WHERE uuid = " + sqlBlobOf(rows.day));
    auto meta = side.userPrefs.readMeta(kTaskCountdownsKey);
    ASSERT_TRUE(meta);
    meta->syncStatus = SyncStatus::conflict;
    runUntilComplete(side.userPrefs.writeMeta(kTaskCountdownsKey, *meta));

    // The fixture's plan package is in conflict too.
    docRow(d, "planPackages", rows.package)["name"] = "Package from the file";
    EXPECT_EQ(runUntilComplete(importAllData(*side.db, d, &side.userPrefs)), 5u);
    EXPECT_EQ(side.cli("SELECT name = 'Package from the file', sync_status FROM plan_packages"), "0|conflict\n");
    EXPECT_EQ(side.cli("SELECT content, sync_status FROM independent_tasks ORDER BY content"),
              "Local edit|conflict\nSub-task from the file|applied\n");
    EXPECT_EQ(side.cli("SELECT content, sync_status FROM clipping_items"), "https://local.example|conflict\n");
    EXPECT_EQ(side.cli("SELECT plan_is_updated, sync_status FROM events_in_day"), "1|conflict\n");
    EXPECT_EQ(side.prefs->getStringList(kTaskCountdownsKey), std::optional<PreferenceStore::StringList>({"local"}));
    EXPECT_EQ(side.userPrefs.readMeta(kTaskCountdownsKey)->syncStatus, SyncStatus::conflict);
    // Nothing in conflict: nothing counted.
    EXPECT_EQ(runUntilComplete(importAllData(*side.db, allDataSection("independentTasks", minimalTaskRow("New")),
                                             &side.userPrefs)),
              0u);

    runUntilComplete(side.db->transaction([&](Tx& tx) -> Task<void> {
        co_await importAllData(*side.db, tx, d, false);
    }));
    EXPECT_EQ(side.cli("SELECT sync_status FROM independent_tasks WHERE uuid = " + sqlBlobOf(rows.task)), "applied\n");
    EXPECT_EQ(side.cli("SELECT content FROM clipping_items"), "https://file.example\n");
    EXPECT_EQ(side.cli("SELECT name FROM plan_packages"), "Package from the file\n");
}
