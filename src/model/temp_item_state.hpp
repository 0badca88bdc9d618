// The draft of a task or plan being added: what the user typed and chose so far. It outlives the
// add sheet and goes back to its initial value only when the code that consumes it clears it.
// The task draft starts on unsetDate() (no date chosen yet); the plan draft has no date at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "model/date_time.hpp"
#include "model/enums.hpp"
#include "model/record.hpp"
#include "model/unset_date.hpp"
#include "model/uuid.hpp"
#include "platform/clock.hpp"

namespace ksv {

struct TempItemState {
    static constexpr std::string_view kRecordName = "TempItemState";

    std::string content;
    std::optional<Duration> timeTaken;
    std::optional<DateTime> selectedTime;
    std::optional<DateTime> selectedDate;
    bool reminder = false;
    std::optional<Uuid> categoryUuid;
    std::optional<Uuid> progressId;
    std::optional<PgReason> pgReason;
    std::optional<std::string> timezone;
    bool enableSync = true;

    static constexpr auto fields = std::make_tuple(
        field("content", &TempItemState::content), field("timeTaken", &TempItemState::timeTaken),
        field("selectedTime", &TempItemState::selectedTime), field("selectedDate", &TempItemState::selectedDate),
        field("reminder", &TempItemState::reminder), field("categoryUuid", &TempItemState::categoryUuid),
        field("progressId", &TempItemState::progressId), field("pgReason", &TempItemState::pgReason),
        field("timezone", &TempItemState::timezone), field("enableSync", &TempItemState::enableSync));
    friend bool operator==(const TempItemState&, const TempItemState&) = default;

    static TempItemState taskDraft() {
        TempItemState s;
        s.selectedDate = unsetDate();
        return s;
    }
    static TempItemState planDraft() { return TempItemState{}; }
};

}  // namespace ksv
