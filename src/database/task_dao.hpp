// The data-access object of tasks (independent_tasks).
#pragma once

#include "database/app_dao_base.hpp"

namespace ksv {

class TaskDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;
};

}  // namespace ksv
