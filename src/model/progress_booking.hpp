// One booking against a progress account: the deltas, why, and which of the account's two
// figures it moves (the balance, the totals, or both). Every change of an account's figures is
// one such booking, written with its log entry (ProgressDao::applyDelta).
//
// The deltas are named fields, so that an integer delta and a real delta cannot trade places:
//     dao.applyDelta(tx, {.progressId = id, .reason = ProgressLogReason::planned,
//                         .changeTotals = true, .changeBalance = false,
//                         .delta = {.durationDelta = 30min, .timesDelta = 1}});
#pragma once

#include <cstdint>
#include <optional>

#include "model/enums.hpp"
#include "model/uuid.hpp"
#include "platform/clock.hpp"

namespace ksv {

// What one booking adds. An absent integer or real delta leaves that amount as it is (an
// absent balance stays absent); the log entry records them as given.
struct ProgressDelta {
    Duration durationDelta{0};
    std::optional<double> floatDelta{};
    std::optional<std::int64_t> intDelta{};
    std::int64_t timesDelta = 0;
    friend bool operator==(const ProgressDelta&, const ProgressDelta&) = default;
};

struct ProgressBooking {
    Uuid progressId;
    ProgressLogReason reason = ProgressLogReason::manualAdjust;
    bool changeTotals = true;
    bool changeBalance = true;
    ProgressDelta delta{};
};

// The figures a reason moves: a planned task counts toward the totals only, a transfer moves
// only balances, everything else both.
struct ProgressBookingFlags {
    bool changeTotals = true;
    bool changeBalance = true;
};
ProgressBookingFlags bookingFlagsFor(ProgressLogReason reason);

}  // namespace ksv
