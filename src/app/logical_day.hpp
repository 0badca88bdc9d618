// The day the user is living in. The calendar today is the date of now in the settings' zone (the
// local zone when none is set); the logical today is the calendar today once the day start has
// passed and the calendar date before it until then. Both are calendar dates: a day is never
// "now minus 24 hours", which lands on the wrong date next to a DST change.
//
// dayClockProvider holds both dates and moves them on by itself: a timer wakes it at the next
// midnight or day start (whichever comes first), and at least once a minute, so a clock that jumps
// (a suspended laptop, a changed system time) or a zone that changes is caught up with too. The
// providers of "today" watch it, so a program left open overnight shows the new day.
#pragma once

#include <optional>
#include <string>

#include "model/civil_date.hpp"
#include "model/date_time.hpp"
#include "platform/async.hpp"
#include "platform/provider.hpp"

namespace ksv {

struct SettingsModel;

// The wall reading of now in the zone (none or "": the local zone). ArgumentError for an unknown
// zone.
CivilDateTime wallNowInZone(const std::optional<std::string>& zone);

// Now in the zone; while its time of day is before the day start, the same wall time on the
// previous calendar date.
CivilDateTime logicalNow(const std::optional<std::string>& zone, const DateTime& dayStart);
inline CivilDate logicalToday(const std::optional<std::string>& zone, const DateTime& dayStart) {
    return logicalNow(zone, dayStart).date;
}
// logicalNow with the settings' zone and day start (06:00 when unset).
CivilDateTime logicalNow(const SettingsModel& settings);

// The first instant after `now` at which the calendar or the logical date of the zone changes.
DateTime nextDayChange(const std::optional<std::string>& zone, const DateTime& dayStart, const DateTime& now);

struct DayClock {
    CivilDate calendarToday;
    CivilDate logicalToday;
    friend bool operator==(const DayClock&, const DayClock&) = default;
};

class DayClockNotifier : public Notifier<DayClock> {
public:
    // Longest sleep between two looks at the clock.
    static constexpr Duration kLongestWait = std::chrono::minutes(1);

    DayClock build(Ref ref) override;
    // Reads the clock again now (the timer does this by itself).
    void refresh();

private:
    DayClock read() const;
    void arm();

    std::optional<std::string> zone_;
    DateTime dayStart_;
    Timer timer_;
};

extern const NotifierProvider<DayClockNotifier> dayClockProvider;

// Now in the settings' zone: a UTC instant for a named zone, a local date-time without one.
// Computed again when the settings change or the day does; it does not tick in between.
extern const Provider<DateTime> todayProvider;

}  // namespace ksv
