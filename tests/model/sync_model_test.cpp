// The sync part: its text form, JSON object, reading defaults and errors, and value equality.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/sync_model.hpp"
#include "platform/errors.hpp"

using namespace ksv;
using nlohmann::ordered_json;

// The default part's text shows an empty device as nothing between ": " and ",".
TEST(SyncModelTest, TextForm) {
    EXPECT_EQ(toString(SyncModel{}), "SyncModel(version: 0, syncStatus: SyncStatus.pending, lastModifiedBy: , enableSync: true)");
    EXPECT_EQ(toString(SyncModel{-3, SyncStatus::ignore, "dev", false}),
              "SyncModel(version: -3, syncStatus: SyncStatus.ignore, lastModifiedBy: dev, enableSync: false)");
}

// Exactly four keys in order, and the written object reads back to an equal value.
TEST(SyncModelTest, JsonRoundTrip) {
    SyncModel s{3, SyncStatus::conflict, "device-a", false};
    const ordered_json j = toJson(s);
    EXPECT_EQ(j.dump(), R"({"version":3,"syncStatus":"conflict","lastModifiedBy":"device-a","enableSync":false})");
    EXPECT_EQ(SyncModel::fromJson(j), s);
    EXPECT_EQ(SyncModel::fromJson(nlohmann::json::parse(j.dump())), s);
}

// Missing or null keys take the defaults, a missing part is the default part, and the version
// truncates any number.
TEST(SyncModelTest, ReadingDefaults) {
    struct Case {
        const char* json;
        SyncModel expected;
    } cases[] = {
        {"null", SyncModel{}},
        {"{}", SyncModel{}},
        {R"({"version":2.9})", SyncModel{2, SyncStatus::pending, "", true}},
        {R"({"version":null,"syncStatus":null,"lastModifiedBy":null,"enableSync":null})", SyncModel{}},
        {R"({"syncStatus":"applied","extra":1})", SyncModel{0, SyncStatus::applied, "", true}},
        {R"({"version":9223372036854775807,"lastModifiedBy":"x","enableSync":false})",
         SyncModel{INT64_MAX, SyncStatus::pending, "x", false}},
    };
    for (const auto& c : cases) EXPECT_EQ(SyncModel::fromJson(ordered_json::parse(c.json)), c.expected) << c.json;
}

// An unknown status fails the read with the decoder's text; wrong types and out-of-range
// versions fail too, never reading as a default.
TEST(SyncModelTest, ReadingErrors) {
    try {
        SyncModel::fromJson(ordered_json::parse(R"({"syncStatus":"done"})"));
        ADD_FAILURE();
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "`done` is not one of the supported values: pending, applied, rejected, ignore, conflict");
    }
    EXPECT_THROW(SyncModel::fromJson(ordered_json::parse(R"({"syncStatus":"Pending"})")), ArgumentError);
    const char* typeErrors[] = {R"({"version":"3"})", R"({"lastModifiedBy":5})", R"({"enableSync":"yes"})", "[]", "3"};
    for (const char* t : typeErrors) EXPECT_THROW(SyncModel::fromJson(ordered_json::parse(t)), JsonTypeError) << t;
    EXPECT_THROW(SyncModel::fromJson(ordered_json::parse(R"({"version":1e30})")), FormatError);
}

// Every one of the four fields enters equality and hash.
TEST(SyncModelTest, EqualityAndHash) {
    const SyncModel a{1, SyncStatus::applied, "d", true};
    const SyncModel changed[] = {
        {2, SyncStatus::applied, "d", true},
        {1, SyncStatus::rejected, "d", true},
        {1, SyncStatus::applied, "e", true},
        {1, SyncStatus::applied, "d", false},
    };
    EXPECT_EQ(a, (SyncModel{1, SyncStatus::applied, "d", true}));
    EXPECT_EQ(recordHash(a), recordHash(SyncModel{1, SyncStatus::applied, "d", true}));
    for (const auto& c : changed) {
        EXPECT_NE(a, c) << toString(c);
        EXPECT_NE(recordHash(a), recordHash(c)) << toString(c);
    }
}
