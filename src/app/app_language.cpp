/*
 * Picks one of the supported languages from the setting or the desktop's locale and makes it
 * current.
 */
#include "app/app_language.hpp"

namespace ksv {

Language languageForSetting(std::string_view localeSetting, std::string_view systemLocale) {
    std::string_view chosen = localeSetting.empty() ? systemLocale : localeSetting;
    if (AppLocalizations::isSupported(chosen)) return AppLocalizations::lookup(chosen).language();
    return Language::en;
}

bool applyLanguageSetting(std::string_view localeSetting) {
    // Read before setCurrent replaces it, or the comparison below could not see a change.
    Language before = AppLocalizations::current().language();
    Language next = languageForSetting(localeSetting, AppLocalizations::systemLocale());
    AppLocalizations::setCurrent(next);
    return next != before;
}

}  // namespace ksv
