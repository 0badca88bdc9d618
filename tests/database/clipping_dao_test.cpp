// Clippings in a real database file: the n-th clipping a plan draws from a category, using up
// clippings into the trash, and the page information and status read from rows.
#include <gtest/gtest.h>

#include "database/app_database.hpp"
#include "database/clipping_dao.hpp"
#include "database/clipping_rows.hpp"
#include "db_fixture.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;

namespace {

class ClippingDaoTest : public ::testing::Test {
protected:
    Uuid put(const std::optional<Uuid>& category, const std::string& content, std::int64_t seq,
             std::int64_t number = 1, std::int64_t used = 0, bool deleted = false) {
        Clipping c = Clipping::create(category, content, true, number);
        c.seq = seq;
        c.used = used;
        c.deleted = deleted;
        auto body = [this, c](Tx& tx) {
            const ClippingItemsCompanion comp = clippingInsertCompanion(c);
            db->clippingItems().insert(tx, comp);
            return comp.uuid.value();
        };
        return runUntilComplete(db->run(std::move(body)));
    }
    std::optional<std::string> nth(const Uuid& category, std::optional<std::int64_t> n) {
        const auto c = runUntilComplete(dao().nthInCategory(category, n));
        if (!c) return std::nullopt;
        return c->content;
    }
    Clipping get(const Uuid& u) { return runUntilComplete(dao().getByUuid(u)).value(); }
    ClippingDao& dao() { return db->clippingDao(); }

    std::filesystem::path path = test::newDatabasePath("clippings");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(path);
    Uuid category = Uuid::generate();
};

}  // namespace

// The index counted from 0, a negative remainder, deleted or other-category rows counted, or the
// order taken from insertion instead of the keys.
TEST_F(ClippingDaoTest, NthInCategoryCyclesOverLiveClippingsInKeyOrder) {
    put(category, "third", 3000);
    put(category, "first", 1000);
    put(category, "trashed", 1500, 1, 0, true);
    put(category, "second", 2000);
    put(std::nullopt, "uncategorised", 10);
    put(Uuid::generate(), "elsewhere", 5);

    const struct {
        std::optional<std::int64_t> n;
        const char* expected;
    } cases[] = {{1, "first"}, {3, "third"}, {4, "first"}, {0, "first"}, {std::nullopt, "first"},
                 {-5, "first"}, {2, "second"}, {INT64_MAX, "first"}};
    for (const auto& c : cases) EXPECT_EQ(nth(category, c.n), c.expected) << c.n.value_or(-999);
    EXPECT_EQ(runUntilComplete(dao().countInCategory(category)), 3);
    EXPECT_EQ(nth(Uuid::generate(), 1), std::nullopt);
}

// A used-up clipping left live (drawn again), one with units left moved to the trash, or the
// sync marking missing from the write.
TEST_F(ClippingDaoTest, ConsumeFirstUsesUpClippingsIntoTheTrash) {
    const Uuid twice = put(category, "twice", 1000, 2, 1);
    const Uuid thrice = put(category, "thrice", 2000, 3, 0);
    runUntilComplete(db->run([](Tx& tx) { tx.execute("UPDATE clipping_items SET sync_status = 'conflict'"); }));

    const auto consumed = runUntilComplete(dao().consumeFirst(category));
    ASSERT_TRUE(consumed.has_value());
    EXPECT_EQ(consumed->content, "twice");
    const Clipping used = get(twice);
    EXPECT_EQ(used.used, 2);
    EXPECT_TRUE(used.deleted);
    EXPECT_EQ(used.sync.syncStatus, SyncStatus::pending);
    EXPECT_EQ(*consumed, used);

    runUntilComplete(dao().consumeFirst(category));
    runUntilComplete(dao().consumeFirst(category));
    EXPECT_EQ(get(thrice).used, 2);
    EXPECT_FALSE(get(thrice).deleted);
    runUntilComplete(dao().consumeFirst(category));
    EXPECT_EQ(get(thrice).used, 3);
    EXPECT_TRUE(get(thrice).deleted);

    EXPECT_EQ(runUntilComplete(dao().consumeFirst(category)), std::nullopt);
    EXPECT_EQ(get(thrice).used, 3);
}

// A capitalised status read as processed, or an unreadable info text failing the row.
TEST_F(ClippingDaoTest, RowsReadStatusAndInfoLeniently) {
    const Uuid u = put(category, "link", 1000);
    const struct {
        const char* status;
        const char* info;
        ClippingTitleStatus expectedStatus;
        ClippingTitleInfo expectedInfo;
    } cases[] = {
        {"processed", R"({"url":"https://a.example","title":"A"})", ClippingTitleStatus::processed,
         {"https://a.example", "A"}},
        {"Processed", "{}", ClippingTitleStatus::unprocessed, {}},
        {"failed", R"({"title":"only"})", ClippingTitleStatus::failed, {std::nullopt, "only"}},
        {"", "not json", ClippingTitleStatus::unprocessed, {}},
        {"x", "[1,2]", ClippingTitleStatus::unprocessed, {}},
        {"x", R"({"url":"","title":""})", ClippingTitleStatus::unprocessed, {}},
        {"x", R"({"url":5})", ClippingTitleStatus::unprocessed, {}},
    };
    for (const auto& c : cases) {
        const std::vector<SqlValue> p{std::string(c.status), std::string(c.info)};
        runUntilComplete(db->run([p](Tx& tx) { tx.execute("UPDATE clipping_items SET processed_status = ?, info = ?", p); }));
        const Clipping read = get(u);
        EXPECT_EQ(read.processedStatus, c.expectedStatus) << c.status;
        EXPECT_EQ(read.info, c.expectedInfo) << c.info;
    }
}
