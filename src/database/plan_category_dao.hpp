// The data-access object of plan categories and the plans of a category.
#pragma once

#include "database/app_dao_base.hpp"

namespace ksv {

class PlanCategoryDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;
};

}  // namespace ksv
