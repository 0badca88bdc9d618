// The four languages of the program's own texts. Every text stands in all four forms at its place
// of use; tr() picks the form of the current language, English where a form is missing.
#pragma once

#include <string>
#include <string_view>

namespace ksv {

enum class Language { en, zh, ja, es };

// The app-wide text object: which language the screens speak.
class AppLocalizations {
public:
    explicit AppLocalizations(Language l) : language_(l) {}
    Language language() const { return language_; }
    // "en", "zh", "ja" or "es".
    std::string localeName() const;

    // The text object of a locale such as "zh_CN.UTF-8", "es-MX" or "ja". Only the language part
    // counts. Throws ArgumentError for any other language.
    static AppLocalizations lookup(std::string_view locale);
    static bool isSupported(std::string_view locale);

    // The current text object. Until a language is chosen it follows the system locale (English
    // when the system speaks none of the four).
    static const AppLocalizations& current();
    static void setCurrent(Language l);
    static void followSystem();
    // The system's preferred locale from LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
    static std::string systemLocale();

private:
    Language language_;
};

// The form of the current language among the four given at the place of use.
std::string tr(std::string_view en, std::string_view zh = {}, std::string_view ja = {}, std::string_view es = {});

}  // namespace ksv
