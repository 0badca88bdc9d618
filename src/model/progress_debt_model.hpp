// A progress account: a running balance and a running total of time, of a count, or of a custom
// integer or real amount, which tasks, plans, manual adjustments and transfers book against. One
// row of task_progress_situations as the progress screens and the bookings handle it.
//
// Which columns hold the balance and the total depends on the mode: count uses times and
// timesSum, time uses duration and durationSum (milliseconds), customInt intValue and intSum,
// customFloat floatValue and floatSum.
//
// JSON: all 19 keys in field order, none as null; "duration" and "durationSum" as whole
// milliseconds, the mode by its value name ("customInt"), the time stamps as ISO texts, "sync"
// as the SyncModel object. Reading: a missing or null key keeps the default; a value of the
// wrong type is a JsonTypeError, an unknown mode or direction the enum decoder's ArgumentError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "model/enums.hpp"
#include "model/record.hpp"
#include "model/sync_model.hpp"

namespace ksv {

// No more accounts than this may be live (not in the trash) at once.
inline constexpr std::int64_t kMaxLiveProgressAccounts = 10;

struct ProgressDebtModel {
    static constexpr std::string_view kRecordName = "ProgressDebtModel";

    std::optional<Uuid> uuid;
    std::string name;
    std::string desc;
    Duration duration{0};
    std::optional<std::string> unit;
    ProgressDebtMode mode = ProgressDebtMode::time;
    std::optional<std::int64_t> intValue;
    std::optional<double> floatValue;
    ProgressDebtDirection direction = ProgressDebtDirection::reverse;
    std::int64_t seq = 0;
    bool deleted = false;
    std::int64_t times = 0;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;
    SyncModel sync;
    std::int64_t intSum = 0;
    double floatSum = 0.0;
    // Milliseconds, the stored number itself.
    std::int64_t durationSum = 0;
    std::int64_t timesSum = 0;

    static constexpr auto fields = std::make_tuple(
        field("uuid", &ProgressDebtModel::uuid), field("name", &ProgressDebtModel::name),
        field("desc", &ProgressDebtModel::desc), field("duration", &ProgressDebtModel::duration),
        field("unit", &ProgressDebtModel::unit), field("mode", &ProgressDebtModel::mode),
        field("intValue", &ProgressDebtModel::intValue), field("floatValue", &ProgressDebtModel::floatValue),
        field("direction", &ProgressDebtModel::direction), field("seq", &ProgressDebtModel::seq),
        field("deleted", &ProgressDebtModel::deleted), field("times", &ProgressDebtModel::times),
        field("createdAt", &ProgressDebtModel::createdAt), field("updatedAt", &ProgressDebtModel::updatedAt),
        field("sync", &ProgressDebtModel::sync), field("intSum", &ProgressDebtModel::intSum),
        field("floatSum", &ProgressDebtModel::floatSum), field("durationSum", &ProgressDebtModel::durationSum),
        field("timesSum", &ProgressDebtModel::timesSum));

    friend bool operator==(const ProgressDebtModel& a, const ProgressDebtModel& b) { return fieldsEqual(a, b); }

    // A new account as the new-account sheet makes it: nothing booked, direction reverse, not
    // stored yet.
    static ProgressDebtModel create(std::string name, ProgressDebtMode mode, bool enableSync, std::int64_t seq);

    nlohmann::ordered_json toJson() const;
    static ProgressDebtModel fromJson(const nlohmann::ordered_json& value);
};

// Whole milliseconds of a duration, truncated toward zero (-1,999 µs is -1 ms).
std::int64_t durationToMs(Duration d);
// FormatError when the milliseconds do not fit a duration.
Duration durationFromMs(std::int64_t ms);

}  // namespace ksv
