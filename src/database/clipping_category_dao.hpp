// The data-access object of clipping categories.
#pragma once

#include "database/app_dao_base.hpp"

namespace ksv {

class ClippingCategoryDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;
};

}  // namespace ksv
