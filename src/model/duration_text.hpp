// The text of a duration (ksv::Duration, microseconds) in record text forms and logs: hours
// without padding, then minutes and seconds with two digits and microseconds with six,
// "-" in front of a negative one: "1:30:00.000000", "-0:00:01.500000".
#pragma once

#include <string>

#include "platform/clock.hpp"

namespace ksv {

std::string durationText(Duration d);

}  // namespace ksv
