/*
 * Works out the calendar date and the logical date of a zone and publishes them as they change.
 * The notifier's build stores the zone and day start from the settings, arms a one-shot timer and
 * returns a first reading. When the timer fires, refresh publishes a new reading and arms the next
 * timer, so the chain keeps itself going. todayProvider discards the clock's value and watches it
 * only to be computed again when a date moves.
 */
#include "app/logical_day.hpp"

#include <algorithm>

#include "app/app_providers.hpp"
#include "model/settings_model.hpp"
#include "model/time_expression.hpp"
#include "model/time_of_day.hpp"
#include "model/zone_time.hpp"

namespace ksv {

namespace {

ZoneTime zoneTimeOf(const std::optional<std::string>& zone) {
    if (!zone || zone->empty()) return ZoneTime::local();
    return ZoneTime::named(*zone);
}

CivilDateTime wallAtDayStart(const CivilDate& date, const DateTime& dayStart) {
    const CivilDateTime clock = dayStart.civil();
    return CivilDateTime{date, clock.hour, clock.minute, clock.second, clock.microsecond};
}

}  // namespace

CivilDateTime wallNowInZone(const std::optional<std::string>& zone) {
    return zoneTimeOf(zone).toCivil(DateTime::now());
}

CivilDateTime logicalNow(const std::optional<std::string>& zone, const DateTime& dayStart) {
    CivilDateTime now = wallNowInZone(zone);
    // With a day start of 06:00, 02:30 on the 10th becomes 02:30 on the 9th; at exactly 06:00 the
    // date stays.
    if (compareTimeOfDay(now, dayStart) < 0) now.date = now.date.plusDays(-1);
    return now;
}

CivilDateTime logicalNow(const SettingsModel& settings) {
    return logicalNow(settings.timezone, settings.dayStartTimeOrDefault());
}

DateTime nextDayChange(const std::optional<std::string>& zone, const DateTime& dayStart, const DateTime& now) {
    const ZoneTime zt = zoneTimeOf(zone);
    const CivilDate today = zt.dateOf(now);
    // The next midnight is the upper bound, and a day start replaces it only when it comes sooner.
    // With a 06:00 start, 03:00 yields today's 06:00, while 23:00 yields midnight, since
    // tomorrow's 06:00 lies beyond it.
    DateTime best = zt.startOfDay(today.nextDay());
    // The day start of today (if still ahead) or of tomorrow. A day start inside a DST gap maps
    // to the instant the gap ends, which is still after now.
    for (const CivilDate d : {today, today.nextDay()}) {
        const DateTime start = zt.toInstant(wallAtDayStart(d, dayStart));
        if (start.isAfter(now)) {
            if (start.isBefore(best)) best = start;
            break;
        }
    }
    return best;
}

DayClock DayClockNotifier::build(Ref ref) {
    const SettingsModel settings = ref.watch(settingsProvider);
    zone_ = settings.timezone;
    dayStart_ = settings.dayStartTimeOrDefault();
    // The timer's callback holds a bare this, so it must not outlive the provider's state.
    ref.onDispose([this] { timer_.cancel(); });
    arm();
    return read();
}

DayClock DayClockNotifier::read() const {
    const CivilDateTime now = wallNowInZone(zone_);
    CivilDate logical = now.date;
    if (compareTimeOfDay(now, dayStart_) < 0) logical = logical.plusDays(-1);
    return DayClock{now.date, logical};
}

void DayClockNotifier::refresh() {
    setState(read());  // equal readings notify nobody
    arm();
}

void DayClockNotifier::arm() {
    const DateTime now = DateTime::now();
    Duration wait = kLongestWait;
    try {
        wait = std::min(wait, nextDayChange(zone_, dayStart_, now).difference(now));
    } catch (const std::exception&) {
        // An unknown zone: the reading fails on its own; keep looking once a minute.
    }
    // The floor keeps a change that is almost due from arming a timer with next to no wait.
    wait = std::max(wait, Duration(1000));
    timer_ = Timer::once(wait, [this] { refresh(); });
}

const NotifierProvider<DayClockNotifier> dayClockProvider("dayClockProvider");

const Provider<DateTime> todayProvider("todayProvider", [](Ref ref) {
    const SettingsModel settings = ref.watch(settingsProvider);
    ref.watch(dayClockProvider);
    return nowInTimezone(settings.timezone.value_or(""));
});

}  // namespace ksv
