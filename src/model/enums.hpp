// The closed enumerations of the application, each with its values in declared order, and the
// stored forms that differ from a value's name or fall back to a value on unknown text. JSON
// documents read them with enumFromJson (enum_info.hpp), which refuses unknown names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "model/enum_info.hpp"

namespace ksv {

// ---- data model and database -----------------------------------------------------------------

KSV_ENUM(SyncStatus, pending, applied, rejected, ignore, conflict);
KSV_ENUM(TaskType, pTask, task);
KSV_ENUM(PgReason, planned, proposed);
KSV_ENUM(ClippingTitleStatus, unprocessed, processed, failed);
KSV_ENUM(ProgressDebtMode, count, time, customInt, customFloat);
KSV_ENUM(ProgressDebtDirection, reverse, forward);
KSV_ENUM(ProgressLogReason, taskDurationChanged, taskDeleted, taskCopied, taskRestored, taskLink, taskUnlink,
         manualAdjust, revert, transfer, planned, proposed);
KSV_ENUM(PlanStatus, beenHandled, shouldOutput, shouldDelay, delayOutput, catchException);
KSV_ENUM(AssignTarget, myself, machine, nobody);
KSV_ENUM(AssignChannel, app, web, email, api, nothing);
KSV_ENUM(PlanPackVarType, string, integer, boolean, duration, time, date);
KSV_ENUM(TimelinePosition, left, right, none);
KSV_ENUM(CountdownState, unused, preparation, inProgress, paused, positiveTiming, ended);
KSV_ENUM(EasyTriggerPattern, daily, weekly, monthly, yearly, whatIf, outOfScope);
KSV_ENUM(UserPrefChange, localChanged, applied);

// ---- plan engine and plan editor -------------------------------------------------------------

KSV_ENUM(AtForm, clock, order, wordOffset);
KSV_ENUM(AtPrecision, exact, approx);
KSV_ENUM(AtOrder, before, after);
KSV_ENUM(PeriodAttr, day, week, month, year);
KSV_ENUM(CommonPickerMode, month, year, whatIf);
KSV_ENUM(DraftType, task, ptask, plan, category, trigger, progress, clipping, planPack, planPackVariable);

// ---- screens and services --------------------------------------------------------------------

KSV_ENUM(AppMode, normal, widget);
// Stored by index in "settings_theme_mode".
KSV_ENUM(ThemeMode, system, light, dark);
KSV_ENUM(WhichItem, task, plan, progress);
KSV_ENUM(JournalEntryKind, task, emptyDay, emptyRange, startTerminal, terminal);
KSV_ENUM(DateType, past, today, future, unspecified);
KSV_ENUM(TimelineConflict, none, overlap, crossing, freeTime);
KSV_ENUM(TimerDisplayMode, countDown, countUp, paused);
KSV_ENUM(ProgressValueKind, value, total);
KSV_ENUM(SyncConnectionState, connected, disconnected, paused, closed);
KSV_ENUM(SyncTransferDirection, upload, download, none);
// A sync pass's state prints under the row status's enumeration name: "SyncStatus.running".
KSV_ENUM_AS(SyncRunStatus, "SyncStatus", idle, running, completed, failed);
// The full-upload dialog's choice when no encryption key is set.
KSV_ENUM(EncryptAction, generate, none);

// ---- stored forms ----------------------------------------------------------------------------

// Column sync_status: an unknown text reads as pending.
SyncStatus syncStatusFromColumn(std::string_view text);
// Column pg_reason: anything but "proposed" reads as planned.
PgReason pgReasonFromColumn(std::string_view text);
// Column clipping_items.processed_status: unknown or empty reads as unprocessed.
ClippingTitleStatus clippingTitleStatusFromColumn(std::string_view text);
// Column task_progress_situations.mode stores snake case ("custom_int"); JSON uses the names.
std::string_view progressDebtModeColumnText(ProgressDebtMode mode);
// Any text but the four column texts (case-sensitive) reads as time.
ProgressDebtMode progressDebtModeFromColumn(std::string_view text);
// Column task_progress_situations.direction: anything but "forward" reads as reverse.
ProgressDebtDirection progressDebtDirectionFromColumn(std::string_view text);
// Column and JSON reason of a progress log: missing or unknown reads as manualAdjust.
ProgressLogReason progressLogReasonFromStored(std::optional<std::string_view> text);
// Persisted countdown list: an unknown text reads as unused.
CountdownState countdownStateFromStored(std::string_view text);
// Preference "settings_timeline_position" holds the position; none when missing. A position
// that names no value (a damaged or foreign preference) also reads as none.
TimelinePosition timelinePositionFromStored(std::optional<std::int64_t> position);
inline constexpr TimelinePosition kDefaultTimelinePosition = TimelinePosition::none;

// The route text of the conflict-resolution page ("syncResolve") for the kinds it serves; none
// for the kinds that offer no conflict resolution.
std::optional<std::string_view> draftTypeRouteText(DraftType type);

// ---- plan status codes ------------------------------------------------------------------------

// The codes the inference service's plan states carry, and that plan-state rows store. Rows keep
// the code, not the position, so the table is the only place the numbers live.
inline constexpr std::array<std::pair<PlanStatus, int>, 5> kPlanStatusCodes{{
    {PlanStatus::beenHandled, 0},
    {PlanStatus::shouldOutput, 1},
    {PlanStatus::shouldDelay, 2},
    {PlanStatus::delayOutput, 3},
    {PlanStatus::catchException, 4},
}};

int planStatusCode(PlanStatus status);
// StateError "No PlanStatus has the code <n>" for a code no value carries.
PlanStatus planStatusFromCode(std::int64_t code);
// A JSON value from the service: an integer code as above; anything else is ArgumentError
// "Invalid PlanStatus value: <value>".
PlanStatus planStatusFromJson(const nlohmann::ordered_json& value);
PlanStatus planStatusFromJson(const nlohmann::json& value);

}  // namespace ksv
