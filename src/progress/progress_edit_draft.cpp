/*
 * Edits an account as a whole value and stores the outcome. The setters copy the current account,
 * change what they are asked to and hand the copy to setValue, so the account as opened stays
 * beside it for comparison. Three comparisons sort the differences into balance, totals and
 * descriptive fields, and saveProgressDraft rebuilds a draft from the two accounts to ask the same
 * questions inside its transaction. Whole-number steps go through overflow-checked helpers that
 * throw before setValue is reached, which leaves the draft as it was.
 */
#include "progress/progress_edit_draft.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include "database/app_database.hpp"
#include "database/progress_dao.hpp"
#include "model/duration_compact.hpp"
#include "platform/errors.hpp"

namespace ksv {

namespace {

// The builtin reports overflow instead of wrapping, so a balance near the 64-bit limit ends in
// ArgumentError and not in a figure of the opposite sign.
std::int64_t draftCheckedSum(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) throw ArgumentError("The amount leaves the range of a 64-bit number");
    return out;
}

// Called here with a factor of 1 or -1 to apply a sign. Even that can overflow: the lowest 64-bit
// number has no positive counterpart, so its product with -1 throws.
std::int64_t draftCheckedProduct(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out)) throw ArgumentError("The amount leaves the range of a 64-bit number");
    return out;
}

// Two reals equal as the record compares them: a NaN equals a NaN.
bool sameDraftReal(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Presence is compared before the value: an absent figure and a present 0.0 differ, while two
// absent ones are equal.
bool sameOptionalDraftReal(const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || sameDraftReal(*a, *b);
}

}  // namespace

// Without a uuid the copy stands for an account not yet stored; saveProgressDraft refuses one as
// its `initial`.
ProgressDebtModel ProgressEditDraft::copyForNew() const {
    ProgressDebtModel copy = current();
    copy.uuid.reset();
    return copy;
}

// intValue is compared as an optional too, so going from absent to 0 counts as a change even
// though balanceDifference then yields 0 for it.
bool ProgressEditDraft::valueChanged() const {
    const ProgressDebtModel& a = initial();
    const ProgressDebtModel& b = current();
    return a.duration != b.duration || a.times != b.times || a.intValue != b.intValue ||
           !sameOptionalDraftReal(a.floatValue, b.floatValue);
}

bool ProgressEditDraft::totalsChanged() const {
    const ProgressDebtModel& a = initial();
    const ProgressDebtModel& b = current();
    // A NaN total is never equal to anything, itself included: Save writes it out again.
    return a.intSum != b.intSum || a.durationSum != b.durationSum || a.timesSum != b.timesSum ||
           !(a.floatSum == b.floatSum);
}

bool ProgressEditDraft::infoChanged() const {
    const ProgressDebtModel& a = initial();
    const ProgressDebtModel& b = current();
    return a.name != b.name || a.desc != b.desc || a.unit != b.unit || a.mode != b.mode ||
           a.direction != b.direction || a.seq != b.seq || a.deleted != b.deleted;
}

// The result is a movement, not a new balance: times opened at 5 and edited to 8 gives 3, and if
// the stored row has meanwhile reached 7 the booking takes it to 10.
ProgressDelta ProgressEditDraft::balanceDifference() const {
    const ProgressDebtModel& a = initial();
    const ProgressDebtModel& b = current();
    ProgressDelta d;
    d.durationDelta = b.duration - a.duration;
    d.timesDelta = draftCheckedSum(b.times, draftCheckedProduct(a.times, -1));
    // With one side absent the other decides: absent to 7 gives 7, and 7 to absent gives -7.
    if (a.intValue || b.intValue) d.intDelta = draftCheckedSum(b.intValue.value_or(0), draftCheckedProduct(a.intValue.value_or(0), -1));
    if (a.floatValue || b.floatValue) d.floatDelta = b.floatValue.value_or(0.0) - a.floatValue.value_or(0.0);
    return d;
}

void ProgressEditDraft::setName(std::string name) {
    ProgressDebtModel next = current();
    next.name = std::move(name);
    setValue(std::move(next));
}

void ProgressEditDraft::setDesc(std::string desc) {
    ProgressDebtModel next = current();
    next.desc = std::move(desc);
    setValue(std::move(next));
}

// An absent intValue starts at zero. With times at 5, sign -1 and n 3 make a step of -3 and end at
// 2. Modes other than customInt move times, though pickKindOf asks for a whole number only in
// count and customInt.
void ProgressEditDraft::addWhole(int sign, std::int64_t n) {
    ProgressDebtModel next = current();
    const std::int64_t step = draftCheckedProduct(n, sign < 0 ? -1 : 1);
    if (next.mode == ProgressDebtMode::customInt) next.intValue = draftCheckedSum(next.intValue.value_or(0), step);
    else next.times = draftCheckedSum(next.times, step);
    setValue(std::move(next));
}

// The sign is applied to the raw tick count so that both the negation and the sum are checked;
// Duration's own operators would not report an overflow.
void ProgressEditDraft::addDuration(int sign, Duration d) {
    ProgressDebtModel next = current();
    const std::int64_t step = draftCheckedProduct(d.count(), sign < 0 ? -1 : 1);
    next.duration = Duration(draftCheckedSum(next.duration.count(), step));
    setValue(std::move(next));
}

// Unlike addWhole this does not throw on range: a double that grows too large becomes infinity. An
// absent floatValue starts at 0.0, so a first "-" of 1.5 gives -1.5.
void ProgressEditDraft::addReal(int sign, double x) {
    ProgressDebtModel next = current();
    next.floatValue = next.floatValue.value_or(0.0) + (sign < 0 ? -x : x);
    setValue(std::move(next));
}

// Changes the mode field alone. The figures of the other modes stay in the account, so switching
// back shows them again.
void ProgressEditDraft::switchMode(ProgressDebtMode mode) {
    ProgressDebtModel next = current();
    next.mode = mode;
    setValue(std::move(next));
}

void ProgressEditDraft::switchDirection() {
    ProgressDebtModel next = current();
    next.direction = next.direction == ProgressDebtDirection::forward ? ProgressDebtDirection::reverse
                                                                      : ProgressDebtDirection::forward;
    setValue(std::move(next));
}

// Replaces the total rather than adding to it and leaves the balance alone, so such an edit shows
// up in totalsChanged and not in valueChanged.
void ProgressEditDraft::setWholeTotal(std::int64_t total) {
    ProgressDebtModel next = current();
    if (next.mode == ProgressDebtMode::customInt) next.intSum = total;
    else next.timesSum = total;
    setValue(std::move(next));
}

// The total is kept as a count of milliseconds while the balance is a Duration; any part finer
// than a millisecond does not survive the conversion.
void ProgressEditDraft::setDurationTotal(Duration total) {
    ProgressDebtModel next = current();
    next.durationSum = durationToMs(total);
    setValue(std::move(next));
}

void ProgressEditDraft::setRealTotal(double total) {
    ProgressDebtModel next = current();
    next.floatSum = total;
    setValue(std::move(next));
}

ProgressPickKind pickKindOf(ProgressDebtMode mode) {
    switch (mode) {
        case ProgressDebtMode::time: return ProgressPickKind::duration;
        case ProgressDebtMode::customFloat: return ProgressPickKind::real;
        case ProgressDebtMode::count:
        case ProgressDebtMode::customInt: break;
    }
    return ProgressPickKind::whole;
}

std::string totalCompletedText(const ProgressDebtModel& account) {
    switch (account.mode) {
        case ProgressDebtMode::count: return std::to_string(account.timesSum);
        case ProgressDebtMode::customInt: return std::to_string(account.intSum);
        case ProgressDebtMode::time:
            // durationSum is stored in milliseconds; beyond what a duration holds the text is cut.
            if (account.durationSum > std::numeric_limits<std::int64_t>::max() / 1000 ||
                account.durationSum < std::numeric_limits<std::int64_t>::min() / 1000)
                return std::to_string(account.durationSum) + "ms";
            // The guard above leaves only counts that can be multiplied by 1000 within 64 bits,
            // that is up to 9223372036854775 milliseconds.
            return formatDurationCompact(std::chrono::milliseconds(account.durationSum));
        case ProgressDebtMode::customFloat: break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", account.floatSum);
    return text;
}

Task<void> saveProgressDraft(AppDatabase& db, const ProgressDebtModel& initial, const ProgressDebtModel& current) {
    if (!initial.uuid) throw StateError("The progress account has not been stored");
    ProgressEditDraft draft(initial);
    draft.setValue(current);
    const Uuid id = *initial.uuid;
    // `current` is captured by reference and belongs to the caller, so it must stay alive until
    // the returned task has finished; `draft` and `body` live in the coroutine's own frame.
    auto body = [&db, &draft, &current, id](Tx& tx) {
        ProgressDao& dao = db.progressDao();
        const std::optional<ProgressDebtModel> stored = dao.getProgress(tx, id);
        if (!stored) throw StateError("No progress account " + id.toString());
        if (draft.valueChanged()) {
            const ProgressBookingFlags flags = bookingFlagsFor(ProgressLogReason::manualAdjust);
            dao.applyDelta(tx, ProgressBooking{.progressId = id,
                                               .reason = ProgressLogReason::manualAdjust,
                                               .changeTotals = flags.changeTotals,
                                               .changeBalance = flags.changeBalance,
                                               .delta = draft.balanceDifference()});
        }
        // Follows the booking, so the totals as edited are what remains whatever the booking did
        // to them. All four are passed even when only one was changed.
        if (draft.totalsChanged())
            dao.setAccountTotals(tx, id, current.durationSum, current.intSum, current.timesSum, current.floatSum);
        if (draft.infoChanged()) {
            // The row was read before the two steps above, so the balances and totals in `info`
            // may be out of date; only its descriptive fields are fit to be written.
            ProgressDebtModel info = *stored;
            info.name = current.name;
            info.desc = current.desc;
            info.mode = current.mode;
            info.direction = current.direction;
            dao.updateAccountInfo(tx, info);
        }
    };
    co_await db.transaction(body);
}

}  // namespace ksv
