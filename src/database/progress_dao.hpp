// The data-access object of progress accounts and their log entries.
#pragma once

#include "database/app_dao_base.hpp"

namespace ksv {

class ProgressDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;
};

}  // namespace ksv
