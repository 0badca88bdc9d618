// The data-access object of progress accounts (task_progress_situations) and their log entries
// (task_progress_logs).
//
// Every change of an account's balance or totals is a booking (applyDelta): the account row and
// one new log row, written together in one savepoint, with the new figures computed from the
// row as read inside it, so a booking never overwrites another. Bookings of the task side
// (recordTaskProgress, applyTaskTimeToProgress) skip an account that no longer exists (deleted
// for ever, perhaps on another device) with a logged warning, so deleting or generating tasks
// never fails on a dangling link; direct bookings and transfers fail instead.
//
// Writes stamp updated_at and mark rows pending. List reads skip (and log) a row that cannot be
// converted; single reads fail with its error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <optional>
#include <vector>

#include "database/app_dao_base.hpp"
#include "model/progress_booking.hpp"
#include "model/progress_debt_model.hpp"
#include "model/task_model.hpp"
#include "model/task_pgr_log_model.hpp"
#include "platform/errors.hpp"
#include "platform/stream.hpp"
#include "platform/task.hpp"

namespace ksv {

// A new or restored account would make more than kMaxLiveProgressAccounts live.
class ProgressLimitExceededException : public StateError {
public:
    ProgressLimitExceededException() : StateError("ProgressLimitExceededException: exceeded limit") {}
};

class ProgressDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;

    // ---- accounts: reads ----

    // The account, deleted or not; none for an unknown uuid.
    std::optional<ProgressDebtModel> getProgress(Tx& tx, const Uuid& uuid) const;
    Task<std::optional<ProgressDebtModel>> getProgress(Uuid uuid);
    // The live accounts by seq.
    std::vector<ProgressDebtModel> listAccounts(Tx& tx) const;
    Task<std::vector<ProgressDebtModel>> listAccounts();
    // All accounts by seq, trashed ones only with includeDeleted; live.
    Stream<std::vector<ProgressDebtModel>> watchAccounts(bool includeDeleted);
    // Live accounts in conflict.
    std::vector<ProgressDebtModel> conflictedAccounts(Tx& tx) const;
    Task<std::vector<ProgressDebtModel>> conflictedAccounts();

    // ---- accounts: writes ----

    // The limit check and the insert in one savepoint (the Task form: one transaction, so two
    // overlapping inserts cannot both pass the check). The account's amounts, sums and unit are
    // written as given; the row gets a new uuid. ProgressLimitExceededException with 10 live.
    Uuid insertAccount(Tx& tx, const ProgressDebtModel& account) const;
    Task<Uuid> insertAccount(ProgressDebtModel account);
    // A new account after the last live one (seq + 1024, halving toward 2^32 near the ceiling;
    // 1025 in an empty store), renumbering every account first when the key would not grow.
    // Everything in one transaction; the new uuid.
    Uuid addProgressAccount(Tx& tx, const std::string& name, ProgressDebtMode mode, bool enableSync) const;
    Task<Uuid> addProgressAccount(std::string name, ProgressDebtMode mode, bool enableSync);
    // Out of the trash, with the limit check in the same transaction. Restoring a live account
    // changes nothing.
    void restoreAccount(Tx& tx, const Uuid& uuid) const;
    Task<void> restoreAccount(Uuid uuid);
    void softDeleteAccount(Tx& tx, const Uuid& uuid) const;
    Task<void> softDeleteAccount(Uuid uuid);
    // Removes the account and its log and clears the links of tasks and plans to it, all in one
    // transaction; the tasks and plans that lose their link are marked pending.
    void deleteAccountForever(Tx& tx, const Uuid& uuid) const;
    Task<void> deleteAccountForever(Uuid uuid);
    // Name, description, mode, direction, seq and trash flag; nothing for an account without
    // uuid. Amounts, sums and unit stay as stored.
    void updateAccountInfo(Tx& tx, const ProgressDebtModel& account) const;
    Task<void> updateAccountInfo(ProgressDebtModel account);
    void setAccountTotals(Tx& tx, const Uuid& uuid, std::int64_t durationSumMs, std::int64_t intSum,
                          std::int64_t timesSum, double floatSum) const;
    Task<void> setAccountTotals(Uuid uuid, std::int64_t durationSumMs, std::int64_t intSum, std::int64_t timesSum,
                                double floatSum);
    void setAccountSeq(Tx& tx, const Uuid& uuid, std::int64_t seq) const;
    Task<void> setAccountSeq(Uuid uuid, std::int64_t seq);
    // Fresh, evenly spread keys for every account (trashed ones included) in their order.
    void respaceAccountSeqs(Tx& tx) const;
    Task<void> respaceAccountSeqs();
    // Moves the account to stand before position `index` of the listed accounts (all accounts
    // with includeDeleted, else the live ones; index == size: last), renumbering first when the
    // neighbours leave no room; one transaction. The new key.
    std::int64_t moveAccount(Tx& tx, const Uuid& uuid, std::size_t index, bool includeDeleted) const;
    Task<std::int64_t> moveAccount(Uuid uuid, std::size_t index, bool includeDeleted);

    // ---- bookings ----

    // Adds the deltas to the account (balance and totals as the flags say) and writes one log
    // entry with them, also when every delta is zero; the new entry's uuid. StateError "No
    // progress account <uuid>" when the account does not exist (nothing written); ArgumentError
    // when a figure would leave the 64-bit range.
    Uuid applyDelta(Tx& tx, const ProgressBooking& booking) const;
    Task<Uuid> applyDelta(ProgressBooking booking);

    // A booking of the task side: the flags come from the reason; an account that does not
    // exist is skipped with a warning (none returned) instead of failing the task's operation.
    std::optional<Uuid> recordTaskProgress(Tx& tx, const Uuid& progressId, ProgressLogReason reason,
                                           const ProgressDelta& delta) const;
    // Books the task's time taken (zero without one) times the sign and a count of the sign, on
    // the account the task links; nothing for a task without account. Skips as above.
    std::optional<Uuid> applyTaskTimeToProgress(Tx& tx, const TaskModel& task, int sign, ProgressLogReason reason) const;

    // Moves `amount` between two accounts of the same mode: both sides are booked with reason
    // transfer (balances only) as deltas inside one transaction, each signed by its account's
    // direction as read there: the source gains the amount's progress and the target gives it
    // up, which raises a forward balance and lowers a reverse one. A booking made meanwhile stays
    // in both balances. StateError, with nothing written, when an account is missing, both are
    // the same, their modes differ or the amount is zero.
    void applyBalanceTransfer(Tx& tx, const Uuid& sourceId, const Uuid& targetId, const ProgressDelta& amount) const;
    Task<void> applyBalanceTransfer(Uuid sourceId, Uuid targetId, ProgressDelta amount);

    // ---- log ----

    // The account's entries, newest first.
    std::vector<TaskPgrLogModel> logsOfAccount(Tx& tx, const Uuid& progressId) const;
    Task<std::vector<TaskPgrLogModel>> logsOfAccount(Uuid progressId);
    // The entries at or after `sinceMs`, newest first, then the 3 newest before it.
    std::vector<TaskPgrLogModel> recentLogs(Tx& tx, const Uuid& progressId, std::int64_t sinceMs) const;
    Task<std::vector<TaskPgrLogModel>> recentLogs(Uuid progressId, std::int64_t sinceMs);
    Task<std::vector<TaskPgrLogModel>> logsOfAccountForMode(Uuid progressId, ProgressDebtMode mode);
    // The entries a task booked (related_task_id = the task), newest first, of every account;
    // the live form follows the log table.
    std::vector<TaskPgrLogModel> logsOfTask(Tx& tx, const Uuid& taskId) const;
    Task<std::vector<TaskPgrLogModel>> logsOfTask(Uuid taskId);
    Stream<std::vector<TaskPgrLogModel>> watchLogsOfTask(Uuid taskId);
    Task<std::vector<TaskPgrLogModel>> recentLogsForMode(Uuid progressId, ProgressDebtMode mode, std::int64_t sinceMs);
    // Removes every entry of every account created before the cutoff; the number removed.
    std::int64_t pruneLogsBefore(Tx& tx, std::int64_t cutoffMs) const;
    Task<std::int64_t> pruneLogsBefore(std::int64_t cutoffMs);
};

// The entries, in their order, that change what an account of the mode counts.
std::vector<TaskPgrLogModel> logsAffectingMode(const std::vector<TaskPgrLogModel>& entries, ProgressDebtMode mode);

}  // namespace ksv
