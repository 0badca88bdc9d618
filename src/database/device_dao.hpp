// The data-access object of the devices rows: this client, the account's other clients and the server entries, with the sync marks.
#pragma once

#include "database/app_dao_base.hpp"

namespace ksv {

class DeviceDao : public AppDaoBase {
public:
    using AppDaoBase::AppDaoBase;
};

}  // namespace ksv
