// Portable rows: column order, the three converted groups (times, sync status, uuids), nulls
// kept, notification_id left out of tasks, texts that are not UTF-8, and refused kinds.
#include <gtest/gtest.h>

#include "database/portable_row.hpp"
#include "model/json_read.hpp"

using namespace ksv;

namespace {

const Uuid kPortableA = Uuid::parse("0a1b2c3d-4e5f-7a8b-9c0d-1e2f3a4b5c6d");
const Uuid kPortableB = Uuid::parse("11111111-2222-7333-8444-555555555555");

std::vector<std::string> portableKeys(const nlohmann::ordered_json& row) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : row.items()) keys.push_back(k);
    return keys;
}

}  // namespace

// A task's portable row out of column order, carrying notification_id, or with a none column
// dropped instead of null, or with times, status and uuids in their in-memory forms.
TEST(PortableRowTest, TaskRowKeepsColumnOrderConvertsValuesAndDropsTheNotificationId) {
    IndependentTask t;
    t.uuid = kPortableA;
    t.updatedAt = 0;
    t.createdAt = -1;
    t.syncStatus = SyncStatus::conflict;
    t.timeType = "floating";
    t.startAtUtc = 1767225600000;
    t.content = "Lesen";
    t.parentId = kPortableB;
    t.notificationId = 42;
    const nlohmann::ordered_json row = toPortableRow(t);

    std::vector<std::string> expectedKeys;
    for (const auto& c : IndependentTasksTable::schema().columns)
        if (c.name != "notification_id") expectedKeys.emplace_back(c.name);
    EXPECT_EQ(portableKeys(row), expectedKeys);
    EXPECT_EQ(row["uuid"], kPortableA.toJson());
    EXPECT_EQ(row["uuid"].get<std::string>().size(), 24u);
    EXPECT_EQ(row["parent_id"], kPortableB.toJson());
    EXPECT_TRUE(row["plan_pk"].is_null());
    EXPECT_TRUE(row["completed_at"].is_null());
    EXPECT_TRUE(row["timezone"].is_null());  // the empty text is none
    EXPECT_EQ(row["updated_at"], 0);
    EXPECT_EQ(row["created_at"], -1);
    EXPECT_EQ(row["start_at_utc"], 1767225600000);
    EXPECT_EQ(row["sync_status"], "conflict");
    EXPECT_EQ(row["done"], false);
}

// Order rows whose entity kind is written as an index or an enum text other than "task"/"pTask".
TEST(PortableRowTest, OrderRowNamesItsEntityKind) {
    GlobalOrder o;
    o.uuid = kPortableA;
    o.entityType = TaskType::pTask;
    o.entityUuid = kPortableB;
    const auto row = toPortableRow(o);
    EXPECT_EQ(row["entity_type"], "pTask");
    EXPECT_EQ(row["entity_uuid"], kPortableB.toJson());
}

// One damaged text making the whole row (and with it every export) fail to encode.
TEST(PortableRowTest, TextThatIsNotUtf8IsCarriedWithReplacementCharacters) {
    ClippingItem c;
    c.uuid = kPortableA;
    c.content = std::string("ok \xff\xfe end");
    const auto row = toPortableRow(c);
    EXPECT_EQ(row["content"], "ok \xEF\xBF\xBD\xEF\xBF\xBD end");
    EXPECT_NO_THROW((void)row.dump());

    // A NUL beside a damaged byte: the repair must not end the text at the NUL.
    const std::vector<std::pair<std::string, std::string>> withNul{
        {std::string("a\0b\xff c", 6), std::string("a\0b\xEF\xBF\xBD c", 8)},
        {std::string("\xff\0\0z", 4), std::string("\xEF\xBF\xBD\0\0z", 6)},
        {std::string("\0", 1), std::string("\0", 1)},
    };
    for (const auto& [stored, carried] : withNul) {
        c.content = stored;
        EXPECT_EQ(toPortableRow(c)["content"].get<std::string>(), carried);
    }
}

// A map holding the wrong kind under a converted key passing through unnoticed; a map without
// converted keys being changed.
TEST(PortableRowTest, WrongKindsUnderConvertedKeysAreRefusedAndPlainMapsPassUnchanged) {
    const std::vector<std::pair<std::string, ColumnMapValue>> refused{
        {"updated_at", std::string("yesterday")}, {"uuid", std::int64_t{5}},
        {"sync_status", std::string("applied")},  {"name", kPortableA},
        {"seq", SyncStatus::pending}};
    for (const auto& [key, value] : refused) {
        ColumnMap m;
        m.add(key, value);
        EXPECT_THROW((void)rowToJson(m), JsonTypeError) << key;
    }
    ColumnMap plain;
    plain.add("name", std::string("x"));
    plain.add("seq", std::int64_t{3});
    plain.add("ratio", 2.0);
    plain.add("unit", std::monostate{});
    EXPECT_EQ(rowToJson(plain).dump(), R"({"name":"x","seq":3,"ratio":2.0,"unit":null})");
}
