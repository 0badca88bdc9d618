// Resolving a sync conflict without a screen: the cloud JSON read into the six record kinds, the
// cloud version written over a local row, the local row as a resolve item, the write-back of a
// resolve answer and "local overrides cloud" against the test sync service on 127.0.0.1.
#include <gtest/gtest.h>

#include "app/token_repository.hpp"
#include "database/app_database.hpp"
#include "database/device_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/task_dao.hpp"
#include "model/json_read.hpp"
#include "model/task_date_time.hpp"
#include "platform/errors.hpp"
#include "platform/master_key_text.hpp"
#include "platform/preference_store.hpp"
#include "platform/secret_store.hpp"
#include "support/test_env.hpp"
#include "sync/conflict_resolution.hpp"
#include "sync/sec_helper.hpp"
#include "sync/sync_repository.hpp"
#include "sync/sync_state_notifier.hpp"
#include "sync/sync_test_fixture.hpp"
#include "sync/conflict_fixture.hpp"

using namespace ksv;
using namespace ksv::test;

namespace {

SyncJson conflictJson(std::string_view text) { return SyncJson::parse(text); }

// The fault: a default that differs from the one the other devices write, or a sync part that is
// not taken from the data.
TEST(CloudRecordFromJson, EmptyDataTakesEachKindsDefaults) {
    const Uuid u = Uuid::generate();
    const SyncJson empty = SyncJson::object();

    const auto category = std::get<PlanCatg>(cloudRecordFromJson(SyncRecordType::planCatg, empty, u));
    EXPECT_EQ(category.uuid, u);
    EXPECT_EQ(category.seq, 0);
    EXPECT_FALSE(category.closed);
    EXPECT_FALSE(category.planPack.has_value());
    EXPECT_TRUE(category.variables.empty());

    const auto plan = std::get<Plan>(cloudRecordFromJson(SyncRecordType::plan, empty, u));
    EXPECT_EQ(plan.seq, 0);
    EXPECT_FALSE(plan.updatedAt.has_value());
    EXPECT_FALSE(plan.timezone.has_value());
    EXPECT_EQ(plan.link.pgReason, PgReason::planned);

    const auto task = std::get<TaskModel>(cloudRecordFromJson(SyncRecordType::task, empty, u));
    EXPECT_EQ(task.uuid, u);
    EXPECT_EQ(task.content, "");
    EXPECT_FALSE(task.date.has_value());
    EXPECT_FALSE(task.style.has_value());
    EXPECT_TRUE(task.tag.empty());
    EXPECT_FALSE(task.notificationId.has_value());
    EXPECT_EQ(task.scheduledTs, 0);

    const auto account = std::get<ProgressDebtModel>(cloudRecordFromJson(SyncRecordType::progress, empty, u));
    EXPECT_EQ(account.mode, ProgressDebtMode::time);
    EXPECT_EQ(account.direction, ProgressDebtDirection::reverse);
    EXPECT_FALSE(account.floatValue.has_value());
    EXPECT_EQ(account.floatSum, 0.0);
    EXPECT_FALSE(account.createdAt.has_value());

    const auto clipping = std::get<Clipping>(cloudRecordFromJson(SyncRecordType::clipping, empty, u));
    EXPECT_EQ(clipping.seq, 1);
    EXPECT_EQ(clipping.number, 1);
    EXPECT_EQ(clipping.used, 0);
    EXPECT_EQ(clipping.processedStatus, ClippingTitleStatus::unprocessed);

    const auto pack = std::get<PlanPack>(cloudRecordFromJson(SyncRecordType::planPack, empty, u));
    EXPECT_EQ(pack.seq, 0);
    EXPECT_EQ(pack.model.formatVersion, 1);
    EXPECT_EQ(pack.model.packageVersion, "0.0.0");
    EXPECT_TRUE(pack.model.idempotent);
    EXPECT_TRUE(pack.model.plans.empty());

    for (const CloudRecord& r : {CloudRecord(category), CloudRecord(plan), CloudRecord(task), CloudRecord(account),
                                 CloudRecord(clipping), CloudRecord(pack)}) {
        std::visit(
            [](const auto& record) {
                EXPECT_EQ(record.sync.version, 0);
                EXPECT_EQ(record.sync.syncStatus, SyncStatus::applied);
                EXPECT_EQ(record.sync.lastModifiedBy, "");
                EXPECT_TRUE(record.sync.enableSync);
            },
            r);
    }
}

// The fault: values read under the wrong key or in the wrong form (a zone-anchored start read as
// a floating one, a float time stamp refused, a text time taken for a time).
TEST(CloudRecordFromJson, ATaskReadsAsAStoredRowWould) {
    const Uuid u = Uuid::generate();
    const Uuid plan = Uuid::generate();
    SyncJson data = conflictJson(R"({"content": "Write", "time_type": "absolute", "timezone": "Europe/Berlin",
        "start_at_utc": 1717228800000.9, "local_date": "2024-06-01", "local_time": "10:00:00",
        "style": "{\"time_taken\": 1800000000, \"reminder\": true}", "tags_joined": "a,b", "done": true,
        "version": 7, "last_modified_by": "peer-b", "enable_sync": false, "updated_at": "1717228800000",
        "completed_at": 1717228800000.5})");
    data["plan_pk"] = plan.toJson();
    const auto task = std::get<TaskModel>(cloudRecordFromJson(SyncRecordType::task, data, u));
    EXPECT_EQ(task.content, "Write");
    ASSERT_TRUE(task.startTime.has_value());
    EXPECT_EQ(formatTimeOfDay(*task.startTime), "10:00:00");  // 08:00Z in Berlin's summer time
    EXPECT_EQ(task.scheduledTs, 1717228800000);
    EXPECT_EQ(task.timezone, "Europe/Berlin");
    EXPECT_EQ(task.planPk, plan);
    EXPECT_EQ(task.tag, (std::vector<std::string>{"a", "b"}));
    ASSERT_TRUE(task.style.has_value());
    EXPECT_EQ(task.style->reminder, true);
    EXPECT_TRUE(task.done);
    EXPECT_FALSE(task.updatedAt.has_value());  // a text is no time
    ASSERT_TRUE(task.completedAt.has_value());
    EXPECT_EQ(task.completedAt->millisecondsSinceEpoch(), 1717228800000);
    EXPECT_EQ(task.sync.version, 7);
    EXPECT_EQ(task.sync.lastModifiedBy, "peer-b");
    EXPECT_FALSE(task.sync.enableSync);
}

// The fault: data the record cannot hold accepted as something else (a list for the
// assignment, a number for a name, a time beyond the representable range).
TEST(CloudRecordFromJson, DataOfTheWrongFormFailsTheConversion) {
    struct Case {
        const char* name;
        SyncRecordType type;
        const char* data;
    };
    const Case cases[] = {
        {"assign that is no object", SyncRecordType::task, R"({"assign": "[1, 2]"})"},
        {"assign that is no JSON", SyncRecordType::task, R"({"assign": "not json"})"},
        {"content of another type", SyncRecordType::task, R"({"content": 5})"},
        {"time beyond the range", SyncRecordType::task, R"({"updated_at": 8640000000000001})"},
        {"negative time beyond the range", SyncRecordType::clipping, R"({"created_at": -8640000000000001})"},
        {"name of another type", SyncRecordType::planCatg, R"({"name": true})"},
        {"flag of another type", SyncRecordType::plan, R"({"deleted": "yes"})"},
        {"real of another type", SyncRecordType::progress, R"({"float_sum": "1.5"})"},
        {"version of another type", SyncRecordType::planPack, R"({"version": "3"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_ANY_THROW(cloudRecordFromJson(c.type, conflictJson(c.data), Uuid::generate()));
    }
    // The limit itself still reads.
    EXPECT_NO_THROW(cloudRecordFromJson(SyncRecordType::task, conflictJson(R"({"updated_at": 8640000000000000})"),
                                        Uuid::generate()));
    try {
        cloudRecordFromJson(SyncRecordType::plan, conflictJson(R"({"created_at": 9e15})"), Uuid::generate());
        ADD_FAILURE() << "no range error";
    } catch (const ArgumentError& e) {
        EXPECT_NE(std::string(e.what()).find("out of range"), std::string::npos);
    }
}

// The fault: the route text and the wire name of a kind mixed up, or a kind the page cannot show.
TEST(CloudRecordKinds, RouteTypesAndEntityNames) {
    const std::pair<const char*, const char*> expected[] = {
        {"catg", "planCategories"}, {"plan", "planInfos"},        {"task", "independentTasks"},
        {"progress", "taskProgressSituations"}, {"clipping", "clippingItems"}, {"planPack", "planPackages"}};
    for (const auto& [route, entity] : expected) {
        SCOPED_TRACE(route);
        const auto type = syncRecordTypeFromRoute(route);
        ASSERT_TRUE(type.has_value());
        EXPECT_EQ(entityNameOf(*type), entity);
        EXPECT_EQ(routeTypeOf(*type), route);
    }
    for (const char* other : {"ptask", "Task", "trigger", ""}) EXPECT_FALSE(syncRecordTypeFromRoute(other)) << other;
}

// The fault: another record's result taken as this one's verdict.
TEST(FindResolveResult, OnlyTheRecordsOwnResultCounts) {
    const Uuid mine = Uuid::generate();
    const Uuid other = Uuid::generate();
    auto result = [](const Uuid& u, SyncStatus s) { return ResolveItemResult{u, s, 3, SyncJson::object(), ""}; };
    struct Case {
        const char* name;
        std::map<std::string, std::vector<ResolveItemResult>> results;
        std::optional<SyncStatus> found;
    };
    const Case cases[] = {
        {"its own result after another", {{"independentTasks", {result(other, SyncStatus::applied), result(mine, SyncStatus::conflict)}}},
         SyncStatus::conflict},
        {"only another record's result", {{"independentTasks", {result(other, SyncStatus::applied)}}}, std::nullopt},
        {"an empty list", {{"independentTasks", {}}}, std::nullopt},
        {"its uuid under another kind", {{"planInfos", {result(mine, SyncStatus::applied)}}}, std::nullopt},
        {"no results", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResolveResponse response{true, "r", c.results, ""};
        const auto found = findResolveResult(SyncRecordType::task, response, mine);
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (found) {
            EXPECT_EQ(found->status, *c.found);
        }
    }
}

// ---- on a database file -------------------------------------------------------------------

class ConflictDatabaseTest : public ::testing::Test {
protected:
    ConflictDatabaseTest() : dir(freshDir("conflict-db")), db(AppDatabase::forPath(dir / "kestrova.db")) {}

    Uuid addTask(const std::string& content, std::optional<std::int64_t> notificationId = std::nullopt) {
        TaskModel task = TaskModel::create(DateTime::now());
        task.content = content;
        task.notificationId = notificationId;
        return awaitOnLoop(db->taskDao().insertTask(task));
    }
    void execute(const std::string& sql) {
        awaitOnLoop(db->run([sql](Tx& tx) { tx.execute(sql); }));
    }
    // The service's version of a record, as fetchCloudEntity gives it without a key.
    static CloudEntity cloudOf(SyncRecordType type, std::string_view json, const Uuid& u) {
        const SyncJson data = conflictJson(json);
        return CloudEntity{cloudRecordFromJson(type, data, u), countSealedValues(data), data};
    }
    IndependentTask taskRow(const Uuid& u) {
        const std::array<SqlValue, 1> p{uuidValue(u)};
        auto row = awaitOnLoop(db->run([&](Tx& tx) { return db->independentTasks().selectOne(tx, "uuid = ?", p); }));
        if (!row) throw std::runtime_error("no row");
        return *row;
    }

    std::filesystem::path dir;
    std::unique_ptr<AppDatabase> db;
};

// The fault: the cloud version written without its sync part, over the local notification id,
// or reported as written when no row had its uuid.
TEST_F(ConflictDatabaseTest, CloudOverridesLocalOnATask) {
    const Uuid u = addTask("local text", 41);
    execute("UPDATE independent_tasks SET sync_status = 'conflict', version = 2, last_modified_by = 'me-before'");
    const std::int64_t createdBefore = taskRow(u).createdAt;
    const CloudEntity cloud =
        cloudOf(SyncRecordType::task, R"({"content": "cloud text", "version": 5, "updated_at": 1700000000000})", u);
    EXPECT_EQ(awaitOnLoop(applyCloudToLocal(cloud, *db)), 1);
    const IndependentTask row = taskRow(u);
    EXPECT_EQ(row.content, "cloud text");
    EXPECT_EQ(row.syncStatus, SyncStatus::applied);
    EXPECT_EQ(row.version, 5);
    EXPECT_EQ(row.lastModifiedBy, "");
    EXPECT_EQ(row.updatedAt, 1700000000000);
    EXPECT_EQ(row.createdAt, createdBefore);
    EXPECT_EQ(row.notificationId, 41);

    // No local row with the uuid: nothing is inserted, and the caller learns that nothing was written.
    const CloudEntity stranger = cloudOf(SyncRecordType::task, R"({"content": "x"})", Uuid::generate());
    EXPECT_EQ(awaitOnLoop(applyCloudToLocal(stranger, *db)), 0);
    const Uuid strangerId = *std::get<TaskModel>(stranger.record).uuid;
    EXPECT_FALSE(awaitOnLoop(db->taskDao().getTask(strangerId)).has_value());
}

// The fault: readable local text replaced by envelopes this device cannot open.
TEST_F(ConflictDatabaseTest, CloudDataStillSealedIsRefused) {
    const Uuid u = addTask("readable");
    execute("UPDATE independent_tasks SET sync_status = 'conflict'");
    const SecHelper other(generateMasterKey());
    SyncJson data = SyncJson::object();
    data["content"] = other.encryptValue("secret");
    data["version"] = 4;
    ASSERT_EQ(countSealedValues(data), 1u);
    const CloudEntity cloud{cloudRecordFromJson(SyncRecordType::task, data, u), countSealedValues(data), data};
    EXPECT_THROW(awaitOnLoop(applyCloudToLocal(cloud, *db)), SealedCloudDataError);
    const IndependentTask row = taskRow(u);
    EXPECT_EQ(row.content, "readable");
    EXPECT_EQ(row.syncStatus, SyncStatus::conflict);
}

// The fault: a cloud text that only begins like an envelope ("v1.2 release notes") counted as
// sealed, so "Cloud overrides local" refused it in an account that never had a key.
TEST_F(ConflictDatabaseTest, CloudTextThatOnlyBeginsLikeAnEnvelopeIsWritten) {
    const Uuid u = addTask("local notes");
    execute("UPDATE independent_tasks SET sync_status = 'conflict'");
    SyncJson data = SyncJson::object();
    data["content"] = "v1.2 release notes";
    data["version"] = 4;
    EXPECT_EQ(countSealedValues(data), 0u);
    const CloudEntity cloud{cloudRecordFromJson(SyncRecordType::task, data, u), countSealedValues(data), data};
    EXPECT_EQ(awaitOnLoop(applyCloudToLocal(cloud, *db)), 1);
    EXPECT_EQ(taskRow(u).content, "v1.2 release notes");
    EXPECT_EQ(taskRow(u).syncStatus, SyncStatus::applied);
}

// The faults: a plan's order key overwritten by another device's, or a definition this version
// cannot read replaced by the empty one it reads as (the cloud's text is lost for every device).
TEST_F(ConflictDatabaseTest, CloudOverridesLocalKeepsAPlansSeqAndTheCloudsText) {
    Plan plan;
    plan.model = PlanModel::parse("");
    const Uuid u = awaitOnLoop(db->planDao().insert(plan));
    execute("UPDATE plan_infos SET seq = 77, sync_status = 'conflict'");
    const CloudEntity cloud =
        cloudOf(SyncRecordType::plan, R"({"seq": 3, "version": 2, "json": "{\"desc\": \"from a newer version\", \"x\": [}"})", u);
    EXPECT_EQ(awaitOnLoop(applyCloudToLocal(cloud, *db)), 1);
    const auto stored = awaitOnLoop(db->planDao().getByUuid(u));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->seq, 77);
    EXPECT_EQ(stored->sync.syncStatus, SyncStatus::applied);
    EXPECT_EQ(stored->sync.version, 2);
    const std::array<SqlValue, 1> key{uuidValue(u)};
    const auto row = awaitOnLoop(db->run([&](Tx& tx) { return db->planInfos().selectOne(tx, "uuid = ?", key); }));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->json, "{\"desc\": \"from a newer version\", \"x\": [}");
}

// The fault: local-only or bookkeeping columns sent as record data.
TEST_F(ConflictDatabaseTest, TheResolveItemCarriesOnlyTheRecordsData) {
    const Uuid u = addTask("send me", 9);
    execute("UPDATE independent_tasks SET version = 6, timezone = ''");
    const auto item = awaitOnLoop(localResolveItem(SyncRecordType::task, u, *db));
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->entity, "independentTasks");
    EXPECT_EQ(item->uuid, u);
    EXPECT_EQ(item->baseVersion, 6);
    EXPECT_EQ(item->data.value("content", ""), "send me");
    EXPECT_EQ(item->data.value("timezone", SyncJson()), "");
    for (const char* key : {"uuid", "sync_status", "last_modified_by", "enable_sync", "version", "notification_id"})
        EXPECT_FALSE(item->data.contains(key)) << key;
    EXPECT_FALSE(awaitOnLoop(localResolveItem(SyncRecordType::task, Uuid::generate(), *db)).has_value());
}

// The fault: a resolve answer written partly (one transaction), `ignore` stored as such, or a
// result's data written over the row.
TEST_F(ConflictDatabaseTest, ResolveResultsAreWrittenBack) {
    const Uuid a = addTask("a");
    const Uuid b = addTask("b");
    execute("UPDATE independent_tasks SET sync_status = 'conflict', version = 1, last_modified_by = 'old'");
    ResolveResponse response{true, "r", {}, ""};
    response.results["independentTasks"] = {
        ResolveItemResult{a, SyncStatus::applied, 4, conflictJson(R"({"content": "not used"})"), "peer"},
        ResolveItemResult{b, SyncStatus::ignore, 9, SyncJson::object(), ""}};
    awaitOnLoop(applyResolveResults(SyncRecordType::task, response, *db));
    const IndependentTask ra = taskRow(a);
    EXPECT_EQ(ra.syncStatus, SyncStatus::applied);
    EXPECT_EQ(ra.version, 4);
    EXPECT_EQ(ra.lastModifiedBy, "peer");
    EXPECT_EQ(ra.content, "a");
    const IndependentTask rb = taskRow(b);
    EXPECT_EQ(rb.syncStatus, SyncStatus::conflict);
    EXPECT_EQ(rb.version, 9);
    EXPECT_EQ(rb.lastModifiedBy, "old");
}

// ---- against the test sync service -------------------------------------------------------

// The fault: an accepted local version left in conflict, or the cloud's version not offered
// when the service holds newer data.
TEST_F(ConflictServiceTest, LocalOverridesCloudByTheServicesVerdict) {
    ConflictDevice d("resolve-local");
    enable(d);
    const Uuid accepted = conflictedTask(d, 2, 2);
    const ResolveOutcome first = awaitOnLoop(d.repo->resolveLocalOverridesCloud(SyncRecordType::task, accepted));
    EXPECT_TRUE(first.isResolved());
    EXPECT_EQ(row(d, accepted).syncStatus, SyncStatus::applied);
    EXPECT_EQ(row(d, accepted).version, 3);
    EXPECT_EQ(sync.row(kUser, "independentTasks", accepted.toJson())->data.value("content", ""), "local content");

    const Uuid behind = conflictedTask(d, 2, 5);
    const ResolveOutcome second = awaitOnLoop(d.repo->resolveLocalOverridesCloud(SyncRecordType::task, behind));
    ASSERT_NE(second.newer(), nullptr);
    EXPECT_EQ(std::get<TaskModel>(second.newer()->cloud.record).content, "cloud content");
    EXPECT_EQ(std::get<TaskModel>(second.newer()->cloud.record).sync.version, 5);
    EXPECT_EQ(row(d, behind).syncStatus, SyncStatus::conflict);
    EXPECT_EQ(row(d, behind).version, 5);
    EXPECT_EQ(row(d, behind).content, "local content");

    // Without a local row nothing is sent, and the outcome says so.
    const std::size_t sent = resolveRequests();
    const ResolveOutcome missing = awaitOnLoop(d.repo->resolveLocalOverridesCloud(SyncRecordType::task, Uuid::generate()));
    ASSERT_NE(missing.failure(), nullptr);
    EXPECT_EQ(missing.failure()->message, nothingStoredLocallyText());
    EXPECT_EQ(resolveRequests(), sent);
}

// The fault: a cloud version that could not be opened here treated as readable data, or values
// sent to the service in clear while a key is set.
TEST_F(ConflictServiceTest, EncryptedValuesTravelSealedAndOpenWithTheKey) {
    const std::string keyText = masterKeyToText(generateMasterKey());
    ConflictDevice keyed("resolve-keyed");
    enable(keyed, keyText);
    const Uuid u = conflictedTask(keyed, 1, 1);
    ASSERT_TRUE(awaitOnLoop(keyed.repo->resolveLocalOverridesCloud(SyncRecordType::task, u)).isResolved());
    const std::string stored = sync.row(kUser, "independentTasks", u.toJson())->data.value("content", "");
    EXPECT_TRUE(stored.starts_with(kEnvelopePrefix)) << stored;

    const auto opened = awaitOnLoop(keyed.repo->fetchCloudEntity(SyncRecordType::task, u));
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->sealedValues, 0u);
    EXPECT_EQ(std::get<TaskModel>(opened->record).content, "local content");

    ConflictDevice bare("resolve-bare");
    enable(bare);
    const auto sealed = awaitOnLoop(bare.repo->fetchCloudEntity(SyncRecordType::task, u));
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(sealed->sealedValues, 1u);

    EXPECT_FALSE(awaitOnLoop(bare.repo->fetchCloudEntity(SyncRecordType::task, Uuid::generate())).has_value());
}

}  // namespace
