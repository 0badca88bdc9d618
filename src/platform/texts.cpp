/*
 * Maps a locale name to one of the program's languages and picks the wording to show in it. One
 * slot for the whole process holds the current language and stays empty until it is first read or
 * set. tr() reads it at every call, so a change of language reaches only the texts built
 * afterwards.
 */
#include "platform/texts.hpp"

#include <cctype>
#include <optional>

#include <glib.h>

#include "platform/errors.hpp"

namespace ksv {

namespace {
std::string languageCode(std::string_view locale) {
    std::string code;
    for (char c : locale) {
        // Cuts at the first separator: "zh_CN.UTF-8" leaves "zh". The locale "C" becomes "c",
        // which matches no language.
        if (c == '_' || c == '-' || c == '.' || c == '@') break;
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return code;
}

std::optional<Language> languageOf(std::string_view locale) {
    // Deprecated ISO 639 codes ("iw", "in", ...) never stand for one of the four languages, so no
    // canonicalisation is needed before this comparison.
    std::string code = languageCode(locale);
    if (code == "en") return Language::en;
    if (code == "zh") return Language::zh;
    if (code == "ja") return Language::ja;
    if (code == "es") return Language::es;
    return std::nullopt;
}

std::optional<AppLocalizations>& currentSlot() {
    static std::optional<AppLocalizations> slot;
    return slot;
}
}  // namespace

std::string AppLocalizations::localeName() const {
    switch (language_) {
        case Language::en: return "en";
        case Language::zh: return "zh";
        case Language::ja: return "ja";
        case Language::es: return "es";
    }
    return "en";
}

AppLocalizations AppLocalizations::lookup(std::string_view locale) {
    if (auto l = languageOf(locale)) return AppLocalizations(*l);
    throw ArgumentError("AppLocalizations.delegate failed to load unsupported locale \"" + std::string(locale) +
                        "\". Please report this problem to the makers of Kestrova.");
}

bool AppLocalizations::isSupported(std::string_view locale) { return languageOf(locale).has_value(); }

std::string AppLocalizations::systemLocale() {
    // GLib lists the names by preference, and only the first is used: with LANGUAGE set to
    // "fr:es", followSystem() settles on English, not Spanish.
    const char* const* names = g_get_language_names();
    return names && names[0] ? names[0] : "C";
}

// The reference points into the shared slot, so a later setCurrent() shows through it. Copy the
// object to keep the old language.
const AppLocalizations& AppLocalizations::current() {
    auto& slot = currentSlot();
    if (!slot) followSystem();
    return *slot;
}

void AppLocalizations::setCurrent(Language l) { currentSlot().emplace(l); }

void AppLocalizations::followSystem() {
    currentSlot().emplace(languageOf(systemLocale()).value_or(Language::en));
}

std::string tr(std::string_view en, std::string_view zh, std::string_view ja, std::string_view es) {
    std::string_view pick = en;
    switch (AppLocalizations::current().language()) {
        case Language::zh: pick = zh; break;
        case Language::ja: pick = ja; break;
        case Language::es: pick = es; break;
        case Language::en: break;
    }
    // An empty form counts as missing, so a call that gives only English text returns it in every
    // language.
    return std::string(pick.empty() ? en : pick);
}

}  // namespace ksv
