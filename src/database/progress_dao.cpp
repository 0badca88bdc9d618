/*
 * Keeps progress accounts and their log in two tables and does the arithmetic and ordering between
 * them. The logic sits in the methods that take a Tx, so they can be combined inside a caller's
 * transaction; the Task forms copy their arguments, start a run or a transaction and hand over.
 * Task code enters through recordTaskProgress, which picks the flags and passes on to applyDelta,
 * and a balance transfer is two applyDelta calls. Account order rests on the seq column: adding
 * and moving look for a free key, and when there is none they renumber the accounts, read the keys
 * again and try once more.
 */
#include "database/progress_dao.hpp"

#include <span>
#include <string>
#include <utility>

#include "database/app_database.hpp"
#include "database/order_keys.hpp"
#include "database/progress_rows.hpp"
#include "database/sql_condition.hpp"
#include "database/skipping_rows.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace {

// Turns a braced list into a vector that the parameter spans can view. As a temporary it lasts
// until the end of the calling statement, so the callee must not keep the span.
std::vector<SqlValue> progressParams(std::initializer_list<SqlValue> values) { return values; }

// Adds two figures and throws instead of wrapping: INT64_MAX plus 1 is an ArgumentError that names
// the figure through `what`.
std::int64_t addProgressChecked(std::int64_t a, std::int64_t b, std::string_view what) {
    std::int64_t out = 0;
    // The builtin reports the overflow through its result, without the undefined behaviour of a
    // plain signed addition.
    if (__builtin_add_overflow(a, b, &out))
        throw ArgumentError("The " + std::string(what) + " of the progress account would leave its range");
    return out;
}

// `where` becomes part of the SQL text, so values belong in `params`.
std::vector<ProgressDebtModel> progressAccountRows(Tx& tx, const TaskProgressSituationsTable& table, std::string_view where,
                                           std::span<const SqlValue> params = {}) {
    // Equal seqs are settled by rowid. respaceAccountSeqs sorts the same way, so renumbering keeps
    // the order that the lists show.
    return selectConvertedRows(tx, table, where, params, "seq ASC, rowid ASC",
                          [](const TaskProgressSituation& r) { return progressDebtFromRow(r); });
}

std::vector<TaskPgrLogModel> progressLogRows(Tx& tx, const TaskProgressLogsTable& table, std::string_view where,
                                     std::span<const SqlValue> params, std::string_view orderBy) {
    return selectConvertedRows(tx, table, where, params, orderBy,
                          [](const TaskProgressLog& r) { return progressLogFromRow(r); });
}

// Looks only for the row and ignores the deleted flag, so a trashed account still counts as
// existing and goes on taking bookings.
bool progressAccountExists(Tx& tx, const Uuid& uuid) {
    bool found = false;
    tx.query("SELECT 1 FROM task_progress_situations WHERE uuid = ? LIMIT 1", progressParams({uuidValue(uuid)}),
             [&](const ResultRow&) { found = true; });
    return found;
}

}  // namespace

// ---- accounts: reads -------------------------------------------------------------------------

std::optional<ProgressDebtModel> ProgressDao::getProgress(Tx& tx, const Uuid& uuid) const {
    // There is no filter on deleted: restoreAccount needs to find trashed accounts through this
    // read.
    const auto row = taskProgressSituations().selectOne(tx, "uuid = ?", progressParams({uuidValue(uuid)}));
    if (!row) return std::nullopt;
    return progressDebtFromRow(*row);
}

// A Task may go on after the caller has returned, so the uuid is taken and captured by value. The
// DAO itself is captured as a pointer and must outlive the task.
Task<std::optional<ProgressDebtModel>> ProgressDao::getProgress(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { return getProgress(tx, uuid); };
    co_return co_await attachedDatabase().run(std::move(body));
}

std::vector<ProgressDebtModel> ProgressDao::listAccounts(Tx& tx) const {
    return progressAccountRows(tx, taskProgressSituations(), "deleted = 0");
}

Task<std::vector<ProgressDebtModel>> ProgressDao::listAccounts() {
    auto body = [this](Tx& tx) { return listAccounts(tx); };
    co_return co_await attachedDatabase().run(std::move(body));
}

Stream<std::vector<ProgressDebtModel>> ProgressDao::watchAccounts(bool includeDeleted) {
    // The query runs again after this call has ended, so it holds a pointer to the table object,
    // which must live as long as the stream.
    const TaskProgressSituationsTable* table = &taskProgressSituations();
    return attachedDatabase().watch<std::vector<ProgressDebtModel>>(
        {"task_progress_situations"}, [table, includeDeleted](Tx& tx) {
            return progressAccountRows(tx, *table, includeDeleted ? "" : "deleted = 0");
        });
}

std::vector<ProgressDebtModel> ProgressDao::conflictedAccounts(Tx& tx) const {
    return progressAccountRows(tx, taskProgressSituations(), "sync_status = 'conflict' AND deleted = 0");
}

Task<std::vector<ProgressDebtModel>> ProgressDao::conflictedAccounts() {
    auto body = [this](Tx& tx) { return conflictedAccounts(tx); };
    co_return co_await attachedDatabase().run(std::move(body));
}

// ---- accounts: writes ------------------------------------------------------------------------

namespace {

// Counts the accounts that use up the limit. `except` leaves one account out, so that an account
// being restored cannot count against itself.
std::int64_t liveProgressAccounts(Tx& tx, const std::optional<Uuid>& except) {
    std::int64_t n = 0;
    const auto onRow = [&](const ResultRow& r) { n = r.cellAt(0).integer; };
    if (except)
        tx.query("SELECT count(*) FROM task_progress_situations WHERE deleted = 0 AND uuid <> ?",
                 progressParams({uuidValue(*except)}), onRow);
    else
        tx.query("SELECT count(*) FROM task_progress_situations WHERE deleted = 0", {}, onRow);
    return n;
}

// The key after the last live account, or none when that key would not grow.
std::optional<std::int64_t> keyAfterLastLiveAccount(Tx& tx) {
    // An empty store is treated as if its last key were 1, which gives the first account 1 + 1024
    // = 1025.
    std::int64_t last = 1;
    tx.query("SELECT max(seq) FROM task_progress_situations WHERE deleted = 0", {}, [&](const ResultRow& r) {
        // max() over no rows still returns one row, holding NULL. The type check keeps the
        // starting value in that case.
        if (r.cellAt(0).type == SqlType::integer) last = r.cellAt(0).integer;
    });
    const OrderKey k = orderKeyBetween(last, std::nullopt);
    if (k.renumber) return std::nullopt;
    return k.key;
}

// Starts an update with the two columns that a local change has to set; the caller adds the
// columns it changes. Without the pending mark the change would not show as unsynced.
TaskProgressSituationsCompanion progressStamp() {
    TaskProgressSituationsCompanion c;
    c.updatedAt = nowEpochMs();
    c.syncStatus = SyncStatus::pending;
    return c;
}

}  // namespace

Uuid ProgressDao::insertAccount(Tx& tx, const ProgressDebtModel& account) const {
    // Count and insert share one savepoint, so no other write on this transaction comes between
    // them.
    return attachedDatabase().batch(tx, [&](Tx& t) {
        // The count is taken before the insert, so reaching the limit already refuses: with a
        // limit of 10, nine live accounts let one more in and ten do not.
        if (liveProgressAccounts(t, std::nullopt) >= kMaxLiveProgressAccounts) throw ProgressLimitExceededException();
        const TaskProgressSituationsCompanion c = progressInsertCompanion(account);
        taskProgressSituations().insert(t, c);
        // The uuid comes from the companion because the row gets a new one; account.uuid is not
        // the key of the stored row.
        return c.uuid.value();
    });
}

Task<Uuid> ProgressDao::insertAccount(ProgressDebtModel account) {
    auto body = [this, account](Tx& tx) { return insertAccount(tx, account); };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

Uuid ProgressDao::addProgressAccount(Tx& tx, const std::string& name, ProgressDebtMode mode, bool enableSync) const {
    return attachedDatabase().batch(tx, [&](Tx& t) {
        // Refused before anything, renumbering included, is written.
        if (liveProgressAccounts(t, std::nullopt) >= kMaxLiveProgressAccounts) throw ProgressLimitExceededException();
        std::optional<std::int64_t> key = keyAfterLastLiveAccount(t);
        if (!key) {
            // Renumbering covers trashed accounts too and changes the last live key, so the key
            // has to be worked out again afterwards. A second failure means that even fresh
            // spacing leaves no room, and the call gives up instead of looping.
            respaceAccountSeqs(t);
            key = keyAfterLastLiveAccount(t);
            if (!key) throw StateError("No order key is left for a new progress account");
        }
        // insertAccount checks the limit again. Nothing has been added since the first check in
        // this savepoint, so the second one sees the same count.
        return insertAccount(t, ProgressDebtModel::create(name, mode, enableSync, *key));
    });
}

Task<Uuid> ProgressDao::addProgressAccount(std::string name, ProgressDebtMode mode, bool enableSync) {
    auto body = [this, name = std::move(name), mode, enableSync](Tx& tx) {
        return addProgressAccount(tx, name, mode, enableSync);
    };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

void ProgressDao::restoreAccount(Tx& tx, const Uuid& uuid) const {
    attachedDatabase().batch(tx, [&](Tx& t) {
        const auto account = getProgress(t, uuid);
        // An unknown or live account returns before the limit check and the stamp. Restoring a
        // live account therefore cannot fail on a full store, and it does not mark the row pending
        // for nothing.
        if (!account || !account->deleted) return;
        if (liveProgressAccounts(t, uuid) >= kMaxLiveProgressAccounts) throw ProgressLimitExceededException();
        TaskProgressSituationsCompanion c = progressStamp();
        // The seq is left as it was, so the account comes back at the place its old key gives it.
        c.deleted = false;
        taskProgressSituations().update(t, c, "uuid = ?", progressParams({uuidValue(uuid)}));
    });
}

Task<void> ProgressDao::restoreAccount(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { restoreAccount(tx, uuid); };
    co_await attachedDatabase().transaction(std::move(body));
}

// Sets the flag and nothing else: log rows and the links of tasks and plans stay, so
// restoreAccount brings the account back complete. An unknown uuid matches no row and is no error.
void ProgressDao::softDeleteAccount(Tx& tx, const Uuid& uuid) const {
    TaskProgressSituationsCompanion c = progressStamp();
    c.deleted = true;
    taskProgressSituations().update(tx, c, "uuid = ?", progressParams({uuidValue(uuid)}));
}

Task<void> ProgressDao::softDeleteAccount(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { softDeleteAccount(tx, uuid); };
    co_await attachedDatabase().run(std::move(body));
}

// Works from the outside in: log rows first, then the links of tasks and plans, and the account
// row last, when nothing handled here refers to it any more. It does not ask whether the account
// is in the trash.
void ProgressDao::deleteAccountForever(Tx& tx, const Uuid& uuid) const {
    attachedDatabase().batch(tx, [&](Tx& t) {
        const auto p = progressParams({uuidValue(uuid)});
        taskProgressLogs().deleteWhere(t, "progress_id = ?", p);
        // Links left behind would point at nothing; a later booking through them is skipped, but
        // the task and plan rows should not keep them.
        const std::int64_t now = nowEpochMs();
        IndependentTasksCompanion task;
        // Setting the column to nullopt writes NULL. Leaving it out of the companion would keep
        // the old link.
        task.progressId = std::nullopt;
        task.updatedAt = now;
        task.syncStatus = SyncStatus::pending;
        independentTasks().update(t, task, "progress_id = ?", p);
        PlanInfosCompanion plan;
        plan.progressId = std::nullopt;
        plan.updatedAt = now;
        plan.syncStatus = SyncStatus::pending;
        planInfos().update(t, plan, "progress_id = ?", p);
        taskProgressSituations().deleteWhere(t, "uuid = ?", p);
    });
}

Task<void> ProgressDao::deleteAccountForever(Uuid uuid) {
    auto body = [this, uuid](Tx& tx) { deleteAccountForever(tx, uuid); };
    co_await attachedDatabase().transaction(std::move(body));
}

void ProgressDao::updateAccountInfo(Tx& tx, const ProgressDebtModel& account) const {
    if (!account.uuid) return;
    taskProgressSituations().update(tx, progressUpdateCompanion(account), "uuid = ?",
                                    progressParams({uuidValue(*account.uuid)}));
}

Task<void> ProgressDao::updateAccountInfo(ProgressDebtModel account) {
    auto body = [this, account](Tx& tx) { updateAccountInfo(tx, account); };
    co_await attachedDatabase().run(std::move(body));
}

// Replaces the totals outright instead of adding to them, and leaves the balances alone. No log
// row is written, so afterwards the log need not add up to the totals.
void ProgressDao::setAccountTotals(Tx& tx, const Uuid& uuid, std::int64_t durationSumMs, std::int64_t intSum,
                                   std::int64_t timesSum, double floatSum) const {
    TaskProgressSituationsCompanion c = progressStamp();
    c.durationSum = durationSumMs;
    c.intSum = intSum;
    c.timesSum = timesSum;
    c.floatSum = floatSum;
    taskProgressSituations().update(tx, c, "uuid = ?", progressParams({uuidValue(uuid)}));
}

Task<void> ProgressDao::setAccountTotals(Uuid uuid, std::int64_t durationSumMs, std::int64_t intSum,
                                         std::int64_t timesSum, double floatSum) {
    auto body = [this, uuid, durationSumMs, intSum, timesSum, floatSum](Tx& tx) {
        setAccountTotals(tx, uuid, durationSumMs, intSum, timesSum, floatSum);
    };
    co_await attachedDatabase().run(std::move(body));
}

void ProgressDao::setAccountSeq(Tx& tx, const Uuid& uuid, std::int64_t seq) const {
    TaskProgressSituationsCompanion c = progressStamp();
    c.seq = seq;
    taskProgressSituations().update(tx, c, "uuid = ?", progressParams({uuidValue(uuid)}));
}

Task<void> ProgressDao::setAccountSeq(Uuid uuid, std::int64_t seq) {
    auto body = [this, uuid, seq](Tx& tx) { setAccountSeq(tx, uuid, seq); };
    co_await attachedDatabase().run(std::move(body));
}

void ProgressDao::respaceAccountSeqs(Tx& tx) const {
    attachedDatabase().batch(tx, [&](Tx& t) {
        // The uuids are collected before the first write, so the rows are not changed while the
        // query that sorts by seq is still reading them. Reading the uuid alone also gives a key
        // to a row whose other columns cannot be converted and which the lists would skip.
        std::vector<Uuid> order;
        t.query("SELECT uuid FROM task_progress_situations ORDER BY seq ASC, rowid ASC", {}, [&](const ResultRow& r) {
            order.push_back(UuidBlobConverter::fromSql(r.cellAt(0), {"task_progress_situations", "uuid"}));
        });
        if (order.empty()) return;
        // The spread has to yield at least as many keys as there are accounts, because the loop
        // below steps through it without testing for its end.
        const SeqSpread keys = spreadSeqs(static_cast<std::int64_t>(order.size()), kRenumberJitter, 0);
        auto key = keys.begin();
        for (const Uuid& u : order) {
            // Each row is stamped as well, so one renumbering marks all accounts pending.
            setAccountSeq(t, u, *key);
            ++key;
        }
    });
}

Task<void> ProgressDao::respaceAccountSeqs() {
    auto body = [this](Tx& tx) { respaceAccountSeqs(tx); };
    co_await attachedDatabase().transaction(std::move(body));
}

// The index counts places in the list without the moved account. With keys 1025, 2049 and 3073,
// moving the first account to index 1 leaves 2049 and 3073, and the new key has to fall between
// those two. When trashed accounts are not listed their keys are not looked at, so the account may
// land on either side of a trashed one.
std::int64_t ProgressDao::moveAccount(Tx& tx, const Uuid& uuid, std::size_t index, bool includeDeleted) const {
    return attachedDatabase().batch(tx, [&](Tx& t) {
        const auto keysWithout = [&] {
            std::vector<std::int64_t> keys;
            const auto accounts = progressAccountRows(t, taskProgressSituations(), includeDeleted ? "" : "deleted = 0");
            for (const auto& a : accounts)
                if (a.uuid != uuid) keys.push_back(a.seq);
            return keys;
        };
        std::vector<std::int64_t> keys = keysWithout();
        // With no other account listed there is nothing to stand before or after. The present key
        // is returned and nothing is written; an unknown uuid gives the seq of a default model.
        if (keys.empty()) return getProgress(t, uuid).value_or(ProgressDebtModel{}).seq;
        // An index past the end means the last place.
        if (index > keys.size()) index = keys.size();
        OrderKey k = orderKeyForIndex(keys, index);
        if (k.renumber) {
            respaceAccountSeqs(t);
            // The old keys are worthless after renumbering. The index still holds, because
            // renumbering keeps the order.
            keys = keysWithout();
            k = orderKeyForIndex(keys, index);
            if (k.renumber) throw StateError("No order key is left between these progress accounts");
        }
        setAccountSeq(t, uuid, k.key);
        return k.key;
    });
}

Task<std::int64_t> ProgressDao::moveAccount(Uuid uuid, std::size_t index, bool includeDeleted) {
    auto body = [this, uuid, index, includeDeleted](Tx& tx) { return moveAccount(tx, uuid, index, includeDeleted); };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

// ---- bookings --------------------------------------------------------------------------------

Uuid ProgressDao::applyDelta(Tx& tx, const ProgressBooking& b) const {
    return attachedDatabase().batch(tx, [&](Tx& t) {
        const auto row = taskProgressSituations().selectOne(t, "uuid = ?", progressParams({uuidValue(b.progressId)}));
        if (!row) throw StateError("No progress account " + b.progressId.toString());
        const ProgressDelta& d = b.delta;
        const std::int64_t ms = durationToMs(d.durationDelta);

        TaskProgressSituationsCompanion c;
        // The update starts from the stored figures, so a group whose flag is off is written back
        // unchanged.
        c.duration = row->duration;
        c.times = row->times;
        c.intValue = row->intValue;
        c.floatValue = row->floatValue;
        c.durationSum = row->durationSum;
        c.timesSum = row->timesSum;
        c.intSum = row->intSum;
        c.floatSum = row->floatSum;
        if (b.changeBalance) {
            // The range checks come before the first write, so an overflow here or in the totals
            // leaves both the account and the log as they were.
            c.duration = addProgressChecked(row->duration, ms, "time balance");
            c.times = addProgressChecked(row->times, d.timesDelta, "count balance");
            // An unset balance stays unset without a delta and counts as 0 with one: unset plus 5
            // becomes 5. The totals below always hold a number, so there a missing delta just adds
            // 0.
            if (d.intDelta) c.intValue = addProgressChecked(row->intValue.value_or(0), *d.intDelta, "integer balance");
            if (d.floatDelta) c.floatValue = row->floatValue.value_or(0.0) + *d.floatDelta;
        }
        if (b.changeTotals) {
            c.durationSum = addProgressChecked(row->durationSum, ms, "time total");
            c.timesSum = addProgressChecked(row->timesSum, d.timesDelta, "count total");
            c.intSum = addProgressChecked(row->intSum, d.intDelta.value_or(0), "integer total");
            c.floatSum = row->floatSum + d.floatDelta.value_or(0.0);
        }
        c.updatedAt = nowEpochMs();
        c.syncStatus = SyncStatus::pending;
        taskProgressSituations().update(t, c, "uuid = ?", progressParams({uuidValue(b.progressId)}));

        // The log row holds the deltas as booked, whichever flags were set. The flags are not
        // stored; what remains of them is the reason.
        TaskProgressLogsCompanion log = TaskProgressLogsCompanion::insert({
            .uuid = Uuid::generate(),
            .progressId = b.progressId,
            .delta4duration = ms,
            .reason = std::string(enumName(b.reason)),
        });
        log.delta4int = d.intDelta;
        log.delta4float = d.floatDelta;
        log.delta4times = d.timesDelta;
        log.revertedLogId = std::nullopt;
        log.relatedTaskId = std::nullopt;
        log.enableSync = true;
        log.syncStatus = SyncStatus::pending;
        log.lastModifiedBy = std::string();
        taskProgressLogs().insert(t, log);
        return log.uuid.value();
    });
}

Task<Uuid> ProgressDao::applyDelta(ProgressBooking booking) {
    auto body = [this, booking](Tx& tx) { return applyDelta(tx, booking); };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

std::optional<Uuid> ProgressDao::recordTaskProgress(Tx& tx, const Uuid& progressId, ProgressLogReason reason,
                                                    const ProgressDelta& delta) const {
    // This check turns the StateError of applyDelta into a warning. It uses the same Tx as the
    // booking, so both look at the same data.
    if (!progressAccountExists(tx, progressId)) {
        Logger::instance().warning("Skipped a progress booking (" + std::string(enumName(reason)) +
                                   ") for an account that no longer exists: " + progressId.toString());
        return std::nullopt;
    }
    const ProgressBookingFlags flags = bookingFlagsFor(reason);
    return applyDelta(tx, {.progressId = progressId,
                           .reason = reason,
                           .changeTotals = flags.changeTotals,
                           .changeBalance = flags.changeBalance,
                           .delta = delta});
}

std::optional<Uuid> ProgressDao::applyTaskTimeToProgress(Tx& tx, const TaskModel& task, int sign,
                                                         ProgressLogReason reason) const {
    if (!task.link.progressId) return std::nullopt;
    // A task without a recorded time still books its count, with a duration of zero.
    const Duration taken = task.style && task.style->timeTaken ? *task.style->timeTaken : Duration(0);
    // For 25 minutes, a sign of 1 books 25 minutes and one count, and -1 takes the same off again.
    // That evens out only if the time taken is the same in both calls.
    return recordTaskProgress(tx, *task.link.progressId, reason,
                              {.durationDelta = taken * sign, .timesDelta = sign});
}

namespace {

// Returns the amount as it is for a positive sign and negated otherwise; the size of the sign
// plays no part. Parts that are not set stay unset, so a transfer does not start an integer or
// float balance that it does not touch.
ProgressDelta scaledProgressDelta(const ProgressDelta& d, int sign) {
    const auto negate = [](std::int64_t v) {
        // INT64_MIN has no positive counterpart in 64 bits, so negating it would overflow.
        if (v == INT64_MIN) throw ArgumentError("The transfer amount is out of range");
        return -v;
    };
    if (sign > 0) return d;
    ProgressDelta out;
    if (d.durationDelta.count() == INT64_MIN) throw ArgumentError("The transfer amount is out of range");
    out.durationDelta = -d.durationDelta;
    out.timesDelta = negate(d.timesDelta);
    if (d.intDelta) out.intDelta = negate(*d.intDelta);
    if (d.floatDelta) out.floatDelta = -*d.floatDelta;
    return out;
}

// An unset integer or float part counts as zero here, so an amount made of zeros and unset parts
// is refused as empty.
bool isZeroProgressDelta(const ProgressDelta& d) {
    return d.durationDelta.count() == 0 && d.timesDelta == 0 && d.intDelta.value_or(0) == 0 &&
           d.floatDelta.value_or(0.0) == 0.0;
}

}  // namespace

void ProgressDao::applyBalanceTransfer(Tx& tx, const Uuid& sourceId, const Uuid& targetId,
                                       const ProgressDelta& amount) const {
    // Both checks need no stored data, so they come before the savepoint.
    if (sourceId == targetId) throw StateError("A transfer needs two different progress accounts");
    if (isZeroProgressDelta(amount)) throw StateError("The transfer amount cannot be zero");
    attachedDatabase().batch(tx, [&](Tx& t) {
        const auto source = getProgress(t, sourceId);
        const auto target = getProgress(t, targetId);
        if (!source || !target) throw StateError("A progress account of the transfer no longer exists");
        if (source->mode != target->mode) throw StateError("Transfers need two progress accounts of the same mode");
        // Turns gaining or losing progress into the sign of the balance. For 30 minutes between
        // two forward accounts the source is booked +30 and the target -30; if the target is
        // reverse, losing progress means -(-1), so it is booked +30 as well.
        const auto sideOf = [](const ProgressDebtModel& a, int gain) {
            return a.direction == ProgressDebtDirection::forward ? gain : -gain;
        };
        // The models supply just the uuid and direction; applyDelta reads the figures afresh. Both
        // bookings sit in one savepoint, so a failure on the target must also undo the source.
        for (const auto& [account, gain] : {std::pair{&*source, 1}, std::pair{&*target, -1}}) {
            applyDelta(t, {.progressId = *account->uuid,
                           .reason = ProgressLogReason::transfer,
                           .changeTotals = false,
                           .changeBalance = true,
                           .delta = scaledProgressDelta(amount, sideOf(*account, gain))});
        }
    });
}

Task<void> ProgressDao::applyBalanceTransfer(Uuid sourceId, Uuid targetId, ProgressDelta amount) {
    auto body = [this, sourceId, targetId, amount](Tx& tx) { applyBalanceTransfer(tx, sourceId, targetId, amount); };
    co_await attachedDatabase().transaction(std::move(body));
}

// ---- log -------------------------------------------------------------------------------------

std::vector<TaskPgrLogModel> ProgressDao::logsOfAccount(Tx& tx, const Uuid& progressId) const {
    const auto p = progressParams({uuidValue(progressId)});
    // Entries of the same millisecond are told apart by rowid, which keeps their order fixed
    // between reads.
    return progressLogRows(tx, taskProgressLogs(), "progress_id = ?", p, "created_at DESC, rowid DESC");
}

Task<std::vector<TaskPgrLogModel>> ProgressDao::logsOfAccount(Uuid progressId) {
    auto body = [this, progressId](Tx& tx) { return logsOfAccount(tx, progressId); };
    co_return co_await attachedDatabase().run(std::move(body));
}

std::vector<TaskPgrLogModel> ProgressDao::logsOfTask(Tx& tx, const Uuid& taskId) const {
    return progressLogRows(tx, taskProgressLogs(), "related_task_id = ?", progressParams({uuidValue(taskId)}),
                           "created_at DESC, rowid DESC");
}

Task<std::vector<TaskPgrLogModel>> ProgressDao::logsOfTask(Uuid taskId) {
    auto body = [this, taskId](Tx& tx) { return logsOfTask(tx, taskId); };
    co_return co_await attachedDatabase().run(std::move(body));
}

Stream<std::vector<TaskPgrLogModel>> ProgressDao::watchLogsOfTask(Uuid taskId) {
    // The callback calls back into this DAO, which therefore has to outlive the stream.
    return attachedDatabase().watch<std::vector<TaskPgrLogModel>>(
        {"task_progress_logs"}, [this, taskId](Tx& tx) { return logsOfTask(tx, taskId); });
}

// Joins two reads that split the log at `sinceMs`. With entries at 100, 90, 50, 40, 30 and 20 and
// a start of 60, the result is 100, 90, 50, 40, 30.
std::vector<TaskPgrLogModel> ProgressDao::recentLogs(Tx& tx, const Uuid& progressId, std::int64_t sinceMs) const {
    const auto p = progressParams({uuidValue(progressId), sinceMs});
    std::vector<TaskPgrLogModel> out =
        progressLogRows(tx, taskProgressLogs(), "progress_id = ? AND created_at >= ?", p, "created_at DESC, rowid DESC");
    // The strict comparison keeps an entry made exactly at `sinceMs` from appearing twice. All
    // rows here are older than those above, so appending them keeps the newest-first order.
    const auto before = selectConvertedRows(tx, taskProgressLogs(), "progress_id = ? AND created_at < ?", p,
                                            "created_at DESC, rowid DESC",
                                            [](const TaskProgressLog& r) { return progressLogFromRow(r); }, "3");
    out.insert(out.end(), before.begin(), before.end());
    return out;
}

Task<std::vector<TaskPgrLogModel>> ProgressDao::recentLogs(Uuid progressId, std::int64_t sinceMs) {
    auto body = [this, progressId, sinceMs](Tx& tx) { return recentLogs(tx, progressId, sinceMs); };
    co_return co_await attachedDatabase().run(std::move(body));
}

Task<std::vector<TaskPgrLogModel>> ProgressDao::logsOfAccountForMode(Uuid progressId, ProgressDebtMode mode) {
    co_return logsAffectingMode(co_await logsOfAccount(progressId), mode);
}

Task<std::vector<TaskPgrLogModel>> ProgressDao::recentLogsForMode(Uuid progressId, ProgressDebtMode mode,
                                                                  std::int64_t sinceMs) {
    // The filter runs on the rows already chosen, so fewer than three older entries may be left
    // for the mode.
    co_return logsAffectingMode(co_await recentLogs(progressId, sinceMs), mode);
}

// An entry made exactly at the cutoff stays. Balances and totals do not change, because they are
// stored on the account row and not summed from the log.
std::int64_t ProgressDao::pruneLogsBefore(Tx& tx, std::int64_t cutoffMs) const {
    return taskProgressLogs().deleteWhere(tx, "created_at < ?", progressParams({cutoffMs}));
}

Task<std::int64_t> ProgressDao::pruneLogsBefore(std::int64_t cutoffMs) {
    auto body = [this, cutoffMs](Tx& tx) { return pruneLogsBefore(tx, cutoffMs); };
    co_return co_await attachedDatabase().run(std::move(body));
}

std::vector<TaskPgrLogModel> logsAffectingMode(const std::vector<TaskPgrLogModel>& entries, ProgressDebtMode mode) {
    std::vector<TaskPgrLogModel> out;
    for (const auto& e : entries)
        if (e.affects(mode)) out.push_back(e);
    return out;
}

}  // namespace ksv
