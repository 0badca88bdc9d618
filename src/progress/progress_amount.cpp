/*
 * Converts progress accounts and log entries into a four-part amount, and that amount into one
 * number and its text for a given mode. Arithmetic works on all four parts at once, and the mode
 * is applied only when a value is read or written. Both loaders at the end read through the DAOs;
 * the recent-changes loader uses the change-log loader and works out the day's opening balance
 * from the entries it fetched.
 */
#include "progress/progress_amount.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "database/app_database.hpp"
#include "database/progress_dao.hpp"
#include "database/task_order_dao.hpp"
#include "model/duration_compact.hpp"
#include "platform/texts.hpp"

namespace ksv {

std::int64_t roundProgressValue(double x) {
    // NaN fails both limit comparisons below and would reach llround, so it is caught first.
    if (std::isnan(x)) return 0;
    // llround is undefined past the 64-bit range; a chart value that large is already nonsense,
    // so it sticks to the ends instead of wrapping round to the other sign.
    constexpr double kLimit = 9.2e18;
    // The limit lies just under the real maximum of about 9.223e18, so values between the two also
    // go to the end of the range.
    if (x >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (x <= -kLimit) return std::numeric_limits<std::int64_t>::min();
    return std::llround(x);
}

namespace {

// Milliseconds beyond this no longer fit a microsecond duration.
constexpr std::int64_t kMaxAmountMs = std::numeric_limits<std::int64_t>::max() / 1000;

// Clamped before the multiplication, which could otherwise overflow: 1500 ms becomes 1,500,000 µs,
// and anything above 9,223,372,036,854,775 ms is held there.
Duration amountDurationFromMs(std::int64_t ms) {
    return Duration(std::clamp(ms, -kMaxAmountMs, kMaxAmountMs) * 1000);
}

std::string oneDecimalText(double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", x);
    std::string text = buf;
    // A value that rounds to zero from below has no sign of its own.
    if (text == "-0.0") text = "0.0";
    return text;
}

}  // namespace

// Unset custom values count as zero. The initialisers are positional, so they must keep the order
// of ProgressAmount's fields.
ProgressAmount ProgressAmount::ofAccount(const ProgressDebtModel& account) {
    return {account.duration, account.times, account.intValue.value_or(0), account.floatValue.value_or(0.0)};
}

ProgressAmount ProgressAmount::fromLog(const TaskPgrLogModel& entry) {
    return {entry.delta4duration, entry.delta4times, entry.delta4int.value_or(0), entry.delta4float.value_or(0.0)};
}

ProgressAmount ProgressAmount::fromValue(ProgressDebtMode mode, double x) {
    ProgressAmount amount;
    switch (mode) {
        case ProgressDebtMode::count: amount.times = roundProgressValue(x); break;
        case ProgressDebtMode::time: amount.duration = amountDurationFromMs(roundProgressValue(x)); break;
        case ProgressDebtMode::customInt: amount.intValue = roundProgressValue(x); break;
        case ProgressDebtMode::customFloat: amount.floatValue = x; break;
    }
    return amount;
}

// A double holds whole numbers exactly only up to 2^53, so larger counts may lose their last
// digits here.
double ProgressAmount::valueIn(ProgressDebtMode mode) const {
    switch (mode) {
        case ProgressDebtMode::count: return static_cast<double>(times);
        case ProgressDebtMode::time: return static_cast<double>(durationToMs(duration));
        case ProgressDebtMode::customInt: return static_cast<double>(intValue);
        case ProgressDebtMode::customFloat: return floatValue;
    }
    return 0.0;
}

ProgressAmount operator+(const ProgressAmount& a, const ProgressAmount& b) {
    return {a.duration + b.duration, a.times + b.times, a.intValue + b.intValue, a.floatValue + b.floatValue};
}

ProgressAmount operator-(const ProgressAmount& a, const ProgressAmount& b) {
    return {a.duration - b.duration, a.times - b.times, a.intValue - b.intValue, a.floatValue - b.floatValue};
}

double progressLogDeltaIn(const TaskPgrLogModel& entry, ProgressDebtMode mode) {
    return ProgressAmount::fromLog(entry).valueIn(mode);
}

// Count and time ignore the unit; the custom modes append it without a space, so 12.6 with the
// unit "kg" is "13kg" in customInt and "12.6kg" in customFloat.
std::string formatProgressValue(ProgressDebtMode mode, const std::optional<std::string>& unit, double x) {
    switch (mode) {
        case ProgressDebtMode::count: return std::to_string(roundProgressValue(x));
        case ProgressDebtMode::time: return formatDurationCompact(amountDurationFromMs(roundProgressValue(x)));
        case ProgressDebtMode::customInt: return std::to_string(roundProgressValue(x)) + unit.value_or("");
        case ProgressDebtMode::customFloat: return oneDecimalText(x) + unit.value_or("");
    }
    return {};
}

std::string formatProgressAmount(const ProgressAmount& amount, ProgressDebtMode mode,
                                 const std::optional<std::string>& unit) {
    return formatProgressValue(mode, unit, amount.valueIn(mode));
}

std::string formatSignedProgressAmount(const ProgressAmount& amount, ProgressDebtMode mode,
                                       const std::optional<std::string>& unit) {
    // The sign comes from the value and the text from its magnitude, so the minus is written once:
    // -5 with "kg" in customInt becomes "-" and "5kg". Zero and NaN fail both tests and get no
    // sign.
    const double v = amount.valueIn(mode);
    if (v > 0) return "+" + formatProgressValue(mode, unit, v);
    if (v < 0) return "-" + formatProgressValue(mode, unit, -v);
    return formatProgressValue(mode, unit, 0.0);
}

// Reads the stored fields directly instead of going through valueIn(), so large whole numbers keep
// all their digits.
std::string balanceText(const ProgressDebtModel& account) {
    switch (account.mode) {
        case ProgressDebtMode::count: return std::to_string(account.times);
        case ProgressDebtMode::time: return formatDurationCompact(account.duration);
        case ProgressDebtMode::customInt: return std::to_string(account.intValue.value_or(0));
        case ProgressDebtMode::customFloat: return oneDecimalText(account.floatValue.value_or(0.0));
    }
    return {};
}

std::string absBalanceText(const ProgressDebtModel& account) {
    std::string text = balanceText(account);
    // Works on the text, so only a minus in the first position is removed.
    if (!text.empty() && text.front() == '-') text.erase(0, 1);
    return text;
}

bool isNegativeBalance(const ProgressDebtModel& account) {
    // In time mode valueIn() truncates to whole milliseconds, so a balance of -500 µs counts as
    // zero and not as negative.
    return ProgressAmount::ofAccount(account).valueIn(account.mode) < 0;
}

bool needsAttention(const ProgressDebtModel& account) {
    const bool negative = isNegativeBalance(account);
    // At exactly zero a forward account needs attention and a reverse one does not.
    return account.direction == ProgressDebtDirection::reverse ? negative : !negative;
}

// Its branches match needsAttention(): "Behind" and "Over Budget" are the labels of accounts that
// need attention, so a change to one belongs in the other.
std::string progressStatusLabel(ProgressDebtDirection direction, bool negative) {
    if (direction == ProgressDebtDirection::reverse) {
        return negative ? tr("Behind", "落后", "遅れ", "Atrasado") : tr("Ahead", "领先", "先行", "Adelantado");
    }
    return negative ? tr("Saved", "已节省", "節約", "Ahorrado")
                    : tr("Over Budget", "超出预算", "予算超過", "Sobre el presupuesto");
}

ProgressAmount sumProgressLogsSince(const std::vector<TaskPgrLogModel>& entries, std::int64_t sinceMs) {
    // All four parts are added up, so the caller chooses the mode afterwards.
    ProgressAmount sum;
    for (const auto& entry : entries) {
        if (entry.reason == ProgressLogReason::planned || entry.createdAt < sinceMs) continue;
        sum = sum + ProgressAmount::fromLog(entry);
    }
    return sum;
}

std::int64_t startOfLocalDayMs(const DateTime& moment, const ZoneTime& zone) {
    return zone.startOfDay(zone.dateOf(moment)).millisecondsSinceEpoch();
}

ZoneTime progressZoneOf(const std::string& timeZoneName) {
    if (timeZoneName.empty()) return ZoneTime::local();
    // A stored zone name that this machine's tzdata does not know reads the days on the local
    // clock rather than failing every progress screen.
    if (auto zone = ZoneTime::find(timeZoneName)) return *zone;
    return ZoneTime::local();
}

ProgressDaySummary ProgressDaySummary::of(const std::vector<TaskPgrLogModel>& entries, ProgressDebtMode mode,
                                          const ProgressDebtModel& account, std::int64_t dayStartMs) {
    // The opening balance is worked back from the present one: at 50 now, with +20 and -5 booked
    // today, change is 15 and initial is 35. Older entries in the list do no harm, since the sum
    // skips them.
    const ProgressAmount change = sumProgressLogsSince(entries, dayStartMs);
    return {mode, ProgressAmount::ofAccount(account) - change, change};
}

Task<ChangeLogData> loadChangeLogData(AppDatabase& db, Uuid progressId, std::string timeZoneName) {
    ChangeLogData data;
    data.account = co_await db.progressDao().getProgress(progressId);
    if (!data.account) co_return ChangeLogData{};
    data.entries = co_await db.progressDao().logsOfAccountForMode(progressId, data.account->mode);

    // A second read across all modes: data.entries holds only those for the account's mode, while
    // the history may have begun in another. The minimum is searched for, so the order of the rows
    // does not matter.
    const auto all = co_await db.progressDao().logsOfAccount(progressId);
    std::optional<CivilDate> oldestEntryDate;
    if (!all.empty()) {
        const auto oldest = std::min_element(all.begin(), all.end(), [](const auto& a, const auto& b) {
            return a.createdAt < b.createdAt;
        });
        oldestEntryDate = progressZoneOf(timeZoneName).dateOf(DateTime::fromEpochMillis(oldest->createdAt));
    }
    std::optional<std::string> taskZone;
    // An empty name is passed on as no zone at all.
    if (!timeZoneName.empty()) taskZone = timeZoneName;
    const auto earliestTask = co_await db.taskOrderDao().earliestTaskDate(taskZone);

    // The earlier of two known dates; with one missing the other is taken, and with neither the
    // date stays empty.
    if (oldestEntryDate && earliestTask) data.earliestDate = std::min(*oldestEntryDate, *earliestTask);
    else data.earliestDate = oldestEntryDate ? oldestEntryDate : earliestTask;
    co_return data;
}

Task<RecentChangesData> loadRecentChanges(AppDatabase& db, ProgressDebtModel initialAccount,
                                          ProgressDebtMode currentMode, std::string timeZoneName) {
    RecentChangesData result;
    if (!initialAccount.uuid) co_return result;
    // Computed once and used for both the query and the summary, so the two agree even if midnight
    // passes while the queries run.
    const std::int64_t dayStart = startOfLocalDayMs(DateTime::now(), progressZoneOf(timeZoneName));
    result.entries = co_await db.progressDao().recentLogsForMode(*initialAccount.uuid, currentMode, dayStart);
    result.data = co_await loadChangeLogData(db, *initialAccount.uuid, timeZoneName);
    result.summary = ProgressDaySummary::of(result.entries, currentMode, initialAccount, dayStart);
    co_return result;
}

}  // namespace ksv
