/*
 * Chooses between singular and plural wording by asking ICU's plural rules for the language. The
 * rules are built for the whole language table on first use and then shared by later calls.
 */
#include "platform/plural_text.hpp"

#include <array>
#include <memory>
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

namespace ksv {

namespace {

// Made once: creating the rules reads ICU's data files.
const icu::PluralRules* pluralRulesOf(Language language) {
    static const auto rules = [] {
        // Slots are indexed by the Language value, so the enum values must stay within 0 to 3. A
        // language whose rules fail to load keeps a null slot, which pluralCategory handles.
        std::array<std::unique_ptr<icu::PluralRules>, 4> out;
        for (Language l : {Language::en, Language::zh, Language::ja, Language::es}) {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::PluralRules> r(
                icu::PluralRules::forLocale(icu::Locale(AppLocalizations(l).localeName().c_str()), status));
            if (U_SUCCESS(status)) out[static_cast<std::size_t>(l)] = std::move(r);
        }
        return out;
    }();
    return rules[static_cast<std::size_t>(language)].get();
}

}  // namespace

std::string pluralCategory(Language language, std::int64_t count) {
    const icu::PluralRules* rules = pluralRulesOf(language);
    // Without ICU's rule data the English rule is the least surprising answer.
    if (!rules) return count == 1 ? "one" : "other";
    std::string category;
    rules->select(static_cast<double>(count)).toUTF8String(category);
    return category;
}

// The answer follows the language, not just the number: 1 is "one" in English but "other" in
// Japanese, which has no singular form.
bool isPluralOne(Language language, std::int64_t count) { return pluralCategory(language, count) == "one"; }

std::string_view pluralPick(std::int64_t count, std::string_view one, std::string_view other) {
    return isPluralOne(AppLocalizations::current().language(), count) ? one : other;
}

}  // namespace ksv
