// The balance transfer without a display: the amount rules and the whole flow over a scripted
// dialog port on a real database file, accounts that vanish or change mode on the way included.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "database/app_database.hpp"
#include "database/progress_dao.hpp"
#include "platform/run.hpp"
#include "progress/balance_transfer.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using namespace std::chrono_literals;

namespace {

// The account exists only in memory and is never stored. Each call draws a fresh uuid, so a source
// and a target built here count as two accounts although both are named "a".
ProgressDebtModel transferAccount(ProgressDebtMode mode, ProgressDebtDirection direction) {
    ProgressDebtModel a = ProgressDebtModel::create("a", mode, true, 1025);
    a.uuid = Uuid::generate();
    a.direction = direction;
    return a;
}

// Answers as scripted; records what it was shown. `beforeAnswer` runs inside a dialog, where a
// user elsewhere may change the accounts.
class ScriptedTransferDialogs : public TransferDialogs {
public:
    std::optional<std::string> targetName;  // none: dismiss the target dialog
    // `all` is the default, so a script that sets only a target moves the whole balance. An empty
    // value stands for dismissing this dialog.
    std::optional<TransferAmountChoice> kind = TransferAmountChoice::all;
    // For the three picker answers an empty value means dismissed, which differs from a picked
    // zero: the flow reports a zero with a message and ends silently on a dismissal.
    std::optional<std::int64_t> whole;
    std::optional<Duration> duration;
    std::optional<double> real;
    bool confirmAnswer = true;
    std::function<void()> beforeConfirm;
    bool shown = true;

    // From here on the members record what the flow did. They add up over runs, so a test that
    // runs the flow more than once assigns a new ScriptedTransferDialogs before each run.
    std::vector<std::string> candidatesShown;
    bool askedKind = false;
    bool askedPicker = false;
    std::optional<TransferConfirmation> confirmation;
    std::vector<std::string> messages;

    // The loop does not stop at the match, so that `candidatesShown` holds the full list. With two
    // accounts of the same name the later one would be chosen.
    Task<std::optional<ProgressDebtModel>> chooseTarget(std::vector<ProgressDebtModel> candidates) override {
        std::optional<ProgressDebtModel> out;
        for (const auto& c : candidates) {
            candidatesShown.push_back(c.name);
            if (targetName && c.name == *targetName) out = c;
        }
        co_return out;
    }
    Task<std::optional<TransferAmountChoice>> chooseAmountKind() override {
        askedKind = true;
        co_return kind;
    }
    Task<std::optional<std::int64_t>> pickWhole() override {
        // All three pickers set this one flag, so it tells that a picker was opened but not which
        // one.
        askedPicker = true;
        co_return whole;
    }
    Task<std::optional<Duration>> pickDuration() override {
        askedPicker = true;
        co_return duration;
    }
    Task<std::optional<double>> pickReal() override {
        askedPicker = true;
        co_return real;
    }
    Task<bool> confirm(TransferConfirmation c) override {
        // Recorded before the hook runs, so the stored confirmation shows the accounts as the user
        // saw them and not the hook's changes. The answer is read after the hook, which may
        // therefore still alter it.
        confirmation = c;
        if (beforeConfirm) beforeConfirm();
        co_return confirmAnswer;
    }
    void showMessage(std::string text) override { messages.push_back(std::move(text)); }
    bool stillShown() override { return shown; }
};

// GoogleTest builds a new fixture for each test, so each opens its own database. `dir` must stay
// declared before `db`, whose initializer reads it.
class TransferFlowTest : public ::testing::Test {
protected:
    // The opening balance is booked as a delta with `changeTotals` false. The account's sums thus
    // stay at zero, and a test can tell whether the transfer touched them.
    Uuid add(const std::string& name, ProgressDebtMode mode, ProgressDelta balance = {},
             ProgressDebtDirection direction = ProgressDebtDirection::reverse) {
        const Uuid id = runUntilComplete(dao().addProgressAccount(name, mode, true));
        if (!(balance == ProgressDelta{}))
            runUntilComplete(dao().applyDelta({.progressId = id, .changeTotals = false, .delta = balance}));
        if (direction != ProgressDebtDirection::reverse) {
            ProgressDebtModel a = get(id);
            a.direction = direction;
            runUntilComplete(dao().updateAccountInfo(a));
        }
        return id;
    }
    // Throws when the account does not exist, so it suits only accounts that must be there. Where
    // one may have been deleted, the tests call getProgress and look at the optional.
    ProgressDebtModel get(const Uuid& u) { return runUntilComplete(dao().getProgress(u)).value(); }
    std::vector<ProgressDebtModel> live() { return runUntilComplete(dao().listAccounts()); }
    // The candidate list is read before the flow starts. Whatever a dialog hook changes later is
    // missing from it, as on a page that loaded its list earlier.
    TransferOutcome run(const Uuid& source) { return runUntilComplete(runBalanceTransfer(*db, source, live(), dialogs)); }
    ProgressDao& dao() { return db->progressDao(); }

    ScriptedTransferDialogs dialogs;
    std::filesystem::path dir = test::freshDir("progress-transfer");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(dir / "k.db");
};

}  // namespace

// The all-amount taking the wrong sign or part, so a source is not left at zero.
TEST(TransferAmountTest, TransferAllEmptiesTheSourceInEveryModeAndDirection) {
    struct Case {
        ProgressDebtMode mode;
        ProgressDebtDirection direction;
        std::function<void(ProgressDebtModel&)> balance;
        bool transferable;
    };
    // The sign that can be transferred depends on the direction: reverse accounts give away a
    // positive balance, forward accounts a negative one. Zero, or a negative balance on a reverse
    // account, leaves nothing to move.
    const std::vector<Case> cases = {
        {ProgressDebtMode::count, ProgressDebtDirection::reverse, [](auto& a) { a.times = 5; }, true},
        {ProgressDebtMode::count, ProgressDebtDirection::reverse, [](auto& a) { a.times = 0; }, false},
        {ProgressDebtMode::count, ProgressDebtDirection::forward, [](auto& a) { a.times = -3; }, true},
        {ProgressDebtMode::time, ProgressDebtDirection::forward, [](auto& a) { a.duration = -1h; }, true},
        {ProgressDebtMode::time, ProgressDebtDirection::reverse, [](auto& a) { a.duration = -500us; }, false},
        {ProgressDebtMode::customInt, ProgressDebtDirection::reverse, [](auto& a) { a.intValue = 4; }, true},
        {ProgressDebtMode::customFloat, ProgressDebtDirection::forward, [](auto& a) { a.floatValue = -2.5; }, true},
    };
    for (const Case& c : cases) {
        ProgressDebtModel source = transferAccount(c.mode, c.direction);
        c.balance(source);
        EXPECT_EQ(hasTransferableBalance(source), c.transferable) << enumName(c.mode) << " " << enumName(c.direction);
        // The all-amount is asked for only where there is a balance to move.
        if (!c.transferable) continue;
        const TransferAmount all = transferAllAmount(source);
        EXPECT_FALSE(isZeroTransferAmount(c.mode, all));
        // The target takes the source's mode because a differing mode is refused with an
        // exception. A forward source at -1h, for example, gives the amount 1h and ends at 0.
        const TransferResult r = computeTransferResult(all, source, transferAccount(c.mode, c.direction));
        // Every part is checked, not just the one the mode uses, so an amount landing in the wrong
        // field shows up. Custom values that were never set count as zero.
        EXPECT_EQ(r.source.times, 0);
        EXPECT_EQ(r.source.duration, 0s);
        EXPECT_EQ(r.source.intValue.value_or(0), 0);
        EXPECT_EQ(r.source.floatValue.value_or(0.0), 0.0);
    }
}

// An amount carries no direction; each account's own direction decides its sign. The forward
// source rises from -1h by 1h to 0, while the forward target falls from 10min by the same 1h to
// -50min.
TEST(TransferAmountTest, TargetsMoveByTheirOwnDirectionAndAmountsReadByMode) {
    ProgressDebtModel source = transferAccount(ProgressDebtMode::time, ProgressDebtDirection::forward);
    source.duration = -1h;
    ProgressDebtModel target = transferAccount(ProgressDebtMode::time, ProgressDebtDirection::forward);
    target.duration = 10min;
    const TransferAmount all = transferAllAmount(source);
    EXPECT_EQ(all.duration, 1h);
    EXPECT_EQ(computeTransferResult(all, source, target).target.duration, -50min);
    EXPECT_EQ(formatTransferAmount(ProgressDebtMode::time, all), "1h");

    // Only the field belonging to the mode is filled in, the others keep their defaults. The mode
    // argument must therefore select the field that is read.
    EXPECT_EQ(formatTransferAmount(ProgressDebtMode::customFloat, {.floatValue = 2.5}), "2.5");
    EXPECT_EQ(formatTransferAmount(ProgressDebtMode::count, {.times = 5}), "5");
    EXPECT_TRUE(isZeroTransferAmount(ProgressDebtMode::customFloat, {.floatValue = 0.0}));

    // A target that switched to another mode has no part in the amount: refused with our text.
    ProgressDebtModel switched = transferAccount(ProgressDebtMode::count, ProgressDebtDirection::reverse);
    EXPECT_THROW(computeTransferResult(all, source, switched), TransferRefused);
}

// The flow writing absolute balances (losing a booking made while the confirmation was open),
// offering the source itself or another mode as target, or touching the totals.
TEST_F(TransferFlowTest, TransferAllBooksTheAmountAndKeepsBookingsMadeMeanwhile) {
    const Uuid source = add("Source", ProgressDebtMode::count, {.timesDelta = 5});
    const Uuid target = add("Target", ProgressDebtMode::count, {.timesDelta = 2});
    // An account of another mode: it must be missing from the candidates, just like the source
    // itself.
    add("Clock", ProgressDebtMode::time);
    dialogs.targetName = "Target";
    // Books 1 on the target while the confirmation is open. Adding the amount to the stored
    // balance gives 2 + 1 + 5 = 8; writing back a sum worked out beforehand would give 7 and lose
    // this booking.
    dialogs.beforeConfirm = [&] {
        runUntilComplete(dao().applyDelta({.progressId = target, .changeTotals = false, .delta = {.timesDelta = 1}}));
    };
    EXPECT_EQ(run(source), TransferOutcome::transferred);
    EXPECT_EQ(dialogs.candidatesShown, std::vector<std::string>{"Target"});
    EXPECT_TRUE(dialogs.askedKind);
    EXPECT_FALSE(dialogs.askedPicker);
    ASSERT_TRUE(dialogs.confirmation);
    EXPECT_EQ(dialogs.confirmation->source.name, "Source");
    EXPECT_EQ(dialogs.confirmation->target.name, "Target");
    EXPECT_EQ(dialogs.confirmation->amountText, "5");
    EXPECT_EQ(get(source).times, 0);
    EXPECT_EQ(get(target).times, 8);
    // Neither the opening balance nor the booking in the hook changes totals, so anything other
    // than 0 here would come from the transfer.
    EXPECT_EQ(get(target).timesSum, 0);
    const auto logs = runUntilComplete(dao().logsOfAccount(source));
    // Must stop the test on an empty list, because the next line indexes it without a check.
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs[0].reason, ProgressLogReason::transfer);
}

// Every way the flow must end without writing: dismissed dialogs, a zero amount, the page gone,
// the source without a transferable balance going straight to the picker.
TEST_F(TransferFlowTest, StopsWithoutWritingWhereTheUserOrThePageSaysSo) {
    struct Case {
        const char* what;
        std::function<void(ScriptedTransferDialogs&)> script;
        std::vector<std::string> messages;
    };
    // Each script spoils one answer of a run that would otherwise go through. "page gone" still
    // confirms with yes, so that case stops only if the flow asks stillShown() after the
    // confirmation. "picker dismissed" chooses manual and leaves the duration unset.
    const std::vector<Case> cases = {
        {"target dismissed", [](auto& d) { d.targetName.reset(); }, {}},
        {"kind dismissed", [](auto& d) { d.kind.reset(); }, {}},
        {"picker dismissed", [](auto& d) { d.kind = TransferAmountChoice::manual; }, {}},
        {"zero", [](auto& d) { d.kind = TransferAmountChoice::manual; d.duration = 0s; }, {transferZeroText()}},
        {"cancelled", [](auto& d) { d.confirmAnswer = false; }, {}},
        {"page gone", [](auto& d) { d.beforeConfirm = [&d] { d.shown = false; }; }, {}},
    };
    // All cases share these two accounts. That works because none may write: the balances are
    // checked after each run, so a stray booking fails in the case that made it.
    const Uuid source = add("Reading", ProgressDebtMode::time, {.durationDelta = 30min});
    const Uuid target = add("Writing", ProgressDebtMode::time);
    for (const Case& c : cases) {
        dialogs = ScriptedTransferDialogs{};
        // Set before the script runs, so that "target dismissed" can clear it again.
        dialogs.targetName = "Writing";
        c.script(dialogs);
        EXPECT_EQ(run(source), TransferOutcome::stopped) << c.what;
        EXPECT_EQ(dialogs.messages, c.messages) << c.what;
        EXPECT_EQ(get(source).duration, 30min) << c.what;
        EXPECT_EQ(get(target).duration, 0s) << c.what;
    }

    // With nothing to transfer the question about the kind is skipped, although the script would
    // answer `all`. The picked 15min may drive the source below zero: 0 - 15min = -15min, and the
    // target goes from 0 to 15min.
    const Uuid empty = add("Empty", ProgressDebtMode::time);
    dialogs = ScriptedTransferDialogs{};
    dialogs.targetName = "Writing";
    dialogs.duration = 15min;
    EXPECT_EQ(run(empty), TransferOutcome::transferred);
    EXPECT_FALSE(dialogs.askedKind);
    EXPECT_TRUE(dialogs.askedPicker);
    EXPECT_EQ(get(empty).duration, -15min);
    EXPECT_EQ(get(target).duration, 15min);
}

// Accounts that vanish or change mode while the user answers: a message in the user's language,
// nothing written, never the bare error of the booking.
TEST_F(TransferFlowTest, VanishedOrSwitchedAccountsEndWithTheirMessage) {
    struct Case {
        const char* what;
        // Takes the ids as arguments because the accounts are created inside the loop, after this
        // table.
        std::function<void(const Uuid& source, const Uuid& target)> meanwhile;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"target deleted for ever",
         [this](const Uuid&, const Uuid& t) { runUntilComplete(dao().deleteAccountForever(t)); },
         transferTargetGoneText()},
        {"source deleted for ever",
         [this](const Uuid& s, const Uuid&) { runUntilComplete(dao().deleteAccountForever(s)); },
         transferSourceGoneText()},
        {"target switched mode",
         [this](const Uuid&, const Uuid& t) {
             // Starts from the stored account, so that the mode is the only thing changed.
             ProgressDebtModel a = get(t);
             a.mode = ProgressDebtMode::count;
             runUntilComplete(dao().updateAccountInfo(a));
         },
         transferModeChangedText()},
    };
    for (const Case& c : cases) {
        // The case's text in the names keeps them distinct, so the scripted target name matches
        // just this round's account.
        const Uuid source = add(std::string("S ") + c.what, ProgressDebtMode::time, {.durationDelta = 30min});
        const Uuid target = add(std::string("T ") + c.what, ProgressDebtMode::time);
        dialogs = ScriptedTransferDialogs{};
        dialogs.targetName = std::string("T ") + c.what;
        // Holds references to this round's variables. The hook runs only inside the run below, and
        // the script is replaced before the next one.
        dialogs.beforeConfirm = [&] { c.meanwhile(source, target); };
        EXPECT_EQ(run(source), TransferOutcome::stopped) << c.what;
        EXPECT_EQ(dialogs.messages, std::vector<std::string>{c.message}) << c.what;
        // The case may have deleted either account, so each balance is checked only if the account
        // is still there. The survivor must keep its old value: no half of the transfer may be
        // booked.
        const auto s = runUntilComplete(dao().getProgress(source));
        if (s) {
            EXPECT_EQ(s->duration, 30min) << c.what;
        }
        const auto t = runUntilComplete(dao().getProgress(target));
        if (t) {
            EXPECT_EQ(t->duration, 0s) << c.what;
        }
        // Clears away what the case left, so that its accounts are not offered as candidates in
        // the next round.
        for (const Uuid& u : {source, target})
            if (runUntilComplete(dao().getProgress(u))) runUntilComplete(dao().deleteAccountForever(u));
    }

    // The target gone before it is read again: told at once.
    const Uuid source = add("Source", ProgressDebtMode::time, {.durationDelta = 30min});
    const Uuid target = add("Target", ProgressDebtMode::time);
    // The list is taken while the target exists and the target deleted afterwards. run() would
    // read the list after the deletion and never offer it, so the flow is called directly here.
    std::vector<ProgressDebtModel> list = live();
    runUntilComplete(dao().deleteAccountForever(target));
    dialogs = ScriptedTransferDialogs{};
    dialogs.targetName = "Target";
    EXPECT_EQ(runUntilComplete(runBalanceTransfer(*db, source, list, dialogs)), TransferOutcome::stopped);
    EXPECT_EQ(dialogs.messages, std::vector<std::string>{transferTargetGoneText()});
    // Shows that the target is looked up again between choosing it and confirming, so the user is
    // not asked to confirm a transfer to a deleted account.
    EXPECT_FALSE(dialogs.confirmation.has_value());
}
