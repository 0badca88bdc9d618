// The data-access object of plan_state_in_days: the plan states of a date.
#pragma once

#include "database/app_dao_base.hpp"

namespace ksv {

class PlanStateDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;
};

}  // namespace ksv
