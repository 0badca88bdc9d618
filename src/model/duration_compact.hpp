// The short duration text that cards, tiles, pickers and exported day texts show: "45s",
// "30min", "1m30s", "2h", "1h30m", "1h30m5s", "-5min". The unit letters are the same in every
// language; parts below a second are dropped, and from one hour on the seconds are dropped when
// the minutes are zero ("2h" for 2 h 0 min 30 s).
#pragma once

#include <string>

#include "platform/clock.hpp"

namespace ksv {

std::string formatDurationCompact(Duration d);

}  // namespace ksv
