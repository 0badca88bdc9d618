/*
 * Reads and writes the rows that record whether a date's plans are up to date, and derives from
 * them where the next inference window opens. The work sits in the overloads that take a Tx, so a
 * caller can combine them in its own transaction. The Task overloads wrap these, using run for a
 * single read or update and transaction where a row may be inserted. Marking a date can move the
 * window forward, because startFrom looks for the latest marked date; resetting dates can move it
 * back.
 */
#include "database/events_in_day_dao.hpp"

#include "database/app_database.hpp"
#include "database/table_names.hpp"
#include "database/task_rows.hpp"
#include "model/task_date_time.hpp"
#include "model/zone_time.hpp"

namespace ksv {

namespace {

using table_names::params;

// Live queries keep table names as views, so this text needs static storage to outlast the stream.
constexpr std::string_view kEventsInDay = "events_in_day";

// Dates compare as texts: the date form pads month and day, so text order is date order for
// years of four digits.
std::optional<CivilDate> latestUpdatedDate(Tx& tx, const EventsInDayTable& table) {
    // Only the newest flagged row is read: if its date text does not parse, the result is none,
    // without falling back to an earlier date.
    const auto rows = table.select(tx, "plan_is_updated = 1 AND timezone = ''", {}, "date DESC", 1);
    if (rows.empty()) return std::nullopt;
    return parseLocalDate(rows.front().date);
}

}  // namespace

SqlCondition EventsInDayDao::ofDate(const CivilDate& day) {
    return {"date = ? AND timezone = ''", params({formatDate(day)})};
}

DateTime EventsInDayDao::startFrom(Tx& tx, const std::optional<std::string>& zone) const {
    const bool zoned = zone && !zone->empty();
    // An unknown zone fails whatever the rows say, as every zoned result would.
    const std::optional<ZoneTime> zt = zoned ? std::optional<ZoneTime>(ZoneTime::named(*zone)) : std::nullopt;
    const DateTime now = zoned ? DateTime::now().toUtc() : DateTime::now();
    const std::optional<CivilDate> latest = latestUpdatedDate(tx, eventsInDay());
    // The cut-over date itself counts: 2026-03-01 can move the window, 2026-02-28 cannot. Past
    // this line both latest and zt hold values, which the dereferences below rely on.
    if (!latest || *latest < kWindowCutOver || !zt) return now;
    // Calendar days in the zone: a DST change between them does not move the midnight.
    const DateTime dayAfter = zt->startOfDay(latest->nextDay());
    CivilDateTime back = zt->toCivil(now);
    back.date = back.date.plusDays(-3);
    const DateTime earliest = zt->toInstant(back);
    // The later instant wins. With latest 2026-03-10 and now 2026-03-11 09:00 in the zone,
    // midnight of 03-11 beats 03-08 09:00; with now 2026-03-20 09:00, 03-17 09:00 wins.
    return dayAfter.microsecondsSinceEpoch() < earliest.microsecondsSinceEpoch() ? earliest : dayAfter;
}

Task<DateTime> EventsInDayDao::startFrom(std::optional<std::string> zone) {
    auto body = [this, zone](Tx& tx) { return startFrom(tx, zone); };
    co_return co_await attachedDatabase().run(std::move(body));
}

std::optional<EventsInDayData> EventsInDayDao::getDayRow(Tx& tx, const CivilDate& day) const {
    const SqlCondition where = ofDate(day);
    return eventsInDay().selectOne(tx, where.sql, where.params);
}

Task<std::optional<EventsInDayData>> EventsInDayDao::getDayRow(CivilDate day) {
    auto body = [this, day](Tx& tx) { return getDayRow(tx, day); };
    co_return co_await attachedDatabase().run(std::move(body));
}

Stream<std::optional<EventsInDayData>> EventsInDayDao::watchDayRow(CivilDate day) {
    return attachedDatabase().watch<std::optional<EventsInDayData>>(
        {kEventsInDay}, [this, day](Tx& tx) { return getDayRow(tx, day); });
}

EventsInDayData EventsInDayDao::getOrCreateDayRow(Tx& tx, const CivilDate& day) const {
    return attachedDatabase().batch(tx, [&](Tx& t) {
        if (auto row = getDayRow(t, day)) return *row;
        return insertDayRow(t, day);
    });
}

Task<EventsInDayData> EventsInDayDao::getOrCreateDayRow(CivilDate day) {
    auto body = [this, day](Tx& tx) { return getOrCreateDayRow(tx, day); };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

EventsInDayData EventsInDayDao::insertDayRow(Tx& tx, const CivilDate& day) const {
    const Uuid uuid = Uuid::generate();
    EventsInDayCompanion c;
    c.uuid = uuid;
    c.date = formatDate(day);
    c.timezone = std::optional<std::string>();
    c.planIsUpdated = false;
    c.enableSync = true;
    c.lastModifiedBy = std::string();
    c.syncStatus = SyncStatus::pending;
    return attachedDatabase().batch(tx, [&](Tx& t) {
        eventsInDay().insert(t, c);
        // Read back by uuid so that the caller gets the row as stored, including columns the
        // companion leaves unset.
        auto row = eventsInDay().selectOne(t, "uuid = ?", params({uuidValue(uuid)}));
        if (!row) throw StateError("The new events_in_day row could not be read back");
        return *row;
    });
}

Task<EventsInDayData> EventsInDayDao::insertDayRow(CivilDate day) {
    auto body = [this, day](Tx& tx) { return insertDayRow(tx, day); };
    co_return co_await attachedDatabase().transaction(std::move(body));
}

// A uuid that no row has changes nothing and creates no row, so the day's row has to exist first.
void EventsInDayDao::markPlansUpdated(Tx& tx, const Uuid& row) const {
    EventsInDayCompanion c;
    c.planIsUpdated = true;
    c.syncStatus = SyncStatus::pending;
    eventsInDay().update(tx, c, "uuid = ?", params({uuidValue(row)}));
}

Task<void> EventsInDayDao::markPlansUpdated(Uuid row) {
    auto body = [this, row](Tx& tx) { markPlansUpdated(tx, row); };
    co_await attachedDatabase().run(std::move(body));
}

void EventsInDayDao::resetPlansUpdatedFrom(Tx& tx, const CivilDate& day) const {
    EventsInDayCompanion c;
    c.planIsUpdated = false;
    c.syncStatus = SyncStatus::pending;
    // The flag is not part of the condition, so rows already cleared become pending too. Resetting
    // from 2026-03-05 clears 03-05 and 03-09 while 03-04 keeps its flag, so startFrom can open at
    // 03-05 again.
    eventsInDay().update(tx, c, "date >= ? AND timezone = ''", params({formatDate(day)}));
}

Task<void> EventsInDayDao::resetPlansUpdatedFrom(CivilDate day) {
    auto body = [this, day](Tx& tx) { resetPlansUpdatedFrom(tx, day); };
    co_await attachedDatabase().run(std::move(body));
}

std::vector<EventsInDayData> EventsInDayDao::getAllDayRows(Tx& tx) const { return eventsInDay().select(tx); }

Task<std::vector<EventsInDayData>> EventsInDayDao::getAllDayRows() {
    auto body = [this](Tx& tx) { return getAllDayRows(tx); };
    co_return co_await attachedDatabase().run(std::move(body));
}

}  // namespace ksv
