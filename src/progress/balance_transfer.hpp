// A balance transfer from the account editor's account (the source) to another account of the
// same mode, without a display: the amount rules, the before/after balances of the confirmation,
// and the whole flow over a dialog port, so tests script the answers.
//
// The flow books the amount itself through ProgressDao::applyBalanceTransfer, which reads both
// rows in its transaction; the computed balances only fill the confirmation, so a booking made
// while the user looked at it is not overwritten. Accounts that vanish or change mode on the way
// end the flow with a message in the current language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/progress_booking.hpp"
#include "model/progress_debt_model.hpp"
#include "platform/errors.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;

// The amount of one transfer; the flow sets the part of the source's mode.
struct TransferAmount {
    std::optional<Duration> duration{};
    std::optional<double> floatValue{};
    std::optional<std::int64_t> intValue{};
    std::optional<std::int64_t> times{};
    friend bool operator==(const TransferAmount&, const TransferAmount&) = default;
};

// A transfer that cannot go on, with the text the user sees.
class TransferRefused : public StateError {
public:
    using StateError::StateError;
};

// Forward: the balance is below zero ("Saved"); reverse: above zero ("Ahead").
bool hasTransferableBalance(const ProgressDebtModel& source);
// The absolute balance in the part of the source's mode: transferring it leaves zero.
TransferAmount transferAllAmount(const ProgressDebtModel& source);
bool isZeroTransferAmount(ProgressDebtMode mode, const TransferAmount& amount);

struct TransferResult {
    ProgressDebtModel source;
    ProgressDebtModel target;
};
// Both balances moved by the amount, each signed by its account's direction (forward source +,
// reverse source -; the target the other way), in the part of the account's own mode.
// TransferRefused when the target's mode has no part in the amount (it changed mode).
TransferResult computeTransferResult(const TransferAmount& amount, const ProgressDebtModel& source,
                                     const ProgressDebtModel& target);
// By the source's mode: an integer, a compact duration or a real with one decimal.
std::string formatTransferAmount(ProgressDebtMode mode, const TransferAmount& amount);
// What applyBalanceTransfer books.
ProgressDelta transferDelta(ProgressDebtMode mode, const TransferAmount& amount);

// The texts of the confirmation.
struct TransferChange {
    std::string name;
    std::string before;
    std::string after;
    friend bool operator==(const TransferChange&, const TransferChange&) = default;
};
struct TransferConfirmation {
    TransferChange source;
    TransferChange target;
    std::string amountText;
    friend bool operator==(const TransferConfirmation&, const TransferConfirmation&) = default;
};

enum class TransferAmountChoice { all, manual };

// The dialogs and messages of the flow. Every answer may be none (dismissed).
class TransferDialogs {
public:
    virtual ~TransferDialogs() = default;
    // "Transfer to Account": the accounts that may receive; an empty list shows
    // "No progress account available to transfer to".
    virtual Task<std::optional<ProgressDebtModel>> chooseTarget(std::vector<ProgressDebtModel> candidates) = 0;
    // "Transfer All" or "Specify Manually".
    virtual Task<std::optional<TransferAmountChoice>> chooseAmountKind() = 0;
    // The picker of the mode: a whole number from 1, a duration from zero, a real from 1.0.
    virtual Task<std::optional<std::int64_t>> pickWhole() = 0;
    virtual Task<std::optional<Duration>> pickDuration() = 0;
    virtual Task<std::optional<double>> pickReal() = 0;
    // True for "Confirm".
    virtual Task<bool> confirm(TransferConfirmation confirmation) = 0;
    virtual void showMessage(std::string text) = 0;
    // False once the editor is gone; the flow then stops without a word.
    virtual bool stillShown() = 0;
};

enum class TransferOutcome { stopped, transferred };

// The accounts of `accounts` that may receive from the source: another uuid, the same mode.
std::vector<ProgressDebtModel> transferCandidates(const std::vector<ProgressDebtModel>& accounts,
                                                  const ProgressDebtModel& source);

// The whole flow for the stored account `sourceId`; `accounts` is the live list the pickers show.
// A failure of the booking is shown and reported as stopped.
Task<TransferOutcome> runBalanceTransfer(AppDatabase& db, Uuid sourceId, std::vector<ProgressDebtModel> accounts,
                                         TransferDialogs& dialogs);

// The texts the flow shows.
std::string transferZeroText();
std::string transferSourceGoneText();
std::string transferTargetGoneText();
std::string transferModeChangedText();

}  // namespace ksv
