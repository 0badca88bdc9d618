// The data-access object of potential tasks.
#pragma once

#include "database/app_dao_base.hpp"

namespace ksv {

class PTaskDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;
};

}  // namespace ksv
