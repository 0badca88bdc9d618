// The date-time that stands for "no date chosen": year 0, 1 January, 00:00:00 UTC. A date equal
// to it in year, month and day means no date; the time expression "once" evaluated without a
// date yields it, and validation resolves sample expressions on it.
#pragma once

#include "model/date_time.hpp"

namespace ksv {

const DateTime& unsetDate();
bool isUnsetDate(const DateTime& t);

}  // namespace ksv
