// Clippings in a real database file: the n-th clipping a plan draws from a category, using up
// clippings into the trash, and the page information and status read from rows.
#include <gtest/gtest.h>

#include "database/app_database.hpp"
#include "database/clipping_category_dao.hpp"
#include "database/clipping_dao.hpp"
#include "database/clipping_rows.hpp"
#include "database/sql_condition.hpp"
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
    // A row in sync conflict stays in conflict until it is resolved.
    EXPECT_EQ(used.sync.syncStatus, SyncStatus::conflict);
    Clipping written = *consumed;
    written.sync.syncStatus = SyncStatus::conflict;
    EXPECT_EQ(written, used);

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

// Keys that ignore trashed clippings (sorting a new one before them), repeat at the ceiling, or a
// renumbering that leaves trashed rows on their old keys.
TEST_F(ClippingDaoTest, AddedClippingsFollowTheHighestKeyAndRenumberAtTheCeiling) {
    EXPECT_EQ(get(runUntilComplete(dao().addClipping(Clipping::create(category, "a", true)))).seq, 1024);
    const struct {
        std::int64_t last;
        std::int64_t next;
    } cases[] = {{4294966000, 4294967024}, {4294966500, 4294966898}};
    for (const auto& c : cases) {
        const Uuid other = Uuid::generate();
        put(other, "last", c.last, 1, 0, true);
        EXPECT_EQ(get(runUntilComplete(dao().addClipping(Clipping::create(other, "next", true)))).seq, c.next);
    }

    const Uuid trashedLast = put(category, "trashed last", 4294967295, 1, 0, true);
    const Uuid added = runUntilComplete(dao().addClipping(Clipping::create(category, "after the ceiling", true)));
    const auto all = runUntilComplete(dao().listByCategory(category, true));
    std::vector<std::string> order;
    for (const auto& c : all) order.push_back(c.content);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "trashed last", "after the ceiling"}));
    EXPECT_LT(get(trashedLast).seq, get(added).seq);
    EXPECT_LT(get(added).seq, 4294967295);
}

// A head that is not the start of the key order, counts trashed rows it should not, or a head
// that stops following writes.
TEST_F(ClippingDaoTest, WatchedHeadIsTheFirstRowsInKeyOrderAndFollowsWrites) {
    put(category, "c", 3000);
    put(category, "a", 1000);
    put(category, "gone", 1500, 1, 0, true);
    put(category, "b", 2000);
    put(std::nullopt, "elsewhere", 1);
    std::vector<std::vector<std::string>> seen;
    auto contents = [](const std::vector<Clipping>& list) {
        std::vector<std::string> out;
        for (const Clipping& c : list) out.push_back(c.content);
        return out;
    };
    EventLoop::instance().runUntilIdle();  // the writes above are told before the lists start
    auto head = dao().watchItems(category, false, 2);
    auto withTrash = dao().watchItems(category, true, 3);
    std::vector<std::vector<std::string>> seenWithTrash;
    auto s1 = head.listen([&](const std::vector<Clipping>& v) { seen.push_back(contents(v)); });
    auto s2 = withTrash.listen([&](const std::vector<Clipping>& v) { seenWithTrash.push_back(contents(v)); });
    EventLoop::instance().runUntilIdle();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.back(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(seenWithTrash.back(), (std::vector<std::string>{"a", "gone", "b"}));
    put(category, "first now", 10);
    EventLoop::instance().runUntilIdle();
    EXPECT_EQ(seen.back(), (std::vector<std::string>{"first now", "a"}));
}

// A batch whose keys collide or restart, or whose uuids come back out of order.
TEST_F(ClippingDaoTest, InsertAllKeysTheBatchInOrderInOneTransaction) {
    put(category, "existing", 5000);
    std::vector<Clipping> batch;
    for (const char* text : {"one", "two", "three"}) batch.push_back(Clipping::create(category, text, true));
    const Uuid own = Uuid::generate();
    batch[1].uuid = own;
    const auto ids = runUntilComplete(dao().insertAll(batch));
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[1], own);
    EXPECT_EQ(get(ids[0]).seq, 6024);
    EXPECT_EQ(get(ids[2]).seq, 8072);
    EXPECT_TRUE(runUntilComplete(dao().insertAll({})).empty());

    // A failing row takes the whole batch back.
    std::vector<Clipping> clash{Clipping::create(category, "new", true), Clipping::create(category, "dup", true)};
    clash[1].uuid = own;
    EXPECT_ANY_THROW(runUntilComplete(dao().insertAll(clash)));
    EXPECT_EQ(runUntilComplete(dao().countInCategory(category)), 4);
}

// Content checks that see trashed clippings, ignore case differences wrongly, or look into
// other categories; the uncategorised trash-all reaching categorised clippings.
TEST_F(ClippingDaoTest, ContentChecksAndBulkTrashStayInTheirCategory) {
    put(category, "Same", 1);
    put(category, "Same", 2);
    put(category, "old", 3, 1, 0, true);
    put(std::nullopt, "loose", 1);
    EXPECT_TRUE(runUntilComplete(dao().existsSameContent("Same", category)));
    EXPECT_FALSE(runUntilComplete(dao().existsSameContent("same", category)));
    EXPECT_FALSE(runUntilComplete(dao().existsSameContent("old", category)));
    EXPECT_FALSE(runUntilComplete(dao().existsSameContent("Same", std::nullopt)));
    EXPECT_EQ(runUntilComplete(dao().contentsOfCategory(category)), (std::set<std::string>{"Same"}));

    runUntilComplete(dao().softDeleteAllInCategory(std::nullopt));
    EXPECT_TRUE(runUntilComplete(dao().listByCategory(std::nullopt)).empty());
    EXPECT_EQ(runUntilComplete(dao().countInCategory(category)), 2);
}

// An update that drops a field or leaves a conflict mark, or an unsaved clipping written.
TEST_F(ClippingDaoTest, UpdatesWriteEveryColumnAndMarkThePendingState) {
    const Uuid u = put(category, "text", 10);
    runUntilComplete(db->run([](Tx& tx) { tx.execute("UPDATE clipping_items SET sync_status = 'conflict', last_modified_by = 'dev'"); }));
    Clipping c = get(u);
    c.categoryId.reset();
    c.content = "edited";
    c.number = 4;
    c.info = ClippingTitleInfo{"https://b.example", std::nullopt};
    c.processedStatus = ClippingTitleStatus::failed;
    c.sync.enableSync = false;
    runUntilComplete(dao().updateClipping(c));
    const Clipping read = get(u);
    EXPECT_FALSE(read.categoryId.has_value());
    EXPECT_EQ(read.content, "edited");
    EXPECT_EQ(read.number, 4);
    EXPECT_EQ(read.info, c.info);
    EXPECT_EQ(read.processedStatus, ClippingTitleStatus::failed);
    EXPECT_FALSE(read.sync.enableSync);
    EXPECT_EQ(read.sync.syncStatus, SyncStatus::conflict);
    EXPECT_EQ(read.sync.lastModifiedBy, "");
    try {
        runUntilComplete(dao().updateClipping(Clipping::create(category, "x", true)));
        ADD_FAILURE();
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Cannot update an unsaved clipping");
    }
}

namespace {

class ClippingTitleRowsTest : public ClippingDaoTest {
protected:
    // Clippings of a category without a row are never fetched: the category must exist.
    ClippingTitleRowsTest() {
        ClippingCatg c = ClippingCatg::create({.name = "links"});
        c.uuid = category;
        runUntilComplete(db->clippingCategoryDao().insertCategory(c));
    }
    void sqlOn(const Uuid& u, const std::string& assignment) {
        runUntilComplete(db->run([u, assignment](Tx& tx) {
            tx.execute("UPDATE clipping_items SET " + assignment + " WHERE uuid = ?", std::vector<SqlValue>{uuidValue(u)});
        }));
    }
    // The contents of one batch after `after` (none: from the newest), and the batch's cursors.
    std::vector<std::string> batch(std::optional<Uuid> cat, bool retry, bool only,
                                   std::optional<ClippingDao::TitleCursor> after, std::size_t limit,
                                   std::vector<ClippingDao::TitleCursor>* cursors = nullptr) {
        std::vector<std::string> out;
        for (const auto& w : runUntilComplete(dao().waitingForTitles(cat, retry, only, after, limit))) {
            out.push_back(w.clipping.content);
            if (cursors) cursors->push_back(w.cursor);
        }
        return out;
    }
};

}  // namespace

// The newest first, failed ones left out without retry, a category filter applied without
// onlyCategory (none not meaning the uncategorised ones), a limit, and the cursor going on from
// where a batch stopped, through clippings of the same created_at by insertion order.
TEST_F(ClippingTitleRowsTest, WaitingForTitlesReadsBatchesNewestFirst) {
    const Uuid old = put(category, "old", 1);
    const Uuid newer = put(category, "newer", 2);
    const Uuid failed = put(category, "failed", 3);
    const Uuid loose = put(std::nullopt, "loose", 4);
    const Uuid twin = put(category, "twin", 5);
    const Uuid done = put(category, "done", 6);
    sqlOn(old, "created_at = 100");
    sqlOn(newer, "created_at = 200");
    sqlOn(failed, "created_at = 300, processed_status = 'failed'");
    sqlOn(loose, "created_at = 150");
    sqlOn(twin, "created_at = 200");
    sqlOn(done, "created_at = 250, processed_status = 'processed'");

    using Texts = std::vector<std::string>;
    const struct {
        const char* what;
        std::optional<Uuid> cat;
        bool retry, only;
        std::size_t limit;
        Texts expected;
    } cases[] = {
        {"newest waiting", category, false, false, 10, {"twin", "newer", "loose", "old"}},
        {"with failed ones", category, true, false, 10, {"failed", "twin", "newer", "loose", "old"}},
        {"a limit", category, false, false, 2, {"twin", "newer"}},
        {"only the category", category, false, true, 10, {"twin", "newer", "old"}},
        {"only the uncategorised", std::nullopt, true, true, 10, {"loose"}},
    };
    for (const auto& c : cases) EXPECT_EQ(batch(c.cat, c.retry, c.only, std::nullopt, c.limit), c.expected) << c.what;

    // Batch after batch, each going on past the last one read, until nothing is left.
    std::optional<ClippingDao::TitleCursor> after;
    Texts seen;
    for (int i = 0; i < 10; ++i) {
        std::vector<ClippingDao::TitleCursor> cursors;
        const Texts part = batch(category, true, false, after, 1, &cursors);
        if (part.empty()) break;
        ASSERT_EQ(cursors.size(), 1u);
        EXPECT_NE(after, cursors.back());
        after = cursors.back();
        seen.insert(seen.end(), part.begin(), part.end());
    }
    EXPECT_EQ(seen, (Texts{"failed", "twin", "newer", "loose", "old"}));
}

// Several clippings stored in one go: those changed meanwhile are left as they are.
TEST_F(ClippingTitleRowsTest, SetTitleResultsStoresTheUnchangedOnes) {
    const Uuid a = put(category, "plain a", 1);
    const Uuid b = put(category, "plain b", 2);
    const std::vector<Clipping> asRead{get(a), get(b)};
    sqlOn(b, "content = 'edited'");
    EXPECT_EQ(runUntilComplete(dao().setTitleResults(asRead, ClippingTitleStatus::processed)), 1u);
    EXPECT_EQ(get(a).processedStatus, ClippingTitleStatus::processed);
    EXPECT_EQ(get(b).processedStatus, ClippingTitleStatus::unprocessed);
}

// A page title stored over an edit made while the page loaded, over a row in sync conflict or
// trashed meanwhile, or the write not marked for sync.
TEST_F(ClippingTitleRowsTest, SetTitleResultWritesOnlyOverTheClippingAsRead) {
    const ClippingTitleInfo info{"https://example.com", "Example"};
    const struct {
        const char* change;
        bool written;
    } cases[] = {
        {"", true},
        {"content = 'edited'", false},
        {"updated_at = updated_at + 1", false},
        {"deleted = 1", false},
        {"sync_status = 'conflict'", false},
        {"last_modified_by = 'device-2'", false},
        {"processed_status = 'processed'", false},
    };
    for (const auto& c : cases) {
        const Uuid u = put(category, "https://example.com", 1);
        sqlOn(u, "sync_status = 'applied', updated_at = 5000");
        const Clipping asRead = get(u);
        if (*c.change) sqlOn(u, c.change);
        EXPECT_EQ(runUntilComplete(dao().setTitleResult(asRead, ClippingTitleStatus::processed, info)), c.written)
            << c.change;
        const Clipping after = get(u);
        EXPECT_EQ(after.info == info, c.written) << c.change;
        if (c.written) {
            EXPECT_EQ(after.processedStatus, ClippingTitleStatus::processed);
            EXPECT_EQ(after.sync.syncStatus, SyncStatus::pending);
            EXPECT_GT(after.updatedAt->microsecondsSinceEpoch(), asRead.updatedAt->microsecondsSinceEpoch());
        }
    }
}
