// Progress accounts and their log entries as values: JSON forms (milliseconds for accounts,
// microseconds and a decimal text for log entries), reading them back, and the millisecond
// conversion of durations.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/progress_booking.hpp"
#include "model/progress_debt_model.hpp"
#include "model/task_pgr_log_model.hpp"
#include "platform/errors.hpp"

using namespace ksv;
using nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

ProgressDebtModel sampleProgressAccount() {
    ProgressDebtModel a = ProgressDebtModel::create("Reading", ProgressDebtMode::customInt, false, 2049);
    a.uuid = Uuid::fromJson(ordered_json("AZN4YxB7d7CBQZ8bGk4u6g=="));
    a.duration = 90min;
    a.unit = "pages";
    a.intValue = 7;
    a.times = 3;
    a.intSum = 40;
    a.durationSum = 5400000;
    a.timesSum = 4;
    a.createdAt = DateTime::utc(2026, 3, 1, 8, 30);
    return a;
}

}  // namespace

// Keys out of order, a duration written in microseconds or seconds, the column's snake-case mode
// text leaking into JSON, or a real total written as an integer.
TEST(ProgressDebtModelTest, JsonFormHasAllKeysInOrderWithMilliseconds) {
    const ordered_json j = sampleProgressAccount().toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"uuid", "name", "desc", "duration", "unit", "mode", "intValue",
                                              "floatValue", "direction", "seq", "deleted", "times", "createdAt",
                                              "updatedAt", "sync", "intSum", "floatSum", "durationSum", "timesSum"}));
    EXPECT_EQ(j["duration"], 5400000);
    EXPECT_EQ(j["mode"], "customInt");
    EXPECT_EQ(j["direction"], "reverse");
    EXPECT_TRUE(j["floatValue"].is_null());
    EXPECT_TRUE(j["updatedAt"].is_null());
    EXPECT_EQ(j["createdAt"], "2026-03-01T08:30:00.000Z");
    EXPECT_EQ(j["floatSum"].dump(), "0.0");
    EXPECT_EQ(j["sync"]["enableSync"], false);
}

// A field lost or changed on the way through JSON.
TEST(ProgressDebtModelTest, JsonReadsBackToAnEqualAccount) {
    ProgressDebtModel a = sampleProgressAccount();
    a.floatValue = -2.5;
    a.mode = ProgressDebtMode::customFloat;
    a.direction = ProgressDebtDirection::forward;
    EXPECT_EQ(ProgressDebtModel::fromJson(ordered_json::parse(a.toJson().dump())), a);
    EXPECT_EQ(ProgressDebtModel::fromJson(ordered_json::object()), ProgressDebtModel{});
    EXPECT_THROW(ProgressDebtModel::fromJson(ordered_json::parse(R"({"mode":"custom_int"})")), ArgumentError);
    EXPECT_THROW(ProgressDebtModel::fromJson(ordered_json::parse(R"({"duration":"90"})")), JsonTypeError);
    EXPECT_THROW(ProgressDebtModel::fromJson(ordered_json::parse(R"({"duration":9223372036854775807})")), FormatError);
}

// Rounding toward the past instead of toward zero, or an overflow on a huge stored number.
TEST(ProgressDebtModelTest, MillisecondsTruncateTowardZero) {
    EXPECT_EQ(durationToMs(Duration(1999)), 1);
    EXPECT_EQ(durationToMs(Duration(-1999)), -1);
    EXPECT_EQ(durationFromMs(90000), 90s);
    EXPECT_THROW(durationFromMs(INT64_MAX / 10), FormatError);
}

// A log entry's duration written as milliseconds like the column, or createdAt as a number.
TEST(TaskPgrLogModelTest, JsonFormUsesMicrosecondsAndADecimalText) {
    TaskPgrLogModel e;
    e.uuid = Uuid::generate();
    e.progressId = Uuid::generate();
    e.delta4duration = 1500ms;
    e.delta4times = -1;
    e.reason = ProgressLogReason::transfer;
    e.createdAt = 1767225600123;
    const ordered_json j = e.toJson();
    EXPECT_EQ(j["delta4duration"], 1500000);
    EXPECT_EQ(j["createdAt"], "1767225600123");
    EXPECT_EQ(j["reason"], "transfer");
    EXPECT_TRUE(j["delta4int"].is_null());
    EXPECT_TRUE(j["relatedTaskId"].is_null());
    EXPECT_EQ(j.begin().key(), "uuid");
    EXPECT_EQ(TaskPgrLogModel::fromJson(ordered_json::parse(j.dump())), e);
    EXPECT_THROW(TaskPgrLogModel::fromJson(ordered_json::parse(R"({"uuid":null})")), JsonTypeError);
}

// An entry counted for a mode whose figure it does not change (or missed for one it does).
TEST(TaskPgrLogModelTest, EntriesAffectOnlyTheModesTheyChange) {
    TaskPgrLogModel onlyTime;
    onlyTime.delta4duration = 1s;
    TaskPgrLogModel zeroReal;
    zeroReal.delta4float = 0.0;
    zeroReal.delta4int = 2;
    EXPECT_TRUE(onlyTime.affects(ProgressDebtMode::time));
    EXPECT_FALSE(onlyTime.affects(ProgressDebtMode::count));
    EXPECT_FALSE(zeroReal.affects(ProgressDebtMode::customFloat));
    EXPECT_TRUE(zeroReal.affects(ProgressDebtMode::customInt));
}

// A planned task moving the balance, or a transfer moving the totals.
TEST(ProgressBookingTest, ReasonsPickTheFiguresTheyMove) {
    const struct {
        ProgressLogReason reason;
        bool totals, balance;
    } cases[] = {{ProgressLogReason::planned, true, false},
                 {ProgressLogReason::transfer, false, true},
                 {ProgressLogReason::proposed, true, true},
                 {ProgressLogReason::taskDeleted, true, true}};
    for (const auto& c : cases) {
        const ProgressBookingFlags f = bookingFlagsFor(c.reason);
        EXPECT_EQ(f.changeTotals, c.totals) << enumName(c.reason);
        EXPECT_EQ(f.changeBalance, c.balance) << enumName(c.reason);
    }
}
