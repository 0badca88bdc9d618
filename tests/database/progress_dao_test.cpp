// Progress accounts in a real database file: bookings with their log rows, the figures each
// reason moves, the task side skipping accounts that are gone, and the log reads.
#include <gtest/gtest.h>

#include "database/app_database.hpp"
#include "database/progress_dao.hpp"
#include "database/progress_rows.hpp"
#include "database/sql_condition.hpp"
#include "database/task_dao.hpp"
#include "platform/async.hpp"
#include "db_fixture.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

// The members are built in declaration order for each test, so a test starts with its own database
// file and no accounts. The helpers block through runUntilComplete, so a write has finished before
// the next line reads. Accounts enter in two ways: store puts a prepared model straight into the
// table, while add goes through the DAO and so meets the limit and gets a key assigned.
class ProgressDaoTest : public ::testing::Test {
protected:
    // Writes the account as it is, bypassing the limit and key rules under test elsewhere.
    Uuid store(ProgressDebtModel a) {
        // The uuid is taken from the companion that was inserted, so the caller holds the key that
        // is really in the row, whatever the model carried.
        auto body = [this, a](Tx& tx) {
            const TaskProgressSituationsCompanion c = progressInsertCompanion(a);
            db->taskProgressSituations().insert(tx, c);
            return c.uuid.value();
        };
        return runUntilComplete(db->run(std::move(body)));
    }
    // Sets the balance alone and leaves the sums at zero, so a test can tell a booking on the
    // balance from one on the totals.
    Uuid storeTimeAccount(Duration balance = 0s) {
        ProgressDebtModel a = ProgressDebtModel::create("time", ProgressDebtMode::time, true, 1025);
        a.duration = balance;
        return store(a);
    }
    // Calling value() on a missing account throws, so each use also checks that the row exists.
    // Tests that expect a missing account call getProgress themselves.
    ProgressDebtModel get(const Uuid& u) { return runUntilComplete(dao().getProgress(u)).value(); }
    // Entries come newest first: index 0 is the latest booking and the last index the oldest.
    std::vector<TaskPgrLogModel> logs(const Uuid& u) { return runUntilComplete(dao().logsOfAccount(u)); }
    // Returns a single integer, so the query must be a count or select one column of one row.
    std::int64_t count(const std::string& sql) {
        return runUntilComplete(db->run([sql](Tx& tx) { return tx.connection().queryInteger(sql); }));
    }
    // Writes behind the DAO's back. Tests use it to set up states the DAO would not produce on
    // request, such as a given sync status, a foreign text or a vanished row.
    void exec(const std::string& sql, std::vector<SqlValue> params = {}) {
        runUntilComplete(db->run([sql, params](Tx& tx) { tx.execute(sql, params); }));
    }
    // Keeps the order in which listAccounts returns the rows and does not sort, so comparing the
    // result checks the order as well as the keys.
    std::vector<std::int64_t> liveSeqs() {
        std::vector<std::int64_t> out;
        for (const auto& a : runUntilComplete(dao().listAccounts())) out.push_back(a.seq);
        return out;
    }
    Uuid add(const std::string& name) {
        return runUntilComplete(dao().addProgressAccount(name, ProgressDebtMode::time, true));
    }
    ProgressDao& dao() { return db->progressDao(); }

    // Must stay declared before db, whose initializer reads it.
    std::filesystem::path path = test::newDatabasePath("progress");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(path);
};

}  // namespace

// A planned booking that moves the balance, loses the millisecond scale, or writes no log row.
TEST_F(ProgressDaoTest, PlannedThirtyMinutesRaisesOnlyTheTotalsAndLogsOnce) {
    // A balance other than zero shows that the booking left it alone; with zero, a balance that
    // was reset would look the same.
    const Uuid id = storeTimeAccount(1h);
    // Sets the status to something other than pending, so the pending found later can come only
    // from the booking.
    exec("UPDATE task_progress_situations SET sync_status = 'applied'");
    const ProgressBookingFlags f = bookingFlagsFor(ProgressLogReason::planned);
    runUntilComplete(dao().applyDelta({.progressId = id,
                                       .reason = ProgressLogReason::planned,
                                       .changeTotals = f.changeTotals,
                                       .changeBalance = f.changeBalance,
                                       .delta = {.durationDelta = 30min, .timesDelta = 1}}));
    const ProgressDebtModel a = get(id);
    // The totals count milliseconds: 30 min * 60 * 1000 = 1800000. The balance keeps its 1h, and
    // times stays 0 while timesSum becomes 1, as the flags for a planned booking let through the
    // totals alone.
    EXPECT_EQ(a.durationSum, 1800000);
    EXPECT_EQ(a.timesSum, 1);
    EXPECT_EQ(a.duration, 1h);
    EXPECT_EQ(a.times, 0);
    EXPECT_EQ(a.sync.syncStatus, SyncStatus::pending);
    const auto entries = logs(id);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].delta4duration, 30min);
    EXPECT_EQ(entries[0].delta4times, 1);
    EXPECT_EQ(entries[0].reason, ProgressLogReason::planned);
    // A delta the booking did not name is logged as absent, not as zero.
    EXPECT_FALSE(entries[0].delta4int.has_value());
    // Reads the raw column, as a wrong scale applied both in writing and in reading would cancel
    // out in the model.
    EXPECT_EQ(count("SELECT delta4duration FROM task_progress_logs"), 1800000);
}

// Integer and real deltas mixed up, an absent balance made present by a booking without that
// delta, or a flag that lets a delta through to the figure it should keep away from.
TEST_F(ProgressDaoTest, FlagsAndAbsentAmountsDecideWhatEachBookingMoves) {
    ProgressDebtModel custom = ProgressDebtModel::create("custom", ProgressDebtMode::customInt, true, 1025);
    const Uuid id = store(custom);

    // No flags are given, and the defaults move both figures: intValue and intSum each become 5.
    runUntilComplete(dao().applyDelta({.progressId = id, .reason = ProgressLogReason::manualAdjust,
                                       .delta = {.intDelta = 5}}));
    ProgressDebtModel a = get(id);
    EXPECT_EQ(a.intValue, 5);
    EXPECT_EQ(a.intSum, 5);
    // The balance can be absent while the sum cannot, so an untouched real figure reads as no
    // floatValue but a floatSum of 0.0.
    EXPECT_FALSE(a.floatValue.has_value());
    EXPECT_EQ(a.floatSum, 0.0);

    runUntilComplete(dao().applyDelta({.progressId = id, .reason = ProgressLogReason::manualAdjust,
                                       .delta = {.floatDelta = 0.25, .timesDelta = 2}}));
    a = get(id);
    EXPECT_EQ(a.intValue, 5);
    // 0.25 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(a.floatValue, 0.25);
    EXPECT_EQ(a.floatSum, 0.25);
    EXPECT_EQ(a.times, 2);

    // With the totals switched off only the balance moves: 5 - 8 = -3, without stopping at zero,
    // while intSum stays 5.
    runUntilComplete(dao().applyDelta({.progressId = id, .reason = ProgressLogReason::transfer,
                                       .changeTotals = false, .changeBalance = true,
                                       .delta = {.intDelta = -8}}));
    a = get(id);
    EXPECT_EQ(a.intValue, -3);
    EXPECT_EQ(a.intSum, 5);

    const auto entries = logs(id);
    ASSERT_EQ(entries.size(), 3u);
    // Newest first, so index 2 is the integer booking, index 1 the real one and index 0 the
    // transfer.
    EXPECT_EQ(entries[2].delta4int, 5);
    EXPECT_FALSE(entries[2].delta4float.has_value());
    EXPECT_EQ(entries[1].delta4float, 0.25);
    EXPECT_FALSE(entries[1].delta4int.has_value());
}

// A booking whose deltas are all zero skipped, or a booking against a missing account that
// writes its log row anyway (or passes silently).
TEST_F(ProgressDaoTest, ZeroBookingsLogAndUnknownAccountsFailWithoutWriting) {
    const Uuid id = storeTimeAccount();
    // Names no delta at all, yet one log row is expected: the entry records that a booking took
    // place, not that a figure changed.
    runUntilComplete(dao().applyDelta({.progressId = id, .reason = ProgressLogReason::manualAdjust}));
    EXPECT_EQ(logs(id).size(), 1u);

    const Uuid unknown = Uuid::generate();
    EXPECT_THROW(runUntilComplete(dao().applyDelta(
                     {.progressId = unknown, .reason = ProgressLogReason::manualAdjust, .delta = {.timesDelta = 1}})),
                 StateError);
    // The one row is that of the zero booking above. A second would mean that the log was written
    // before the account was looked up and was not rolled back.
    EXPECT_EQ(count("SELECT count(*) FROM task_progress_logs"), 1);
}

// A figure wrapping around at the 64-bit limit instead of the booking being refused whole.
TEST_F(ProgressDaoTest, FiguresThatWouldOverflowRefuseTheBooking) {
    ProgressDebtModel a = ProgressDebtModel::create("count", ProgressDebtMode::count, true, 1025);
    // Only the sum is at the limit; the balance times is still 0 and could take the delta without
    // overflow.
    a.timesSum = INT64_MAX;
    const Uuid id = store(a);
    EXPECT_THROW(runUntilComplete(dao().applyDelta(
                     {.progressId = id, .reason = ProgressLogReason::manualAdjust, .delta = {.timesDelta = 1}})),
                 ArgumentError);
    // times would have fitted at 1, so finding 0 shows that no figure is written when one of them
    // overflows.
    EXPECT_EQ(get(id).times, 0);
    EXPECT_EQ(logs(id).size(), 0u);
}

// A task whose account was deleted elsewhere failing its own operation, or the skip hiding a
// booking against an account that does exist.
TEST_F(ProgressDaoTest, TaskSideBookingsSkipAccountsThatAreGone) {
    const Uuid id = storeTimeAccount();
    // The three tasks cover the three outcomes: a link to a stored account, a link to a uuid
    // without a row, and no link.
    TaskModel linked = TaskModel::create(std::nullopt, {.content = "read", .progressId = id});
    linked.style = StyleModel{};
    // This is the amount that gets booked. The sign argument -1 turns it into -20min on the
    // balance, -1200000 ms on the sum and -1 on times.
    linked.style->timeTaken = 20min;
    TaskModel dangling = TaskModel::create(std::nullopt, {.content = "gone", .progressId = Uuid::generate()});
    TaskModel unlinked = TaskModel::create(std::nullopt, {.content = "free"});

    // All three bookings share one transaction, so an exception for the dangling link would also
    // undo the linked one. The result tells the caller whether anything was booked: a value for
    // the linked task, none for the other two.
    auto body = [&](Tx& tx) {
        EXPECT_TRUE(dao().applyTaskTimeToProgress(tx, linked, -1, ProgressLogReason::taskDeleted).has_value());
        EXPECT_FALSE(dao().applyTaskTimeToProgress(tx, dangling, -1, ProgressLogReason::taskDeleted).has_value());
        EXPECT_FALSE(dao().applyTaskTimeToProgress(tx, unlinked, 1, ProgressLogReason::proposed).has_value());
    };
    runUntilComplete(db->transaction(body));
    const ProgressDebtModel a = get(id);
    EXPECT_EQ(a.duration, -20min);
    EXPECT_EQ(a.durationSum, -1200000);
    EXPECT_EQ(a.times, -1);
    EXPECT_EQ(count("SELECT count(*) FROM task_progress_logs"), 1);
}

// The limit counting trashed accounts, or a refused insert or restore that writes anyway.
TEST_F(ProgressDaoTest, TenLiveAccountsAreTheLimitForInsertsAndRestores) {
    std::vector<Uuid> ids;
    for (int i = 0; i < 10; ++i) ids.push_back(add("a" + std::to_string(i)));
    // A try block instead of EXPECT_THROW, because the text of the exception is checked too.
    try {
        add("eleventh");
        ADD_FAILURE() << "the 11th live account was accepted";
    } catch (const ProgressLimitExceededException& e) {
        EXPECT_STREQ(e.what(), "ProgressLimitExceededException: exceeded limit");
    }
    // Counts trashed rows as well, so an eleventh account written in any state would show up here.
    EXPECT_EQ(count("SELECT count(*) FROM task_progress_situations"), 10);

    // Trashing one account leaves nine live ones, and the next add takes the free place. Ten are
    // live again, so restoring ids[0] has to be refused.
    runUntilComplete(dao().softDeleteAccount(ids[0]));
    const Uuid tenth = add("tenth again");
    EXPECT_THROW(runUntilComplete(dao().restoreAccount(ids[0])), ProgressLimitExceededException);
    EXPECT_TRUE(get(ids[0]).deleted);
    // Restoring an account that is live already is no second account.
    runUntilComplete(dao().restoreAccount(ids[1]));
    // Frees a place once more, and the same restore that was refused above now goes through.
    runUntilComplete(dao().softDeleteAccount(tenth));
    runUntilComplete(dao().restoreAccount(ids[0]));
    EXPECT_FALSE(get(ids[0]).deleted);
    EXPECT_EQ(get(ids[0]).sync.syncStatus, SyncStatus::pending);
}

// A limit check outside the insert's transaction, letting two overlapping adds both pass it.
TEST_F(ProgressDaoTest, OverlappingAddsCannotBothTakeTheLastPlace) {
    // Nine accounts leave exactly one place for the two adds below.
    for (int i = 0; i < 9; ++i) add("a" + std::to_string(i));
    int accepted = 0, refused = 0;
    // The lambda is a coroutine: its captures live in the closure object and not in the coroutine
    // frame, so attempt has to outlive both jobs. The task is taken by value so that the frame
    // owns it. Only the limit exception counts as refused; another one would leave the sum below
    // 2.
    const auto attempt = [&](Task<Uuid> t) -> Task<void> {
        try {
            co_await std::move(t);
            ++accepted;
        } catch (const ProgressLimitExceededException&) {
            ++refused;
        }
    };
    // Both adds are started before either is waited for, so they can overlap. Which of them wins
    // is left open; the test asks for one of each outcome.
    Job first = start(attempt(dao().addProgressAccount("x", ProgressDebtMode::count, true)));
    Job second = start(attempt(dao().addProgressAccount("y", ProgressDebtMode::count, true)));
    ASSERT_TRUE(test::spinUntil([&] { return accepted + refused == 2; }));
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(count("SELECT count(*) FROM task_progress_situations WHERE deleted = 0"), 10);
}

// Keys following a trashed account, repeating at the ceiling, or a renumbering that reorders.
TEST_F(ProgressDaoTest, NewAccountsTakeKeysAfterTheLastLiveOne) {
    const Uuid first = add("first");
    add("second");
    // The first key is 1025 and the next lies 1024 higher, which leaves room between neighbours
    // for later moves.
    EXPECT_EQ(liveSeqs(), (std::vector<std::int64_t>{1025, 2049}));

    // A key far above the live ones: if trashed rows counted, the next account would land after
    // 900000 instead of at 2049 + 1024 = 3073.
    ProgressDebtModel trashed = ProgressDebtModel::create("trashed", ProgressDebtMode::time, true, 900000);
    trashed.deleted = true;
    store(trashed);
    add("third");
    EXPECT_EQ(liveSeqs().back(), 3073);

    const std::vector<SqlValue> p{uuidValue(first)};
    // Places the account exactly one step below the ceiling: 4294966271 + 1024 = 4294967295. It
    // also moves "first" behind "third", which is why it comes third in the names below.
    exec("UPDATE task_progress_situations SET seq = 4294966271 WHERE uuid = ?", p);
    add("at the ceiling");
    EXPECT_EQ(liveSeqs().back(), 4294967295);
    // No key is left above 4294967295, so the live accounts have to be renumbered before this one
    // can be appended.
    add("after the ceiling");
    const auto accounts = runUntilComplete(dao().listAccounts());
    ASSERT_EQ(accounts.size(), 5u);
    std::vector<std::string> names;
    for (const auto& a : accounts) names.push_back(a.name);
    EXPECT_EQ(names, (std::vector<std::string>{"second", "third", "first", "at the ceiling", "after the ceiling"}));
    // Strictly rising keys rule out duplicates. The exact numbers are left open, as only order and
    // distinctness matter after renumbering.
    for (std::size_t i = 1; i < accounts.size(); ++i) EXPECT_LT(accounts[i - 1].seq, accounts[i].seq);
    // The last key has to come down from the ceiling, or the next add would find no room again.
    EXPECT_LT(accounts.back().seq, 4294967295);
}

// A move that lands on a neighbour's key, or renumbering that loses the moved account's place.
TEST_F(ProgressDaoTest, MovesPlaceAccountsBetweenNeighboursAndRenumberWhenNeeded) {
    const Uuid a = add("a");
    const Uuid b = add("b");
    const Uuid c = add("c");
    // The index is the place in the resulting list, so 0 puts c in front of a and b.
    runUntilComplete(dao().moveAccount(c, 0, false));
    std::vector<std::string> names;
    for (const auto& x : runUntilComplete(dao().listAccounts())) names.push_back(x.name);
    EXPECT_EQ(names, (std::vector<std::string>{"c", "a", "b"}));

    // Neighbours at 10 and 11 leave no whole number between them. With c at 5 the order is c, a,
    // b, and moving c to index 1 has to make room first.
    exec("UPDATE task_progress_situations SET seq = 10 WHERE uuid = ?", {uuidValue(a)});
    exec("UPDATE task_progress_situations SET seq = 11 WHERE uuid = ?", {uuidValue(b)});
    exec("UPDATE task_progress_situations SET seq = 5 WHERE uuid = ?", {uuidValue(c)});
    runUntilComplete(dao().moveAccount(c, 1, false));
    names.clear();
    for (const auto& x : runUntilComplete(dao().listAccounts())) names.push_back(x.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c", "b"}));
    const auto keys = liveSeqs();
    // Checked besides the names because two equal keys could still happen to list in the wanted
    // order.
    EXPECT_LT(keys[0], keys[1]);
    EXPECT_LT(keys[1], keys[2]);
}

// The info write touching amounts, sums or the unit, or leaving the row unmarked for sync.
TEST_F(ProgressDaoTest, AccountInfoWritesOnlyTheDescriptiveColumns) {
    const Uuid id = storeTimeAccount(2h);
    runUntilComplete(dao().applyDelta({.progressId = id, .reason = ProgressLogReason::manualAdjust,
                                       .delta = {.durationDelta = 5min}}));
    // A conflict has to survive the edit, so the row is put into one here; the unit is set to a
    // value that differs from the one in the model below.
    exec("UPDATE task_progress_situations SET sync_status = 'conflict', unit = 'h'");
    // A fresh model with the stored uuid, whose amounts are not those of the row. Writing the
    // whole model would replace the balance of 2h 5min and the sum of 300000 ms.
    ProgressDebtModel stale = ProgressDebtModel::create("renamed", ProgressDebtMode::customInt, true, 77);
    stale.uuid = id;
    stale.desc = "d";
    stale.unit = "pages";
    stale.direction = ProgressDebtDirection::forward;
    runUntilComplete(dao().updateAccountInfo(stale));
    const ProgressDebtModel a = get(id);
    EXPECT_EQ(a.name, "renamed");
    EXPECT_EQ(a.desc, "d");
    EXPECT_EQ(a.mode, ProgressDebtMode::customInt);
    EXPECT_EQ(a.direction, ProgressDebtDirection::forward);
    EXPECT_EQ(a.seq, 77);
    // The model said "pages", but the info write leaves the unit alone, as the amounts already
    // booked are counted in it.
    EXPECT_EQ(a.unit, "h");
    EXPECT_EQ(a.duration, 2h + 5min);
    EXPECT_EQ(a.durationSum, 300000);
    EXPECT_EQ(a.sync.syncStatus, SyncStatus::conflict);
    // Checks the stored text of the mode, which differs from the name of the enum value.
    EXPECT_EQ(count("SELECT count(*) FROM task_progress_situations WHERE mode = 'custom_int'"), 1);
}

// Rows with foreign mode or direction texts failing the list, or trashed accounts shown without
// the switch.
TEST_F(ProgressDaoTest, AccountListsReadForeignTextsAndFollowTheTrashSwitch) {
    const Uuid live = storeTimeAccount();
    // Key 5 sorts before the 1025 of the live account, so the trashed one leads the list when it
    // is included.
    ProgressDebtModel trashed = ProgressDebtModel::create("trashed", ProgressDebtMode::count, true, 5);
    trashed.deleted = true;
    store(trashed);
    // Neither text names a known value. The account has to read as time and reverse instead of
    // throwing, since one throwing row would take the whole list with it.
    exec("UPDATE task_progress_situations SET mode = 'weekly', direction = 'up' WHERE uuid = ?", {uuidValue(live)});

    std::vector<std::vector<std::string>> seen;
    // Held in a variable for as long as the subscription is in use, because the subscription does
    // not keep the stream alive.
    Stream<std::vector<ProgressDebtModel>> all = dao().watchAccounts(true);
    Subscription sub = all.listen([&](const std::vector<ProgressDebtModel>& list) {
        std::vector<std::string> names;
        for (const auto& a : list) names.push_back(a.name);
        seen.push_back(names);
    });
    ASSERT_TRUE(test::spinUntil([&] { return !seen.empty(); }));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (std::vector<std::string>{"trashed", "time"}));
    runUntilComplete(dao().softDeleteAccount(live));
    ASSERT_TRUE(test::spinUntil([&] { return seen.size() >= 2; }));
    // The names are the same before and after the deletion, so the number of emissions is what
    // shows that the write reached the stream, and that it did so once.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.back(), (std::vector<std::string>{"trashed", "time"}));

    const ProgressDebtModel read = get(live);
    EXPECT_EQ(read.mode, ProgressDebtMode::time);
    EXPECT_EQ(read.direction, ProgressDebtDirection::reverse);
    // Both accounts are trashed by now, so the list without the switch is empty.
    EXPECT_TRUE(runUntilComplete(dao().listAccounts()).empty());
}

// Deleting for ever that leaves log rows or links behind, or a task still linked to a vanished
// account that cannot be deleted.
TEST_F(ProgressDaoTest, DeletingForeverClearsLogsAndLinksAndTasksStayDeletable) {
    const Uuid id = storeTimeAccount();
    // A second account with its own log row shows that the deletion is limited to one account.
    const Uuid keep = storeTimeAccount();
    runUntilComplete(dao().applyDelta({.progressId = id, .reason = ProgressLogReason::manualAdjust}));
    runUntilComplete(dao().applyDelta({.progressId = keep, .reason = ProgressLogReason::manualAdjust}));
    const Uuid task = runUntilComplete(db->taskDao().insertTask(
        TaskModel::create(std::nullopt, {.content = "linked", .progressId = id})));
    const Uuid plan = Uuid::generate();
    exec("INSERT INTO plan_infos (uuid, created_at, updated_at, timezone, seq, json, tags_joined, off, deleted, comment, "
         "progress_id) VALUES (?, 0, 0, '', 0, '{}', '', 0, 0, '', ?)",
         {uuidValue(plan), uuidValue(id)});
    // Makes the pending status checked below proof that clearing the link marks the task for sync.
    exec("UPDATE independent_tasks SET sync_status = 'applied'");

    runUntilComplete(dao().deleteAccountForever(id));
    EXPECT_FALSE(runUntilComplete(dao().getProgress(id)).has_value());
    // Of the two log rows only that of the kept account remains.
    EXPECT_EQ(count("SELECT count(*) FROM task_progress_logs"), 1);
    const TaskModel t = runUntilComplete(db->taskDao().getTask(task)).value();
    EXPECT_FALSE(t.link.progressId.has_value());
    EXPECT_EQ(t.sync.syncStatus, SyncStatus::pending);
    // The plan row itself stays; just its link column is emptied.
    EXPECT_EQ(count("SELECT count(*) FROM plan_infos WHERE progress_id IS NULL"), 1);

    // Another device removed the account row while a task here still links it.
    const Uuid other = runUntilComplete(db->taskDao().insertTask(
        TaskModel::create(std::nullopt, {.content = "linked elsewhere", .progressId = keep})));
    // Removes the row without the DAO, which would have cleared the link. The task is left
    // pointing at an account that does not exist.
    exec("DELETE FROM task_progress_situations WHERE uuid = ?", {uuidValue(keep)});
    const TaskModel linked = runUntilComplete(db->taskDao().getTask(other)).value();
    // The task is deleted and its time taken back in one transaction, so a booking that threw over
    // the missing account would undo the deletion too.
    auto deletion = [this, linked](Tx& tx) {
        db->taskDao().softDeleteTasks(tx, std::vector<Uuid>{*linked.uuid});
        dao().applyTaskTimeToProgress(tx, linked, -1, ProgressLogReason::taskDeleted);
    };
    runUntilComplete(db->transaction(deletion));
    EXPECT_TRUE(runUntilComplete(db->taskDao().getTask(other))->deleted);
}

// A transfer computed from balances read earlier (overwriting a booking made meanwhile), one
// side booked without the other, or the totals moved.
TEST_F(ProgressDaoTest, TransfersBookBothSidesAsDeltasInOneTransaction) {
    ProgressDebtModel s = ProgressDebtModel::create("source", ProgressDebtMode::time, true, 1);
    s.direction = ProgressDebtDirection::forward;
    s.duration = 2h;
    // A copy, so mode and direction match and the two accounts differ only in name and balance.
    ProgressDebtModel t = s;
    t.name = "target";
    t.duration = 1h;
    const Uuid source = store(s);
    const Uuid target = store(t);

    // The transfer flow read both accounts; then a booking reaches the source.
    const ProgressDebtModel readSource = get(source);
    runUntilComplete(dao().applyDelta({.progressId = source, .reason = ProgressLogReason::proposed,
                                       .delta = {.durationDelta = 10min, .timesDelta = 1}}));
    // Only the uuid of the model read earlier is handed over, not its balance, so the booking made
    // in between is kept.
    runUntilComplete(dao().applyBalanceTransfer(*readSource.uuid, target, {.durationDelta = 30min}));

    // 2h + 10min booked + 30min transferred. Writing back the earlier reading plus the transfer
    // would give 2h 30min.
    EXPECT_EQ(get(source).duration, 2h + 40min);
    EXPECT_EQ(get(target).duration, 30min);
    // 600000 ms is the 10min booking alone; the transfer adds nothing to the totals on either
    // side.
    EXPECT_EQ(get(source).durationSum, 600000);
    EXPECT_EQ(get(target).durationSum, 0);
    const auto sourceLog = logs(source);
    ASSERT_EQ(sourceLog.size(), 2u);
    EXPECT_EQ(sourceLog[0].reason, ProgressLogReason::transfer);
    EXPECT_EQ(sourceLog[0].delta4duration, 30min);
    const auto targetLog = logs(target);
    ASSERT_EQ(targetLog.size(), 1u);
    EXPECT_EQ(targetLog[0].delta4duration, -30min);
    EXPECT_EQ(targetLog[0].reason, ProgressLogReason::transfer);
}

// A reverse account given the forward sign, or an absent custom balance left absent.
TEST_F(ProgressDaoTest, TransferSignsFollowEachAccountsDirection) {
    ProgressDebtModel s = ProgressDebtModel::create("source", ProgressDebtMode::customInt, true, 1);
    s.intValue = 10;
    ProgressDebtModel t = s;
    t.intValue.reset();
    t.direction = ProgressDebtDirection::forward;
    const Uuid source = store(s);
    const Uuid target = store(t);
    // The source, with the direction it was created with, falls from 10 to 3. The forward target
    // has no balance yet, so it starts from zero and ends at -7.
    runUntilComplete(dao().applyBalanceTransfer(source, target, {.intDelta = 7}));
    EXPECT_EQ(get(source).intValue, 3);
    EXPECT_EQ(get(target).intValue, -7);
    EXPECT_EQ(logs(target)[0].delta4int, -7);
    EXPECT_FALSE(logs(target)[0].delta4float.has_value());
}

// A transfer with a missing account, mismatched modes or no amount writing one side.
TEST_F(ProgressDaoTest, RefusedTransfersWriteNothing) {
    const Uuid time = storeTimeAccount(1h);
    const Uuid otherTime = storeTimeAccount(1h);
    const Uuid count = store(ProgressDebtModel::create("count", ProgressDebtMode::count, true, 1));
    // In order: a missing target, a missing source, different modes, the same account on both
    // sides, and no amount. The last pair is otherwise valid, so the empty amount alone must cause
    // the refusal.
    const struct {
        Uuid source, target;
        ProgressDelta amount;
    } cases[] = {{time, Uuid::generate(), {.durationDelta = 1min}},
                 {Uuid::generate(), time, {.durationDelta = 1min}},
                 {time, count, {.durationDelta = 1min}},
                 {time, time, {.durationDelta = 1min}},
                 {time, otherTime, {}}};
    for (const auto& c : cases)
        EXPECT_THROW(runUntilComplete(dao().applyBalanceTransfer(c.source, c.target, c.amount)), StateError);
    // The local uuid named count hides the helper of the fixture, hence this->.
    EXPECT_EQ(this->count("SELECT count(*) FROM task_progress_logs"), 0);
    EXPECT_EQ(get(time).duration, 1h);
}

// Recent entries without the three before the cutoff, entries of other accounts, or pruning
// that reaches entries at the cutoff.
TEST_F(ProgressDaoTest, RecentLogsAndPruning) {
    const Uuid id = storeTimeAccount();
    const Uuid other = storeTimeAccount();
    // Each entry carries its own number from 0 to 5 in delta4times, which later gives it its time
    // stamp and identifies it in the results.
    for (int i = 0; i < 6; ++i)
        runUntilComplete(dao().applyDelta({.progressId = id, .reason = ProgressLogReason::manualAdjust,
                                           .delta = {.timesDelta = i}}));
    runUntilComplete(dao().applyDelta({.progressId = other, .reason = ProgressLogReason::manualAdjust}));
    // Time stamps run from 1000 to 1005 for this account only, so the cutoffs below do not depend
    // on the clock.
    exec("UPDATE task_progress_logs SET created_at = 1000 + delta4times WHERE progress_id = ?", {uuidValue(id)});

    std::vector<std::int64_t> times;
    // The entry at the cutoff 1005 is included, followed by the three before it: 5, then 4, 3, 2.
    for (const auto& e : runUntilComplete(dao().recentLogs(id, 1005))) times.push_back(e.delta4times);
    EXPECT_EQ(times, (std::vector<std::int64_t>{5, 4, 3, 2}));
    times.clear();
    // Nothing lies at or after 2000, so just the three entries before the cutoff come back.
    for (const auto& e : runUntilComplete(dao().recentLogsForMode(id, ProgressDebtMode::count, 2000)))
        times.push_back(e.delta4times);
    EXPECT_EQ(times, (std::vector<std::int64_t>{5, 4, 3}));

    // Removes the entries at 1000 and 1001. The one at exactly 1002 stays, which leaves four.
    EXPECT_EQ(runUntilComplete(dao().pruneLogsBefore(1002)), 2);
    EXPECT_EQ(logs(id).size(), 4u);
    EXPECT_EQ(logs(other).size(), 1u);
}

// The entries one task booked, of any account, newest first; another task's and unlinked ones
// stay out; the live form emits again when the task books once more.
TEST_F(ProgressDaoTest, LogsOfATaskAreTheEntriesItBooked) {
    const Uuid account = storeTimeAccount();
    const Uuid other = storeTimeAccount();
    const Uuid task = Uuid::generate(), otherTask = Uuid::generate();
    // Inserts the log row directly instead of booking it, so that the time stamp can be chosen;
    // the figures of the accounts do not move.
    const auto book = [&](const Uuid& acc, std::optional<Uuid> by, std::int64_t createdAt) {
        auto body = [acc, by, createdAt, this](Tx& tx) {
            auto log = TaskProgressLogsCompanion::insert(
                {.uuid = Uuid::generate(), .progressId = acc, .delta4duration = 60000, .reason = "taskDurationChanged"});
            log.relatedTaskId = by;
            log.createdAt = createdAt;
            db->taskProgressLogs().insert(tx, log);
            return log.uuid.value();
        };
        return runUntilComplete(db->transaction(std::move(body)));
    };
    const Uuid older = book(account, task, 1000);
    // Booked on the other account, so the query has to follow the task and not the account.
    const Uuid newer = book(other, task, 2000);
    // This row and the next are newer than the two wanted ones, so if either slipped in it would
    // lead the list.
    book(account, otherTask, 3000);
    book(account, std::nullopt, 4000);
    const auto ids = [](const std::vector<TaskPgrLogModel>& logs) {
        std::vector<Uuid> out;
        for (const auto& l : logs) out.push_back(l.uuid);
        return out;
    };
    EXPECT_EQ(ids(runUntilComplete(dao().logsOfTask(task))), (std::vector<Uuid>{newer, older}));
    EXPECT_TRUE(runUntilComplete(dao().logsOfTask(Uuid::generate())).empty());

    std::vector<std::size_t> sizes;
    Stream<std::vector<TaskPgrLogModel>> live = dao().watchLogsOfTask(task);  // a subscription holds it only weakly
    auto sub = live.listen([&](const std::vector<TaskPgrLogModel>& l) { sizes.push_back(l.size()); });
    ASSERT_TRUE(test::spinUntil([&] { return !sizes.empty(); }));
    EXPECT_EQ(sizes.back(), 2u);
    book(account, task, 5000);
    // Waits for the latest size and not for a number of emissions, so an extra emission in between
    // does no harm.
    ASSERT_TRUE(test::spinUntil([&] { return sizes.back() == 3u; }));
}
