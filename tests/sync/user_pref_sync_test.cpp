// The synced preferences as the "userPreferences" entity: which lists go up and as what, how an
// upload verdict lands on their metas around the upload's start, which downloaded changes replace
// a list, and the readers of statuses and times the sync records share.
#include <gtest/gtest.h>

#include "database/sync_values.hpp"
#include "database/user_pref_store.hpp"
#include "platform/errors.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "sync/user_pref_sync.hpp"

using namespace ksv;

namespace {

class UserPrefSyncTest : public ::testing::Test {
protected:
    UserPrefMeta metaWith(SyncStatus status, std::int64_t version, std::int64_t updatedAt = 100) {
        UserPrefMeta m;
        m.uuid = Uuid::generate();
        m.updatedAt = updatedAt;
        m.createdAt = 50;
        m.version = version;
        m.syncStatus = status;
        return m;
    }
    static DownloadChange prefChange(std::string operation, SyncJson data, std::int64_t version, Uuid uuid = Uuid::generate()) {
        DownloadChange c;
        c.entity = "userPreferences";
        c.operation = std::move(operation);
        c.uuid = uuid;
        c.data = std::move(data);
        c.version = version;
        c.lastModifiedBy = "peer";
        return c;
    }

    test::FakeClockScope clock;
    std::shared_ptr<PreferenceStore> prefs =
        std::make_shared<PreferenceStore>(test::freshDir("user-pref-sync") / "prefs.json");
    UserPrefStore store{prefs};
};

}  // namespace

// A list saved while no store existed must still go up (as a new "add"); a list whose meta is
// applied, or whose sync is off, must not.
TEST_F(UserPrefSyncTest, PendingListsGoUpWithTheirRowData) {
    prefs->setStringList("ksvTaskCountdowns", {"{\"a\":1}"});
    UserPrefMeta off = metaWith(SyncStatus::pending, 2);
    off.enableSync = false;
    runUntilComplete(store.writeMeta("ksvTaskShortcuts", off));
    prefs->setStringList("ksvTaskShortcuts", {"s"});

    auto changes = runUntilComplete(pendingPreferenceChanges(store, 0));
    ASSERT_EQ(changes.size(), 1u);
    const auto meta = store.readMeta("ksvTaskCountdowns");
    ASSERT_TRUE(meta);
    EXPECT_EQ(changes[0].entity, "userPreferences");
    EXPECT_EQ(changes[0].operation, "add");
    EXPECT_EQ(changes[0].uuid, meta->uuid);
    const SyncJson expected = {{"key", "ksvTaskCountdowns"}, {"value", "[\"{\\\"a\\\":1}\"]"}, {"deleted", false},
                               {"updated_at", meta->updatedAt}, {"created_at", meta->createdAt}};
    EXPECT_EQ(changes[0].data, expected);

    runUntilComplete(store.writeMeta("ksvTaskCountdowns", metaWith(SyncStatus::applied, 1)));
    EXPECT_TRUE(runUntilComplete(pendingPreferenceChanges(store, 0)).empty());
}

// As for rows: a list saved in the upload's millisecond or later stays pending, but a conflict
// holds for it too; the version is taken always; `ignore` is a conflict; a meta of another uuid
// is not touched.
TEST_F(UserPrefSyncTest, UploadVerdictsLandOnTheMetaOfTheirUuid) {
    struct VerdictCase {
        std::int64_t updatedAt;
        SyncStatus result;
        SyncStatus stored;
        std::int64_t version;
    };
    const std::int64_t start = 1000;
    const VerdictCase cases[] = {{start - 1, SyncStatus::applied, SyncStatus::applied, 4},
                                 {start, SyncStatus::applied, SyncStatus::pending, 4},
                                 {start + 1, SyncStatus::applied, SyncStatus::pending, 4},
                                 {start - 1, SyncStatus::ignore, SyncStatus::conflict, 4},
                                 {start + 1, SyncStatus::conflict, SyncStatus::conflict, 4}};
    for (const auto& c : cases) {
        const UserPrefMeta mine = metaWith(SyncStatus::pending, 0, c.updatedAt);
        const UserPrefMeta other = metaWith(SyncStatus::pending, 0, 1);
        runUntilComplete(store.writeMeta("ksvTaskCountdowns", mine));
        runUntilComplete(store.writeMeta("ksvTaskShortcuts", other));
        std::map<std::string, std::vector<UploadItemResult>> results{{"userPreferences", {{mine.uuid, c.result, 4}}}};
        runUntilComplete(applyPreferenceUploadResults(store, results, start));
        const auto after = store.readMeta("ksvTaskCountdowns");
        EXPECT_EQ(after->syncStatus, c.stored) << c.updatedAt;
        EXPECT_EQ(after->version, c.version);
        EXPECT_EQ(after->updatedAt, c.updatedAt);
        EXPECT_EQ(store.readMeta("ksvTaskShortcuts"), other);
    }
}

// A downloaded list must not replace one with unsent local changes or a conflict, nor an older
// version; without a meta only an "add" applies; a deletion removes the list and keeps a meta.
TEST_F(UserPrefSyncTest, DownloadedChangesApplyOnlyOverAppliedMetasOfNoNewerVersion) {
    struct ApplyCase {
        std::optional<SyncStatus> local;
        std::int64_t localVersion;
        const char* operation;
        std::int64_t version;
        bool applied;
    };
    const ApplyCase cases[] = {
        {std::nullopt, 0, "add", 1, true},         {std::nullopt, 0, "update", 1, false},
        {SyncStatus::applied, 3, "update", 3, true}, {SyncStatus::applied, 3, "update", 2, false},
        {SyncStatus::pending, 1, "update", 9, false}, {SyncStatus::conflict, 1, "update", 9, false},
        {SyncStatus::rejected, 1, "update", 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " v" + std::to_string(c.version));
        prefs->setStringList("ksvTaskShortcuts", {"local"});
        prefs->remove("ksvTaskShortcuts.meta");
        if (c.local) runUntilComplete(store.writeMeta("ksvTaskShortcuts", metaWith(*c.local, c.localVersion)));
        const Uuid uuid = Uuid::generate();
        const auto change = prefChange(c.operation, {{"key", "ksvTaskShortcuts"}, {"value", "[\"remote\"]"},
                                                     {"updated_at", "77"}}, c.version, uuid);
        runUntilComplete(applyPreferenceChanges(store, {change}));
        EXPECT_EQ(*prefs->getStringList("ksvTaskShortcuts"),
                  PreferenceStore::StringList{c.applied ? "remote" : "local"});
        if (c.applied) {
            const auto meta = store.readMeta("ksvTaskShortcuts");
            EXPECT_EQ(meta->uuid, uuid);
            EXPECT_EQ(meta->version, c.version);
            EXPECT_EQ(meta->syncStatus, SyncStatus::applied);
            EXPECT_EQ(meta->updatedAt, 77);
            EXPECT_EQ(meta->lastModifiedBy, "peer");
        }
    }
    runUntilComplete(store.writeMeta("ksvTaskShortcuts", metaWith(SyncStatus::applied, 8)));
    runUntilComplete(applyPreferenceChanges(store, {prefChange("update", {{"key", "ksvTaskShortcuts"}, {"deleted", true}}, 9)}));
    EXPECT_FALSE(prefs->get("ksvTaskShortcuts"));
    EXPECT_TRUE(store.readMeta("ksvTaskShortcuts")->deleted);
}

// Keys that are not synced, values that are not lists and other entities are left alone; a value
// of the wrong JSON kind ends the call; one event tells of applied lists.
TEST_F(UserPrefSyncTest, OnlySyncedKeysWithListsApplyAndListenersHearOnce) {
    int applied = 0;
    Subscription sub = store.changes().listen([&applied](const UserPrefChange& c) { applied += c == UserPrefChange::applied; });
    DownloadChange other = prefChange("add", {{"key", "ksvTaskShortcuts"}, {"value", "[\"x\"]"}}, 1);
    other.entity = "planInfos";
    runUntilComplete(applyPreferenceChanges(
        store, {prefChange("add", {{"key", "settings_theme_mode"}, {"value", "[\"1\"]"}}, 1),
                prefChange("add", {{"key", "ksvTaskCountdowns"}, {"value", "{\"not\":\"a list\"}"}}, 1), other,
                prefChange("add", {{"key", "ksvTaskShortcuts"}, {"value", "[\"y\"]"}}, 1),
                prefChange("add", {{"key", "ksvTaskCountdowns"}, {"value", "[\"z\"]"}}, 1)}));
    EventLoop::instance().runUntilIdle();
    EXPECT_FALSE(prefs->get("settings_theme_mode"));
    EXPECT_EQ(*prefs->getStringList("ksvTaskShortcuts"), PreferenceStore::StringList{"y"});
    EXPECT_EQ(*prefs->getStringList("ksvTaskCountdowns"), PreferenceStore::StringList{"z"});
    EXPECT_EQ(applied, 1);
    EXPECT_ANY_THROW(runUntilComplete(
        applyPreferenceChanges(store, {prefChange("add", {{"key", "ksvTaskShortcuts"}, {"value", 5}}, 1)})));
    EXPECT_ANY_THROW(runUntilComplete(
        applyPreferenceChanges(store, {prefChange("add", {{"key", "ksvTaskShortcuts"}, {"value", "[1,"}}, 1)})));
}

// Catches a sealed value (no key here) failing the call as text that is not JSON, written into
// the list, or kept although it could never apply (a local change holds the key); a key's later
// changes judged without the held one (an "update" of a key with no meta would be dropped); and
// every sealed change of a key kept, where its first and newest end the same way.
TEST_F(UserPrefSyncTest, SealedValuesAreHandedBackAndLaterChangesOfTheirKeyFollowThem) {
    prefs->setStringList("ksvTaskShortcuts", {"local"});
    runUntilComplete(store.writeMeta("ksvTaskShortcuts", metaWith(SyncStatus::pending, 1)));
    const Uuid countdowns = Uuid::generate();
    const std::vector<DownloadChange> page{
        prefChange("add", {{"key", "ksvTaskCountdowns"}, {"value", "v1.AAAA"}}, 1, countdowns),
        prefChange("update", {{"key", "ksvTaskCountdowns"}, {"value", "v1.BBBB"}}, 2, countdowns),
        prefChange("update", {{"key", "ksvTaskCountdowns"}, {"value", "v1.CCCC"}}, 3, countdowns),
        prefChange("update", {{"key", "ksvTaskShortcuts"}, {"value", "v1.DDDD"}}, 9),
    };
    const std::vector<DownloadChange> kept = runUntilComplete(applyPreferenceChanges(store, page));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].data.at("value"), "v1.AAAA");
    EXPECT_EQ(kept[1].data.at("value"), "v1.CCCC");
    EXPECT_FALSE(prefs->get("ksvTaskCountdowns"));
    EXPECT_FALSE(store.readMeta("ksvTaskCountdowns"));
    EXPECT_EQ(*prefs->getStringList("ksvTaskShortcuts"), PreferenceStore::StringList{"local"});

    // Opened (the key set meanwhile), the kept changes apply as any others, the newest last.
    std::vector<DownloadChange> opened = kept;
    opened[0].data["value"] = "[\"first\"]";
    opened[1].data["value"] = "[\"timer\"]";
    EXPECT_TRUE(runUntilComplete(applyPreferenceChanges(store, opened)).empty());
    EXPECT_EQ(*prefs->getStringList("ksvTaskCountdowns"), PreferenceStore::StringList{"timer"});
    EXPECT_EQ(store.readMeta("ksvTaskCountdowns")->version, 3);

    // A readable change after a held one of its key applies, and nothing is left held.
    prefs->remove("ksvTaskCountdowns.meta");
    const std::vector<DownloadChange> mixed{
        prefChange("add", {{"key", "ksvTaskCountdowns"}, {"value", "v1.EEEE"}}, 4, countdowns),
        prefChange("update", {{"key", "ksvTaskCountdowns"}, {"value", "[\"plain\"]"}}, 5, countdowns),
    };
    EXPECT_TRUE(runUntilComplete(applyPreferenceChanges(store, mixed)).empty());
    EXPECT_EQ(*prefs->getStringList("ksvTaskCountdowns"), PreferenceStore::StringList{"plain"});
    EXPECT_EQ(store.readMeta("ksvTaskCountdowns")->version, 5);
}

// After a full transfer the metas must read applied, or every list would go up again.
TEST_F(UserPrefSyncTest, MarkMetasAppliedSetsEveryExistingMeta) {
    runUntilComplete(store.writeMeta("ksvTaskCountdowns", metaWith(SyncStatus::conflict, 2)));
    runUntilComplete(store.markMetasApplied());
    EXPECT_EQ(store.readMeta("ksvTaskCountdowns")->syncStatus, SyncStatus::applied);
    EXPECT_EQ(store.readMeta("ksvTaskCountdowns")->version, 2);
    EXPECT_FALSE(store.readMeta("ksvTaskShortcuts"));
}

// Statuses by their exact name only; times from integers or digit texts, saturating beyond 64
// bits, anything else none, a malformed text an error.
TEST(SyncValuesTest, StatusNamesAndTimesReadAsTheRecordsCarryThem) {
    EXPECT_EQ(syncStatusFromName("conflict"), SyncStatus::conflict);
    EXPECT_EQ(syncStatusFromName("Pending"), std::nullopt);
    EXPECT_EQ(syncStatusFromName(""), std::nullopt);
    struct TimeCase {
        SyncJson value;
        std::optional<std::int64_t> expected;
    };
    const TimeCase cases[] = {
        {1767225600123, 1767225600123},
        {"-42", -42},
        {"99999999999999999999", std::numeric_limits<std::int64_t>::max()},
        {"-99999999999999999999", std::numeric_limits<std::int64_t>::min()},
        {18446744073709551615ull, std::numeric_limits<std::int64_t>::max()},
        {1.5, std::nullopt},
        {true, std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(bigIntFromJson(&c.value), c.expected) << c.value.dump();
    EXPECT_EQ(bigIntFromJson(nullptr), std::nullopt);
    for (const char* bad : {"12a", "", "1 2", "0x10"}) {
        const SyncJson v = bad;
        try {
            bigIntFromJson(&v);
            ADD_FAILURE() << bad;
        } catch (const FormatError& e) {
            EXPECT_STREQ(e.what(), "Could not parse BigInt");
        }
    }
}
