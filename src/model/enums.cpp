/*
 * Converts enumeration values to and from the texts, positions and codes used in storage, routes
 * and JSON. Column and preference readers turn unknown input into a fixed fallback value, so a row
 * with an unfamiliar text still loads. Plan status codes are strict instead: both directions
 * search kPlanStatusCodes and throw when nothing fits.
 */
#include "model/enums.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "model/clipped_text.hpp"
#include "platform/errors.hpp"

namespace ksv {

SyncStatus syncStatusFromColumn(std::string_view text) {
    return enumByName<SyncStatus>(text).value_or(SyncStatus::pending);
}

PgReason pgReasonFromColumn(std::string_view text) {
    return text == "proposed" ? PgReason::proposed : PgReason::planned;
}

ClippingTitleStatus clippingTitleStatusFromColumn(std::string_view text) {
    if (text == "processed") return ClippingTitleStatus::processed;
    if (text == "failed") return ClippingTitleStatus::failed;
    return ClippingTitleStatus::unprocessed;
}

namespace {
// Indexed by the enumeration's position, so the texts must stand in the declared order of
// ProgressDebtMode. The assertion below checks only the count; swapping two entries would compile
// and silently change what stored rows mean.
constexpr std::array<std::string_view, 4> kModeColumnTexts{"count", "time", "custom_int", "custom_float"};
static_assert(kModeColumnTexts.size() == enumCount<ProgressDebtMode>());
}  // namespace

std::string_view progressDebtModeColumnText(ProgressDebtMode mode) { return kModeColumnTexts[enumIndex(mode)]; }

ProgressDebtMode progressDebtModeFromColumn(std::string_view text) {
    for (std::size_t i = 0; i < kModeColumnTexts.size(); ++i)
        if (kModeColumnTexts[i] == text) return static_cast<ProgressDebtMode>(i);
    return ProgressDebtMode::time;
}

ProgressDebtDirection progressDebtDirectionFromColumn(std::string_view text) {
    return text == "forward" ? ProgressDebtDirection::forward : ProgressDebtDirection::reverse;
}

ProgressLogReason progressLogReasonFromStored(std::optional<std::string_view> text) {
    if (!text) return ProgressLogReason::manualAdjust;
    return enumByName<ProgressLogReason>(*text).value_or(ProgressLogReason::manualAdjust);
}

CountdownState countdownStateFromStored(std::string_view text) {
    return enumByName<CountdownState>(text).value_or(CountdownState::unused);
}

// A missing position and one outside the declared range, such as -1 or 3, both give the default.
TimelinePosition timelinePositionFromStored(std::optional<std::int64_t> position) {
    if (!position) return kDefaultTimelinePosition;
    return enumByIndex<TimelinePosition>(*position).value_or(kDefaultTimelinePosition);
}

std::optional<std::string_view> draftTypeRouteText(DraftType type) {
    switch (type) {
        case DraftType::task: return "task";
        case DraftType::plan: return "plan";
        case DraftType::category: return "catg";
        case DraftType::progress: return "progress";
        case DraftType::clipping: return "clipping";
        case DraftType::planPack: return "planPack";
        // These kinds are listed rather than left to a default label, so a compiler that warns
        // about unhandled enumerators can point out a newly added kind.
        case DraftType::ptask:
        case DraftType::trigger:
        case DraftType::planPackVariable: return std::nullopt;
    }
    return std::nullopt;
}

int planStatusCode(PlanStatus status) {
    for (const auto& [s, code] : kPlanStatusCodes)
        if (s == status) return code;
    // Reached when a value has no row in the table, so a new PlanStatus needs its code added there
    // too.
    throw StateError("PlanStatus without a code: " + std::string(enumName(status)));
}

PlanStatus planStatusFromCode(std::int64_t code) {
    for (const auto& [s, c] : kPlanStatusCodes)
        if (c == code) return s;
    throw StateError("No PlanStatus has the code " + std::to_string(code));
}

namespace {
// One body for both JSON types, which differ in how they order object keys.
template <typename Json>
PlanStatus planStatusOf(const Json& value) {
    if (value.is_number_integer()) {
        // Checked before the signed read, which would wrap: 18446744073709551615 would become -1
        // and the error would name the wrong code.
        if (value.is_number_unsigned() && value.template get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw StateError("No PlanStatus has the code " + value.dump());
        return planStatusFromCode(value.template get<std::int64_t>());
    }
    // Floating-point numbers land here too, so 1.0 is refused although 1 is a code.
    const std::string shown = value.is_string() ? value.template get_ref<const std::string&>() : value.dump();
    throw ArgumentError("Invalid PlanStatus value: " + clippedText(shown));
}
}  // namespace

PlanStatus planStatusFromJson(const nlohmann::ordered_json& value) { return planStatusOf(value); }
PlanStatus planStatusFromJson(const nlohmann::json& value) { return planStatusOf(value); }

}  // namespace ksv
