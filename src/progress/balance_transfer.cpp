/*
 * Moves an amount between two progress accounts of the same mode, from the choice of target to the
 * booking. runBalanceTransfer() leads the user through the dialogs, works out a preview on loaded
 * copies and writes only after confirmation. A TransferAmount carries its value in the part that
 * belongs to the mode, and the helpers switch on that mode to find it. The direction of an account
 * decides which sign the amount takes, so the same amount can raise one balance and lower another.
 * Every early end gives the outcome "stopped".
 */
#include "progress/balance_transfer.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "database/app_database.hpp"
#include "database/progress_dao.hpp"
#include "model/duration_compact.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"
#include "progress/progress_amount.hpp"

namespace ksv {

namespace {

// Throws instead of wrapping, so an impossible sum ends the transfer at the preview, before
// anything is booked.
std::int64_t transferSum(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) throw ArgumentError("The transfer leaves the range of a 64-bit number");
    return out;
}

std::int64_t transferMagnitude(std::int64_t v) {
    // |INT64_MIN| does not fit; such a balance cannot be emptied in one step.
    if (v == std::numeric_limits<std::int64_t>::min()) throw ArgumentError("The balance is too large to transfer");
    return v < 0 ? -v : v;
}

// The account moved by the amount times the sign, in the part of its own mode.
ProgressDebtModel movedByTransfer(ProgressDebtModel account, const TransferAmount& amount, int sign) {
    // The amount was made for one mode. If the part for this account's mode is missing, the modes
    // differ, and the transfer is refused rather than counted as zero.
    switch (account.mode) {
        case ProgressDebtMode::count:
            if (!amount.times) throw TransferRefused(transferModeChangedText());
            account.times = transferSum(account.times, sign * *amount.times);
            break;
        case ProgressDebtMode::time:
            if (!amount.duration) throw TransferRefused(transferModeChangedText());
            account.duration = Duration(transferSum(account.duration.count(), sign * amount.duration->count()));
            break;
        case ProgressDebtMode::customInt:
            if (!amount.intValue) throw TransferRefused(transferModeChangedText());
            // A custom account without a value yet counts as 0, so the transfer gives it its first
            // value.
            account.intValue = transferSum(account.intValue.value_or(0), sign * *amount.intValue);
            break;
        case ProgressDebtMode::customFloat:
            if (!amount.floatValue) throw TransferRefused(transferModeChangedText());
            account.floatValue = account.floatValue.value_or(0.0) + sign * *amount.floatValue;
            break;
    }
    return account;
}

TransferChange transferChangeOf(const ProgressDebtModel& before, const ProgressDebtModel& after) {
    return {before.name, balanceText(before), balanceText(after)};
}

// Why a booking that was refused could not go through, when an account vanished or changed
// mode meanwhile; none for other failures.
Task<std::optional<std::string>> vanishedTransferText(AppDatabase& db, Uuid sourceId, Uuid targetId,
                                                      ProgressDebtMode mode) {
    // The source is looked up first, so when both accounts are gone the message names the source.
    std::optional<ProgressDebtModel> source = co_await db.progressDao().getProgress(sourceId);
    if (!source) co_return transferSourceGoneText();
    std::optional<ProgressDebtModel> target = co_await db.progressDao().getProgress(targetId);
    if (!target) co_return transferTargetGoneText();
    if (source->mode != mode || target->mode != mode) co_return transferModeChangedText();
    co_return std::nullopt;
}

}  // namespace

bool hasTransferableBalance(const ProgressDebtModel& source) {
    double balance = 0.0;
    switch (source.mode) {
        case ProgressDebtMode::count: balance = static_cast<double>(source.times); break;
        case ProgressDebtMode::time: balance = static_cast<double>(durationToMs(source.duration)); break;
        case ProgressDebtMode::customInt: balance = static_cast<double>(source.intValue.value_or(0)); break;
        case ProgressDebtMode::customFloat: balance = source.floatValue.value_or(0.0); break;
    }
    // A forward account has something to give while its balance is below zero, any other while it
    // is above. This must agree with the signs in computeTransferResult(), so that moving the
    // whole balance brings the source to zero. A balance of exactly zero has nothing to give.
    return source.direction == ProgressDebtDirection::forward ? balance < 0 : balance > 0;
}

// Only the part of the source's own mode is filled, as a magnitude without sign. A custom source
// without a value leaves the amount empty, which isZeroTransferAmount() reads as zero.
TransferAmount transferAllAmount(const ProgressDebtModel& source) {
    TransferAmount amount;
    switch (source.mode) {
        case ProgressDebtMode::count: amount.times = transferMagnitude(source.times); break;
        case ProgressDebtMode::time: amount.duration = Duration(transferMagnitude(source.duration.count())); break;
        case ProgressDebtMode::customInt:
            if (source.intValue) amount.intValue = transferMagnitude(*source.intValue);
            break;
        case ProgressDebtMode::customFloat:
            // + 0.0 turns a minus zero into zero.
            if (source.floatValue) amount.floatValue = std::fabs(*source.floatValue) + 0.0;
            break;
    }
    return amount;
}

// A missing part counts as zero here, unlike in movedByTransfer(), which refuses it. For real
// numbers minus zero counts as zero too, since the two compare equal.
bool isZeroTransferAmount(ProgressDebtMode mode, const TransferAmount& amount) {
    switch (mode) {
        case ProgressDebtMode::count: return amount.times.value_or(0) == 0;
        case ProgressDebtMode::time: return amount.duration.value_or(Duration::zero()) == Duration::zero();
        case ProgressDebtMode::customInt: return amount.intValue.value_or(0) == 0;
        case ProgressDebtMode::customFloat: break;
    }
    return amount.floatValue.value_or(0.0) == 0.0;
}

TransferResult computeTransferResult(const TransferAmount& amount, const ProgressDebtModel& source,
                                     const ProgressDebtModel& target) {
    // The source moves towards zero and the target takes over what it loses. With an amount of 5,
    // a forward source at -5 goes to 0 and a forward target at -2 goes to -7, while a target of
    // the other direction at 2 goes to 7. The two sign rules are opposites, so changing one
    // without the other would make the amount appear or vanish.
    const int sourceSign = source.direction == ProgressDebtDirection::forward ? 1 : -1;
    const int targetSign = target.direction == ProgressDebtDirection::forward ? -1 : 1;
    return {movedByTransfer(source, amount, sourceSign), movedByTransfer(target, amount, targetSign)};
}

std::string formatTransferAmount(ProgressDebtMode mode, const TransferAmount& amount) {
    switch (mode) {
        case ProgressDebtMode::count: return std::to_string(amount.times.value_or(0));
        case ProgressDebtMode::time: return formatDurationCompact(amount.duration.value_or(Duration::zero()));
        case ProgressDebtMode::customInt: return std::to_string(amount.intValue.value_or(0));
        case ProgressDebtMode::customFloat: break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", amount.floatValue.value_or(0.0));
    return text;
}

// The delta holds the amount as chosen, without the direction signs that computeTransferResult()
// applies for the preview.
ProgressDelta transferDelta(ProgressDebtMode mode, const TransferAmount& amount) {
    ProgressDelta delta;
    switch (mode) {
        case ProgressDebtMode::count: delta.timesDelta = amount.times.value_or(0); break;
        case ProgressDebtMode::time: delta.durationDelta = amount.duration.value_or(Duration::zero()); break;
        case ProgressDebtMode::customInt: delta.intDelta = amount.intValue.value_or(0); break;
        case ProgressDebtMode::customFloat: delta.floatDelta = amount.floatValue.value_or(0.0); break;
    }
    return delta;
}

std::vector<ProgressDebtModel> transferCandidates(const std::vector<ProgressDebtModel>& accounts,
                                                  const ProgressDebtModel& source) {
    std::vector<ProgressDebtModel> out;
    for (const ProgressDebtModel& a : accounts)
        if (a.uuid && a.uuid != source.uuid && a.mode == source.mode) out.push_back(a);
    return out;
}

// This is a coroutine: the database and the dialogs are held by reference and must live until the
// task ends, while the id and the account list are copied in and stay valid across every wait.
Task<TransferOutcome> runBalanceTransfer(AppDatabase& db, Uuid sourceId, std::vector<ProgressDebtModel> accounts,
                                         TransferDialogs& dialogs) {
    ProgressDao& dao = db.progressDao();
    std::optional<ProgressDebtModel> source = co_await dao.getProgress(sourceId);
    // The screen may close while the coroutine waits, so this is asked again after the waits
    // below, before another dialog or message is shown.
    if (!dialogs.stillShown()) co_return TransferOutcome::stopped;
    if (!source) {
        dialogs.showMessage(transferSourceGoneText());
        co_return TransferOutcome::stopped;
    }

    std::optional<ProgressDebtModel> chosen = co_await dialogs.chooseTarget(transferCandidates(accounts, *source));
    if (!chosen || !chosen->uuid || !dialogs.stillShown()) co_return TransferOutcome::stopped;
    const Uuid targetId = *chosen->uuid;
    // The list of accounts may be older than the database by now, so the chosen target is read
    // afresh, and its existence and mode are checked again before an amount is asked for.
    std::optional<ProgressDebtModel> target = co_await dao.getProgress(targetId);
    if (!dialogs.stillShown()) co_return TransferOutcome::stopped;
    if (!target) {
        dialogs.showMessage(transferTargetGoneText());
        co_return TransferOutcome::stopped;
    }
    if (target->mode != source->mode) {
        dialogs.showMessage(transferModeChangedText());
        co_return TransferOutcome::stopped;
    }

    const ProgressDebtMode mode = source->mode;
    TransferAmount amount;
    // Manual entry is the default. The question "all or part" comes up only when the source has a
    // balance to empty; otherwise the user goes straight to the picker.
    bool manual = true;
    if (hasTransferableBalance(*source)) {
        std::optional<TransferAmountChoice> kind = co_await dialogs.chooseAmountKind();
        if (!kind || !dialogs.stillShown()) co_return TransferOutcome::stopped;
        if (*kind == TransferAmountChoice::all) {
            amount = transferAllAmount(*source);
            manual = false;
        }
    }
    if (manual) {
        switch (mode) {
            // Both whole-number modes share one picker, but the result must go into the part of
            // the actual mode, or movedByTransfer() would refuse it.
            case ProgressDebtMode::count:
            case ProgressDebtMode::customInt: {
                std::optional<std::int64_t> n = co_await dialogs.pickWhole();
                if (!n) co_return TransferOutcome::stopped;
                if (mode == ProgressDebtMode::count) amount.times = *n;
                else amount.intValue = *n;
                break;
            }
            case ProgressDebtMode::time: {
                std::optional<Duration> d = co_await dialogs.pickDuration();
                if (!d) co_return TransferOutcome::stopped;
                amount.duration = *d;
                break;
            }
            case ProgressDebtMode::customFloat: {
                std::optional<double> x = co_await dialogs.pickReal();
                if (!x) co_return TransferOutcome::stopped;
                amount.floatValue = *x;
                break;
            }
        }
        if (!dialogs.stillShown()) co_return TransferOutcome::stopped;
    }
    // A picker may return zero, which would book a transfer that changes nothing, so it ends here
    // with a message.
    if (isZeroTransferAmount(mode, amount)) {
        dialogs.showMessage(transferZeroText());
        co_return TransferOutcome::stopped;
    }

    TransferConfirmation confirmation;
    // The preview works on the loaded copies and writes nothing. It also serves as the range
    // check: a balance that would leave 64 bits throws here, and the user sees the reason instead
    // of a confirmation.
    try {
        const TransferResult result = computeTransferResult(amount, *source, *target);
        confirmation = {transferChangeOf(*source, result.source), transferChangeOf(*target, result.target),
                        formatTransferAmount(mode, amount)};
    } catch (const std::exception& e) {
        dialogs.showMessage(e.what());
        co_return TransferOutcome::stopped;
    }
    const bool confirmed = co_await dialogs.confirm(std::move(confirmation));
    if (!confirmed || !dialogs.stillShown()) co_return TransferOutcome::stopped;

    // C++ does not allow co_await inside a catch handler, and explaining the failure needs further
    // reads. The exception is therefore kept here and dealt with after the handler has ended.
    std::exception_ptr failure;
    try {
        // The booking receives the ids and the amount, not the previewed accounts, so the balances
        // shown in the confirmation are not what is handed over for writing.
        co_await dao.applyBalanceTransfer(sourceId, targetId, transferDelta(mode, amount));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        Logger::instance().warning("A balance transfer failed", describeError(failure));
        std::optional<std::string> why;
        // These reads can fail as well, perhaps for the same reason as the booking. That second
        // failure is only logged, so it cannot hide the first.
        try {
            why = co_await vanishedTransferText(db, sourceId, targetId, mode);
        } catch (const std::exception& e) {
            Logger::instance().warning("The accounts of a failed transfer could not be read", e.what());
        }
        // A vanished account or a changed mode gives its own message; for any other cause the text
        // of the original failure is shown.
        if (dialogs.stillShown()) dialogs.showMessage(why.value_or(describeError(failure)));
        co_return TransferOutcome::stopped;
    }
    co_return TransferOutcome::transferred;
}

// This and the texts below are functions rather than constants because tr() picks the language at
// the moment of the call.
std::string transferZeroText() {
    return tr("Transfer amount cannot be zero", "转移数量不能为零", "振替量はゼロにできません",
              "La cantidad a transferir no puede ser cero");
}

std::string transferSourceGoneText() {
    return tr("This progress account no longer exists", "该进度账户已不存在", "この進捗アカウントはもう存在しません",
              "Esta cuenta de progreso ya no existe");
}

std::string transferTargetGoneText() {
    return tr("The account to transfer to no longer exists", "要转入的账户已不存在", "振替先のアカウントはもう存在しません",
              "La cuenta de destino ya no existe");
}

std::string transferModeChangedText() {
    return tr("The accounts no longer have the same mode", "两个账户的模式已不相同", "アカウントのモードが一致しなくなりました",
              "Las cuentas ya no tienen el mismo modo");
}

}  // namespace ksv
