// The language the screens speak, from the setting "locale": the empty text follows the
// desktop's language (English when it is none of the four), otherwise the chosen one.
#pragma once

#include <string_view>

#include "platform/texts.hpp"

namespace ksv {

// The language a setting gives, with the desktop's locale for the empty setting. A setting or
// locale of another language gives English.
Language languageForSetting(std::string_view localeSetting, std::string_view systemLocale);

// Makes the language of the setting current (AppLocalizations::current); true when it changed.
bool applyLanguageSetting(std::string_view localeSetting);

}  // namespace ksv
