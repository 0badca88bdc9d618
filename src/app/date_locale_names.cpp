/*
 * Makes weekday and month name lists by letting ICU format sample dates, so no names are stored
 * here. dateLocaleNamesFor settles the locale, builds one week and twelve month starts as samples,
 * and sends them through localeNamesOf once for each name width. The provider watches the
 * settings, so a changed language setting gives a new set of names.
 */
#include "app/date_locale_names.hpp"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "app/app_providers.hpp"
#include "model/civil_date.hpp"

namespace ksv {

namespace {

// Gives one name for each date, in the order of the dates. When ICU cannot make the formatter, the
// list has the same length but holds empty strings, so indexing by weekday or month stays in
// range.
std::vector<std::string> localeNamesOf(const icu::Locale& locale, const char* pattern,
                                       const std::vector<CivilDate>& dates) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(pattern), locale, status);
    if (U_FAILURE(status)) return std::vector<std::string>(dates.size());
    // Noon UTC of each date, read in UTC: the names never depend on the process's zone.
    format.adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    std::vector<std::string> out;
    for (const CivilDate& date : dates) {
        // ICU takes milliseconds since 1970. Day 1 gives (86,400 + 43,200) * 1000 = 129,600,000,
        // which is noon of 2 January 1970.
        const double ms = (static_cast<double>(date.toDays()) * 86'400.0 + 43'200.0) * 1000.0;
        icu::UnicodeString text;
        format.format(ms, text);
        std::string utf8;
        text.toUTF8String(utf8);
        out.push_back(std::move(utf8));
    }
    return out;
}

}  // namespace

DateLocaleNames dateLocaleNamesFor(std::string_view languageTag) {
    icu::Locale locale = icu::Locale::getDefault();
    if (!languageTag.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale tagged = icu::Locale::forLanguageTag(icu::StringPiece(languageTag.data(),
                                                                          static_cast<int32_t>(languageTag.size())),
                                                         status);
        // A tag that fails to parse goes to the root locale, not back to the process's default;
        // only an empty tag keeps the default.
        locale = U_SUCCESS(status) ? tagged : icu::Locale::getRoot();
    }
    DateLocaleNames names;
    // A fresh status is needed because ICU calls do nothing when handed one that already failed.
    // If this conversion fails, only the tag stays empty; the names are still made.
    UErrorCode status = U_ZERO_ERROR;
    const std::string tag = locale.toLanguageTag<std::string>(status);
    names.locale = U_SUCCESS(status) ? tag : std::string();
    std::vector<CivilDate> week;  // from Monday 1 January 2024
    for (int d = 1; d <= 7; ++d) week.push_back({2024, 1, d});
    std::vector<CivilDate> months;
    for (int m = 1; m <= 12; ++m) months.push_back({2024, m, 1});
    names.fullWeekdays = localeNamesOf(locale, "EEEE", week);
    names.shortWeekdays = localeNamesOf(locale, "E", week);
    names.shortestWeekdays = localeNamesOf(locale, "EEEEE", week);
    names.fullMonths = localeNamesOf(locale, "MMMM", months);
    names.shortMonths = localeNamesOf(locale, "MMM", months);
    return names;
}

const Provider<DateLocaleNames> dateLocaleNamesProvider("dateLocaleNamesProvider", [](Ref ref) {
    return dateLocaleNamesFor(ref.watch(settingsProvider).locale);
});

}  // namespace ksv
