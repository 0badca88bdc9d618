// The current time as the database stores it: milliseconds since the Unix epoch, rounded towards
// negative infinity, from the event loop's clock (a fake one in tests). The value of every new
// created_at and updated_at.
#pragma once

#include <cstdint>

namespace ksv {

std::int64_t nowEpochMs();

}  // namespace ksv
