// The amounts every progress screen shows: the four-part ProgressAmount, its value in an
// account's mode, the texts of a value, of a signed amount and of a balance, and how a balance
// is judged ("Behind", "Ahead", "Saved", "Over Budget"). Also the day's summary and the two
// loaders behind the account page's recent changes and the change log page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/enums.hpp"
#include "model/progress_debt_model.hpp"
#include "model/task_pgr_log_model.hpp"
#include "model/civil_date.hpp"
#include "model/date_time.hpp"
#include "model/zone_time.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;

struct ProgressAmount {
    Duration duration{0};
    std::int64_t times = 0;
    std::int64_t intValue = 0;
    double floatValue = 0.0;

    static ProgressAmount ofAccount(const ProgressDebtModel& account);
    static ProgressAmount fromLog(const TaskPgrLogModel& entry);
    // The amount whose part for `mode` holds x (rounded half away from zero, except the real
    // part) and whose other parts are zero; a time value is in milliseconds.
    static ProgressAmount fromValue(ProgressDebtMode mode, double x);
    // The value in the mode's own unit: times, whole milliseconds (truncated toward zero),
    // intValue or floatValue.
    double valueIn(ProgressDebtMode mode) const;

    friend ProgressAmount operator+(const ProgressAmount& a, const ProgressAmount& b);
    friend ProgressAmount operator-(const ProgressAmount& a, const ProgressAmount& b);
    friend bool operator==(const ProgressAmount&, const ProgressAmount&) = default;
};

// x rounded half away from zero, held to the 64-bit range (NaN is 0).
std::int64_t roundProgressValue(double x);
// An entry's delta as a value of the mode (ProgressAmount::fromLog(entry).valueIn(mode)).
double progressLogDeltaIn(const TaskPgrLogModel& entry, ProgressDebtMode mode);

// The text of x in the mode: a whole number, a compact duration ("0s" for zero), or a custom
// number (one decimal for real ones) followed directly by the unit.
std::string formatProgressValue(ProgressDebtMode mode, const std::optional<std::string>& unit, double x);
std::string formatProgressAmount(const ProgressAmount& amount, ProgressDebtMode mode,
                                 const std::optional<std::string>& unit = std::nullopt);
// With "+" or "-" written once in front of the number; zero has no sign.
std::string formatSignedProgressAmount(const ProgressAmount& amount, ProgressDebtMode mode,
                                       const std::optional<std::string>& unit = std::nullopt);
// The balance without unit, and the same with one leading "-" removed.
std::string balanceText(const ProgressDebtModel& account);
std::string absBalanceText(const ProgressDebtModel& account);
bool isNegativeBalance(const ProgressDebtModel& account);
// A reverse account below zero, a forward account at zero or above.
bool needsAttention(const ProgressDebtModel& account);
// "Behind", "Ahead", "Saved" or "Over Budget", in the current language.
std::string progressStatusLabel(ProgressDebtDirection direction, bool negative);

// What the entries booked since `sinceMs` (epoch milliseconds, inclusive); planned bookings are
// left out.
ProgressAmount sumProgressLogsSince(const std::vector<TaskPgrLogModel>& entries, std::int64_t sinceMs);
// The start of `moment`'s calendar day in `zone`: the zone's real local midnight (the first
// instant of the day when midnight is skipped), not the moment's offset applied to midnight.
std::int64_t startOfLocalDayMs(const DateTime& moment, const ZoneTime& zone);

// The zone that progress days are counted in: the named one, the machine's local zone when the
// name is empty or unknown to tzdata.
ZoneTime progressZoneOf(const std::string& timeZoneName);

struct ProgressDaySummary {
    ProgressDebtMode mode = ProgressDebtMode::time;
    ProgressAmount initial;
    ProgressAmount change;

    static ProgressDaySummary of(const std::vector<TaskPgrLogModel>& entries, ProgressDebtMode mode,
                                 const ProgressDebtModel& account, std::int64_t dayStartMs);
};

struct ChangeLogData {
    std::optional<ProgressDebtModel> account;
    // Newest first, the entries that matter for the account's mode.
    std::vector<TaskPgrLogModel> entries;
    // The first day of the account's history: its oldest entry or the earliest task, whichever
    // is earlier.
    std::optional<CivilDate> earliestDate;
};

// The empty form for an unknown account.
Task<ChangeLogData> loadChangeLogData(AppDatabase& db, Uuid progressId, std::string timeZoneName);

struct RecentChangesData {
    ChangeLogData data;
    // Today's entries that matter for the current mode, newest first, then up to 3 older ones.
    std::vector<TaskPgrLogModel> entries;
    ProgressDaySummary summary;
};

// The account page's recent changes: `initialAccount` is the stored account the page opened
// (its uuid is read), `currentMode` the mode the page shows now. Today starts at the zone's
// local midnight. An account without uuid gives the empty result.
Task<RecentChangesData> loadRecentChanges(AppDatabase& db, ProgressDebtModel initialAccount,
                                          ProgressDebtMode currentMode, std::string timeZoneName);

}  // namespace ksv
