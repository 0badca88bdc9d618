/*
 * Chooses which account figures a booking reason moves; each brace pair gives totals first, then
 * balance.
 */
#include "model/progress_booking.hpp"

namespace ksv {

ProgressBookingFlags bookingFlagsFor(ProgressLogReason reason) {
    switch (reason) {
        case ProgressLogReason::planned: return {true, false};
        case ProgressLogReason::transfer: return {false, true};
        default: return {true, true};
    }
}

}  // namespace ksv
