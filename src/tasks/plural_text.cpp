/*
 * Asks ICU for the plural category of a count and picks one of two texts by it. The rules are
 * built anew on each call from the language's locale tag, so a change of language needs no reset
 * here.
 */
#include "tasks/plural_text.hpp"

#include <memory>
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

namespace ksv {

std::string pluralCategory(Language language, std::int64_t count) {
    const char* tag = "en";
    switch (language) {
        case Language::en: tag = "en"; break;
        case Language::zh: tag = "zh"; break;
        case Language::ja: tag = "ja"; break;
        case Language::es: tag = "es"; break;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(tag), status));
    // Without ICU's rule data the English rule is the least surprising answer.
    if (U_FAILURE(status) || !rules) return count == 1 ? "one" : "other";
    std::string category;
    rules->select(static_cast<double>(count)).toUTF8String(category);
    return category;
}

std::string_view pluralPick(std::int64_t count, std::string_view one, std::string_view other) {
    // A category such as "many" also takes the plural form, so two forms are enough for callers.
    return pluralCategory(AppLocalizations::current().language(), count) == "one" ? one : other;
}

}  // namespace ksv
