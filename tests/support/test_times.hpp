// Instants and times of day written the way test tables read best.
#pragma once

#include <cstdint>

#include "model/task_date_time.hpp"

namespace ksv::test {

// Milliseconds since the epoch of a UTC wall time.
inline std::int64_t utcMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return DateTime::utc(y, mo, d, h, mi, s).millisecondsSinceEpoch();
}

// A time of day h:m on the reference day, as task times carry it.
inline DateTime clockAt(int h, int m) { return wallDateTime({{0, 1, 1}, h, m, 0, 0}); }

}  // namespace ksv::test
