// Where a new task's key falls in its day: after the leading done tasks and before the first open
// entry, at the end of the undated tasks (halfway to 2^32 near it), among a parent's sub-tasks;
// and that a used-up gap renumbers the day and places the key again between the right neighbours.
#include <gtest/gtest.h>

#include "database/task_dao.hpp"
#include "database/task_order_dao.hpp"
#include "platform/errors.hpp"
#include "support/test_env.hpp"
#include "tasks/day_data_rows.hpp"
#include "tasks/new_entry_keys.hpp"

using namespace ksv;
using test::runSpinning;

namespace {

constexpr CivilDate kKeysDay{2026, 3, 10};

struct KeyedRow {
    std::int64_t seq = 0;
    bool done = false;
    bool undated = false;
    std::optional<int> parentRow{};  // index of an earlier row
    bool potential = false;
};

class NewEntryKeysTest : public ::testing::Test {
protected:
    // Stores the rows in order; their uuids.
    std::vector<Uuid> store(const std::vector<KeyedRow>& rows) {
        std::vector<Uuid> out;
        for (const KeyedRow& r : rows) {
            if (r.potential) {
                out.push_back(insertPotential(r.seq));
                continue;
            }
            TaskCreation c{.content = "row " + std::to_string(out.size()), .seq = r.seq};
            if (r.parentRow) c.parentId = out.at(static_cast<std::size_t>(*r.parentRow));
            TaskModel t = TaskModel::create(r.undated ? std::nullopt : std::optional(wallDate(kKeysDay)), c);
            t.done = r.done;
            out.push_back(runSpinning(db->taskDao().insertTask(t)));
        }
        return out;
    }
    Uuid insertPotential(std::int64_t seq) { return test::insertDayPotentialTask(*db, kKeysDay, seq); }
    std::int64_t keyOf(const Uuid& u) { return test::storedOrderKey(*db, u); }
    std::int64_t dayKey(std::optional<CivilDate> day) { return runSpinning(nextDaySeq(*db, day, std::nullopt)); }

    test::FakeClockScope clock;
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(test::freshDir("keys") / "kestrova.db");
};

}  // namespace

// A key above an open entry, below a done one, among sub-tasks or undated entries, or one that
// passes 2^32.
TEST_F(NewEntryKeysTest, NewTopLevelKeys) {
    struct Case {
        const char* what;
        std::vector<KeyedRow> rows;
        bool undatedList;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"empty day", {}, false, 128},
        {"after the done tasks", {{.seq = 1000, .done = true}, {.seq = 2000, .done = true}}, false, 3024},
        {"before the first open one", {{.seq = 1000, .done = true}, {.seq = 3000}, {.seq = 4000}}, false, 2000},
        {"an open one first", {{.seq = 1000}, {.seq = 2000, .done = true}}, false, 500},
        {"a potential task is open", {{.seq = 1000, .done = true}, {.seq = 2000, .potential = true}}, false, 1500},
        {"sub-tasks do not count", {{.seq = 1000, .done = true}, {.seq = 1500, .parentRow = 0}}, false, 2024},
        {"undated tasks are left alone by a dated day", {{.seq = 1000, .undated = true}}, false, 128},
        {"empty undated list", {}, true, 128},
        {"undated: after the last, open or not", {{.seq = 1000, .undated = true}, {.seq = 5000, .done = false, .undated = true}},
         true, 6024},
        {"undated near 2^32: halfway", {{.seq = 4294966272, .undated = true}}, true, 4294966784},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db = AppDatabase::forPath(test::freshDir("keys") / "kestrova.db");
        store(c.rows);
        EXPECT_EQ(dayKey(c.undatedList ? std::nullopt : std::optional(kKeysDay)), c.expected);
    }
}

// A key that would land on a neighbour's: the day is renumbered and the key placed again between
// the same neighbours (not at a fixed 128, which would put it above the done tasks).
TEST_F(NewEntryKeysTest, AUsedUpGapRenumbersAndPlacesTheKeyAgain) {
    const std::vector<Uuid> dated = store({{.seq = 1000, .done = true}, {.seq = 1001}});
    const std::int64_t key = dayKey(kKeysDay);
    EXPECT_NE(keyOf(dated[0]), 1000);
    EXPECT_LT(keyOf(dated[0]), key);
    EXPECT_LT(key, keyOf(dated[1]));

    const std::vector<Uuid> undated = store({{.seq = 4294967294, .undated = true}, {.seq = 4294967295, .undated = true}});
    const std::int64_t last = dayKey(std::nullopt);
    EXPECT_LT(keyOf(undated[0]), keyOf(undated[1]));
    EXPECT_LT(keyOf(undated[1]), last);
    EXPECT_LT(last, std::int64_t{1} << 32);
}

// A sub-task keyed before its parent, on a sibling's key, or after an open sibling.
TEST_F(NewEntryKeysTest, SubTaskKeys) {
    struct Case {
        const char* what;
        std::vector<KeyedRow> rows;  // row 0 is the parent
        std::int64_t expected;
    };
    const Case cases[] = {
        {"first child", {{.seq = 1000}}, 1128},
        {"before the first open child", {{.seq = 1000}, {.seq = 1100, .done = true, .parentRow = 0}, {.seq = 1200, .parentRow = 0}},
         1150},
        {"after the last when all are done", {{.seq = 1000}, {.seq = 1100, .done = true, .parentRow = 0}}, 2124},
        {"never below the parent", {{.seq = 1000}, {.seq = 500, .parentRow = 0}}, 1064},
        {"between the parent and its first open child",
         {{.seq = 4096}, {.seq = 4160, .parentRow = 0}, {.seq = 4224, .parentRow = 0}}, 4128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db = AppDatabase::forPath(test::freshDir("keys") / "kestrova.db");
        const Uuid parent = store(c.rows).at(0);
        auto body = [this, parent](Tx& tx) { return nextSeqUnderParent(tx, *db, kKeysDay, std::nullopt, parent); };
        EXPECT_EQ(runSpinning(db->transaction(body)), c.expected);
    }
    auto unknown = [this](Tx& tx) { return nextSeqUnderParent(tx, *db, kKeysDay, std::nullopt, Uuid::generate()); };
    EXPECT_THROW(runSpinning(db->transaction(unknown)), StateError);
}
