// The data-access object of the sync engine's access to every synced table.
#pragma once

#include "database/app_dao_base.hpp"

namespace ksv {

class SyncDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;
};

}  // namespace ksv
