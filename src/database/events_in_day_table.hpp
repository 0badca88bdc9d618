// One row per date (and time zone, always the empty text as the application writes it): whether
// the tasks of that date have been generated from the plans.
#pragma once

#include "database/table_macros.hpp"

namespace ksv {

#define KSV_EVENTS_IN_DAY_COLUMNS(X) \
    KSV_SYNC_COLUMNS(X) \
    X(timezone,      "timezone",        EmptyTextConverter, REQ, plain()) \
    X(date,          "date",            TextCol,            REQ, plain()) \
    X(planIsUpdated, "plan_is_updated", BoolCol,            REQ, plain())

KSV_DEFINE_TABLE(EventsInDayTable, "events_in_day", EventsInDayData, EventsInDayCompanion, KSV_EVENTS_IN_DAY_COLUMNS, WITH_ROWID)
inline TableKeys EventsInDayTableDef::keys() { return {{"uuid"}, {{"date", "timezone"}}, {}}; }

}  // namespace ksv
