// The data-access object of global_orders: the order keys of tasks and potential tasks, and the ordered lists of a day.
#pragma once

#include "database/app_dao_base.hpp"

namespace ksv {

class TaskOrderDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;
};

}  // namespace ksv
