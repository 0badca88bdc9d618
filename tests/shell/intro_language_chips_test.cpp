// The tour's language choice: the labels, what a chip tap stores, and the language a first run
// adopts from the system.
#include <gtest/gtest.h>

#include "shell/language_chips.hpp"
#include "platform/texts.hpp"

using namespace ksv;

namespace {

// The language names read the same in every interface language; only "Follow System" is
// translated. Would catch a name put through tr() or a missing one.
TEST(IntroLanguageChipsTest, LabelsInEveryLanguage) {
    const std::vector<std::pair<Language, std::string>> followSystem{
        {Language::en, "Follow System"}, {Language::zh, "跟随系统"}, {Language::ja, "システムに従う"}, {Language::es, "Seguir al sistema"}};
    for (const auto& [language, text] : followSystem) {
        AppLocalizations::setCurrent(language);
        EXPECT_EQ(languageChoiceLabel(""), text);
        EXPECT_EQ(languageChoiceLabel("en"), "English");
        EXPECT_EQ(languageChoiceLabel("zh"), "中文");
        EXPECT_EQ(languageChoiceLabel("es"), "Español");
        EXPECT_EQ(languageChoiceLabel("ja"), "日本語");
    }
    AppLocalizations::setCurrent(Language::en);
}

// Tapping the chosen chip goes back to following the system; any other chooses its language.
TEST(IntroLanguageChipsTest, TapsStoreTheChipOrFollowTheSystem) {
    struct Case {
        const char* tapped;
        const char* stored;
        const char* after;
    };
    const std::vector<Case> cases{{"ja", "", "ja"}, {"ja", "ja", ""}, {"en", "ja", "en"}, {"", "zh", ""}, {"", "", ""}};
    for (const auto& c : cases) EXPECT_EQ(languageAfterTap(c.tapped, c.stored), c.after) << c.tapped << " over " << c.stored;
}

// A first run adopts the system's language only when the program speaks it; the deprecated
// "iw" (Hebrew) and the C locale leave the setting empty.
TEST(IntroLanguageChipsTest, FirstRunAdoptsOnlySupportedSystemLanguages) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"zh_CN.UTF-8", "zh"}, {"zh_TW", "zh"}, {"ja_JP.UTF-8", "ja"}, {"es_MX", "es"}, {"en_GB.UTF-8", "en"},
        {"iw_IL.UTF-8", ""},   {"he_IL", ""},   {"C.UTF-8", ""},        {"", ""}};
    for (const auto& [locale, adopted] : cases) EXPECT_EQ(adoptedSystemLanguage(locale), adopted) << locale;
}

}  // namespace
