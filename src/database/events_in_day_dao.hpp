// The data-access object of the events_in_day rows: which dates have had their tasks generated.
#pragma once

#include "database/app_dao_base.hpp"

namespace ksv {

class EventsInDayDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;
};

}  // namespace ksv
