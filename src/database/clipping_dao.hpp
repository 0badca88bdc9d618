// The data-access object of clipping items.
#pragma once

#include "database/app_dao_base.hpp"

namespace ksv {

class ClippingDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;
};

}  // namespace ksv
