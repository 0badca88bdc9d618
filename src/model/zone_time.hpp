// The one place that turns wall-clock readings into instants and back, in a named IANA zone or
// the process's local zone. Every day-based computation of the program (task days, generated
// plans, time expressions) goes through it, so they all agree on these rules:
// - a wall time that a DST change skips takes the offset in force before the change
//   (Berlin 02:30 on the spring day is 01:30Z, shown as 03:30 summer time);
// - a wall time that occurs twice takes its first occurrence;
// - a day is the half-open range from its local midnight to the next day's local midnight, and
//   the next day is the next calendar date, never 24 hours later;
// - a day whose midnight does not exist starts at its first instant (the end of the gap).
// Zone data comes from the system's tzdata through date/tz; beyond the last transition stored in
// a zone file the file's closing POSIX rule continues the DST pattern.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/civil_date.hpp"
#include "model/date_time.hpp"

namespace ksv {

// The instants a local day covers: [start, end).
struct DayRange {
    DateTime start;
    DateTime end;
    bool contains(const DateTime& t) const {
        return t.microsecondsSinceEpoch() >= start.microsecondsSinceEpoch() &&
               t.microsecondsSinceEpoch() < end.microsecondsSinceEpoch();
    }
};

class ZoneTime {
public:
    // ArgumentError "Unknown time zone: <name>" when tzdata has no such zone.
    static ZoneTime named(std::string_view name);
    static std::optional<ZoneTime> find(std::string_view name);
    static ZoneTime utc();
    // The zone the process runs in: TZ when set (a zone name, ":name" or a path into the zone
    // directory), else the system's configured zone; UTC when neither names a known zone, as the
    // C library does.
    static ZoneTime local();

    const std::string& name() const;

    // Seconds east of UTC in force at the instant.
    std::int64_t offsetSecondsAt(const DateTime& instant) const;
    // The wall-clock reading at the instant.
    CivilDateTime toCivil(const DateTime& instant) const;
    CivilDate dateOf(const DateTime& instant) const { return toCivil(instant).date; }
    // The instant of a wall-clock reading (as a UTC DateTime), by the rules above.
    // ArgumentError when the result lies outside DateTime's range.
    DateTime toInstant(const CivilDateTime& wall) const;
    DateTime startOfDay(const CivilDate& day) const;
    DayRange dayRange(const CivilDate& day) const { return {startOfDay(day), startOfDay(day.nextDay())}; }

    // Same zone data (zones are shared for the life of the program).
    friend bool operator==(const ZoneTime& a, const ZoneTime& b) { return a.zone_ == b.zone_; }

    struct Zone;

private:
    explicit ZoneTime(const Zone* z) : zone_(z) {}
    const Zone* zone_;
};

}  // namespace ksv
