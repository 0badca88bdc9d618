/*
 * Builds the marker date once and recognises it by year, month and day, whatever the time.
 */
#include "model/unset_date.hpp"

namespace ksv {

const DateTime& unsetDate() {
    static const DateTime d = DateTime::utc(0, 1, 1);
    return d;
}

bool isUnsetDate(const DateTime& t) {
    const CivilDate d = t.civil().date;
    return d.year == 0 && d.month == 1 && d.day == 1;
}

}  // namespace ksv
