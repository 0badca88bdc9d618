// The data-access object of the events_in_day rows: one row per generated date whose flag
// plan_is_updated records that the plans were brought up to date with that date's plan states,
// and where the next inference window starts. The application writes and reads only rows whose
// time zone is the empty text; a row with another zone is invisible here.
//
// Writes leave the row pending for sync; marking a date updated keeps updated_at.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "database/app_dao_base.hpp"
#include "database/sql_condition.hpp"
#include "model/civil_date.hpp"
#include "model/date_time.hpp"
#include "platform/stream.hpp"
#include "platform/task.hpp"

namespace ksv {

class EventsInDayDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;

    // Latest updated dates before this one do not move the window.
    static constexpr CivilDate kWindowCutOver{2026, 3, 1};

    // The row of the date (date text and empty zone).
    static SqlCondition ofDate(const CivilDate& day);

    // The first moment of the next inference window: the local midnight after the latest date
    // whose plans were updated, in the zone, but never more than three calendar days before the
    // current moment there (which then keeps its time of day). The current moment (local without
    // a zone) when there is no such date, it does not read, lies before the cut-over, or no zone
    // is given. ArgumentError "Unknown time zone: <name>" for a zone tzdata does not know.
    DateTime startFrom(Tx& tx, const std::optional<std::string>& zone) const;
    Task<DateTime> startFrom(std::optional<std::string> zone);

    std::optional<EventsInDayData> getDayRow(Tx& tx, const CivilDate& day) const;
    Task<std::optional<EventsInDayData>> getDayRow(CivilDate day);
    // Live: again after every change of events_in_day.
    Stream<std::optional<EventsInDayData>> watchDayRow(CivilDate day);
    // The day's row, made (flag false) when there is none.
    EventsInDayData getOrCreateDayRow(Tx& tx, const CivilDate& day) const;
    Task<EventsInDayData> getOrCreateDayRow(CivilDate day);
    // A new row for the date under a fresh uuid, flag false; the database's unique-constraint
    // error when the date has one.
    EventsInDayData insertDayRow(Tx& tx, const CivilDate& day) const;
    Task<EventsInDayData> insertDayRow(CivilDate day);

    void markPlansUpdated(Tx& tx, const Uuid& row) const;
    Task<void> markPlansUpdated(Uuid row);
    // Clears the flag of the date and every later date, so that they are worked out again.
    void resetPlansUpdatedFrom(Tx& tx, const CivilDate& day) const;
    Task<void> resetPlansUpdatedFrom(CivilDate day);

    // Every row, whatever its zone: what a full upload sends.
    std::vector<EventsInDayData> getAllDayRows(Tx& tx) const;
    Task<std::vector<EventsInDayData>> getAllDayRows();
};

}  // namespace ksv
