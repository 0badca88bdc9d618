// Enumerations: names, indexes and text forms; exact-name lookup; the stored forms with their
// fallbacks; the JSON decoder's error text; and the plan status code table.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "model/enums.hpp"
#include "platform/errors.hpp"

using namespace ksv;
using nlohmann::ordered_json;

namespace {
template <typename E>
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "no error";
}
}  // namespace

// The names come from the declaration itself; a split or trim slip would show here.
TEST(EnumsTest, NamesIndexesAndTexts) {
    EXPECT_EQ(enumNamesJoined<SyncStatus>(), "pending, applied, rejected, ignore, conflict");
    EXPECT_EQ(enumNamesJoined<ProgressLogReason>(),
              "taskDurationChanged, taskDeleted, taskCopied, taskRestored, taskLink, taskUnlink, manualAdjust, "
              "revert, transfer, planned, proposed");
    EXPECT_EQ(enumNamesJoined<DraftType>(),
              "task, ptask, plan, category, trigger, progress, clipping, planPack, planPackVariable");
    EXPECT_EQ(enumText(SyncStatus::pending), "SyncStatus.pending");
    EXPECT_EQ(enumText(PgReason::planned), "PgReason.planned");
    EXPECT_EQ(enumText(ProgressDebtMode::customInt), "ProgressDebtMode.customInt");
    EXPECT_EQ(enumIndex(TimelinePosition::none), 2u);
    EXPECT_EQ(enumName(PlanPackVarType::date), "date");
    EXPECT_EQ(enumCount<EasyTriggerPattern>(), 6u);
    // A sync pass's state prints under the row status's name.
    EXPECT_EQ(enumText(SyncRunStatus::running), "SyncStatus.running");
    EXPECT_EQ(enumText(SyncRunStatus::idle).rfind("SyncStatus.", 0), 0u);
}

// Lookup by name is exact: a name differing only in case finds nothing.
TEST(EnumsTest, ExactNameLookup) {
    EXPECT_EQ(enumByName<SyncStatus>("conflict"), SyncStatus::conflict);
    EXPECT_EQ(enumByName<SyncStatus>("Pending"), std::nullopt);
    EXPECT_EQ(enumByName<SyncStatus>("pending "), std::nullopt);
    EXPECT_EQ(enumByName<TaskType>("pTask"), TaskType::pTask);
    EXPECT_EQ(enumByName<TaskType>("ptask"), std::nullopt);
    for (auto v : enumValues<CountdownState>()) EXPECT_EQ(enumByName<CountdownState>(enumName(v)), v);
}

// Each stored form reads its texts and falls back where unknown text must not fail a row.
TEST(EnumsTest, StoredFormsAndFallbacks) {
    EXPECT_EQ(syncStatusFromColumn("applied"), SyncStatus::applied);
    EXPECT_EQ(syncStatusFromColumn("APPLIED"), SyncStatus::pending);
    EXPECT_EQ(pgReasonFromColumn("proposed"), PgReason::proposed);
    EXPECT_EQ(pgReasonFromColumn("planned"), PgReason::planned);
    EXPECT_EQ(pgReasonFromColumn("Proposed"), PgReason::planned);
    EXPECT_EQ(clippingTitleStatusFromColumn("processed"), ClippingTitleStatus::processed);
    EXPECT_EQ(clippingTitleStatusFromColumn("failed"), ClippingTitleStatus::failed);
    EXPECT_EQ(clippingTitleStatusFromColumn(""), ClippingTitleStatus::unprocessed);
    EXPECT_EQ(progressDebtDirectionFromColumn("forward"), ProgressDebtDirection::forward);
    EXPECT_EQ(progressDebtDirectionFromColumn("sideways"), ProgressDebtDirection::reverse);
    EXPECT_EQ(progressLogReasonFromStored(std::nullopt), ProgressLogReason::manualAdjust);
    EXPECT_EQ(progressLogReasonFromStored("gone"), ProgressLogReason::manualAdjust);
    EXPECT_EQ(progressLogReasonFromStored("transfer"), ProgressLogReason::transfer);
    EXPECT_EQ(countdownStateFromStored("positiveTiming"), CountdownState::positiveTiming);
    EXPECT_EQ(countdownStateFromStored("running"), CountdownState::unused);
    EXPECT_EQ(timelinePositionFromStored(2), TimelinePosition::none);
    EXPECT_EQ(timelinePositionFromStored(0), TimelinePosition::left);
    EXPECT_EQ(timelinePositionFromStored(std::nullopt), TimelinePosition::none);
    EXPECT_EQ(timelinePositionFromStored(7), TimelinePosition::none);
    EXPECT_EQ(timelinePositionFromStored(-1), TimelinePosition::none);
}

// The mode column uses snake case while JSON uses the names; neither form reads as the other.
TEST(EnumsTest, ProgressDebtModeColumn) {
    for (auto m : enumValues<ProgressDebtMode>()) EXPECT_EQ(progressDebtModeFromColumn(progressDebtModeColumnText(m)), m);
    EXPECT_EQ(progressDebtModeColumnText(ProgressDebtMode::customInt), "custom_int");
    EXPECT_EQ(progressDebtModeColumnText(ProgressDebtMode::customFloat), "custom_float");
    EXPECT_EQ(progressDebtModeFromColumn("customInt"), ProgressDebtMode::time);
    EXPECT_EQ(progressDebtModeFromColumn("CUSTOM_INT"), ProgressDebtMode::time);
    EXPECT_EQ(progressDebtModeFromColumn("count"), ProgressDebtMode::count);
    EXPECT_EQ(enumFromJson<ProgressDebtMode>(ordered_json("customInt")), ProgressDebtMode::customInt);
    EXPECT_THROW(enumFromJson<ProgressDebtMode>(ordered_json("custom_int")), ArgumentError);
}

// The JSON decoder gives none for null and the exact error text for any unknown value.
TEST(EnumsTest, JsonDecoder) {
    EXPECT_EQ(enumFromJson<AssignTarget>(ordered_json(nullptr)), std::nullopt);
    EXPECT_EQ(enumFromJson<AssignChannel>(ordered_json("email")), AssignChannel::email);
    EXPECT_EQ(errorOf<ArgumentError>([] { enumFromJson<SyncStatus>(ordered_json("done")); }),
              "`done` is not one of the supported values: pending, applied, rejected, ignore, conflict");
    EXPECT_EQ(errorOf<ArgumentError>([] { enumFromJson<PgReason>(ordered_json(3)); }),
              "`3` is not one of the supported values: planned, proposed");
    EXPECT_EQ(errorOf<ArgumentError>([] { enumFromJson<PlanPackVarType>(ordered_json("String")); }),
              "`String` is not one of the supported values: string, integer, boolean, duration, time, date");
    EXPECT_EQ(errorOf<ArgumentError>([] { enumFromJson<AssignTarget>(nlohmann::json("me")); }),
              "`me` is not one of the supported values: myself, machine, nobody");
}

// Codes come from the one table; unknown codes and non-integers fail with their own errors.
TEST(EnumsTest, PlanStatusCodes) {
    std::set<int> codes;
    for (auto s : enumValues<PlanStatus>()) {
        EXPECT_EQ(planStatusFromCode(planStatusCode(s)), s);
        codes.insert(planStatusCode(s));
    }
    EXPECT_EQ(codes.size(), enumCount<PlanStatus>());
    EXPECT_EQ(planStatusCode(PlanStatus::beenHandled), 0);
    EXPECT_EQ(planStatusCode(PlanStatus::catchException), 4);
    EXPECT_EQ(planStatusFromJson(ordered_json(3)), PlanStatus::delayOutput);
    EXPECT_EQ(errorOf<StateError>([] { planStatusFromJson(ordered_json(9)); }), "No PlanStatus has the code 9");
    EXPECT_EQ(errorOf<StateError>([] { planStatusFromJson(ordered_json(UINT64_MAX)); }),
              "No PlanStatus has the code 18446744073709551615");
    EXPECT_EQ(errorOf<ArgumentError>([] { planStatusFromJson(ordered_json("1")); }), "Invalid PlanStatus value: 1");
    EXPECT_EQ(errorOf<ArgumentError>([] { planStatusFromJson(ordered_json(1.0)); }), "Invalid PlanStatus value: 1.0");
    EXPECT_EQ(errorOf<ArgumentError>([] { planStatusFromJson(nlohmann::json(nullptr)); }),
              "Invalid PlanStatus value: null");
}

// Only the six kinds with conflict resolution have a route text.
TEST(EnumsTest, DraftTypeRouteTexts) {
    std::map<DraftType, std::optional<std::string_view>> expected{
        {DraftType::task, "task"},         {DraftType::ptask, std::nullopt},    {DraftType::plan, "plan"},
        {DraftType::category, "catg"},     {DraftType::trigger, std::nullopt},  {DraftType::progress, "progress"},
        {DraftType::clipping, "clipping"}, {DraftType::planPack, "planPack"},   {DraftType::planPackVariable, std::nullopt},
    };
    for (auto t : enumValues<DraftType>()) EXPECT_EQ(draftTypeRouteText(t), expected.at(t)) << enumName(t);
}
