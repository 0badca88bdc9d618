// Month and weekday names in the language of the settings (the desktop's when the setting is
// empty), for the calendars and day headers. Weekday lists start on Monday.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/provider.hpp"

namespace ksv {

struct DateLocaleNames {
    std::string locale;  // the language tag the names were made for
    std::vector<std::string> fullWeekdays;      // "Monday"
    std::vector<std::string> shortWeekdays;     // "Mon"
    std::vector<std::string> shortestWeekdays;  // "M"
    std::vector<std::string> fullMonths;        // "January"
    std::vector<std::string> shortMonths;       // "Jan"
    friend bool operator==(const DateLocaleNames&, const DateLocaleNames&) = default;
};

// The names for a language tag ("es", "zh-CN"); "" takes the process's default locale. A tag the
// formatting library does not know gives its root locale's names.
DateLocaleNames dateLocaleNamesFor(std::string_view languageTag);

extern const Provider<DateLocaleNames> dateLocaleNamesProvider;

}  // namespace ksv
