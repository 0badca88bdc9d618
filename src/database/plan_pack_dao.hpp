// The data-access object of plan packages.
#pragma once

#include "database/app_dao_base.hpp"

namespace ksv {

class PlanPackDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;
};

}  // namespace ksv
