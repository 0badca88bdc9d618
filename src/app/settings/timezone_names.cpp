/*
 * Reads the zone names from the tz database through the date library and narrows them by a search
 * text. The two functions share no state: the caller keeps the full list and passes it to each
 * search.
 */
#include "app/settings/timezone_names.hpp"

#include <date/tz.h>

#include "platform/logger.hpp"
#include "platform/text_reading.hpp"

namespace ksv {

std::vector<std::string> timeZoneNames() {
    std::vector<std::string> names;
    try {
        const auto& db = date::get_tzdb();
        names.reserve(db.zones.size());
        for (const auto& zone : db.zones) names.emplace_back(zone.name());
    } catch (const std::exception& e) {
        // A database that cannot be read is logged, not thrown, so the caller gets an empty list.
        Logger::instance().error("The time-zone database could not be read", e.what());
    }
    return names;
}

std::vector<std::string> filterTimeZoneNames(const std::vector<std::string>& names, std::string_view query) {
    if (query.empty()) return names;
    // Both sides are lowered, so "PARIS" finds "Europe/Paris".
    const std::string needle = utf8Lower(query);
    std::vector<std::string> shown;
    for (const auto& name : names)
        if (utf8Lower(name).find(needle) != std::string::npos) shown.push_back(name);
    return shown;
}

}  // namespace ksv
