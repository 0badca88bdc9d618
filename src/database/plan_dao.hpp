// The data-access object of plans (plan_infos): the plan limit, order keys of new plans, writes, soft deletion with sub-plans, reads and live lists.
#pragma once

#include "database/app_dao_base.hpp"

namespace ksv {

class PlanDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;
};

}  // namespace ksv
