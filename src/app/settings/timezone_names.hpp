// The zone names the time-zone picker offers, from the system's tz database, and its search.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ksv {

// Every zone of the database in its order (by name); links (old aliases) are left out. Read
// once per call: the picker takes them when it opens.
std::vector<std::string> timeZoneNames();
// The names whose lower-case form contains the lower-case query, in their order; an empty query
// keeps all.
std::vector<std::string> filterTimeZoneNames(const std::vector<std::string>& names, std::string_view query);

}  // namespace ksv
