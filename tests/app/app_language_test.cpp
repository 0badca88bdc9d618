// The language of the screens from the "locale" setting and the desktop's locale.
#include <gtest/gtest.h>

#include "app/app_language.hpp"

using namespace ksv;

// An empty setting must follow the desktop; a chosen language must win over it; anything that
// is none of the four must give English, never fail.
TEST(AppLanguageTest, SettingOrDesktopChoosesTheLanguage) {
    struct Case {
        std::string setting, system;
        Language language;
    };
    const std::vector<Case> cases{
        {"", "zh_CN.UTF-8", Language::zh}, {"", "zh_TW", Language::zh}, {"", "ja_JP.UTF-8", Language::ja},
        {"", "es_MX", Language::es},       {"", "de_DE.UTF-8", Language::en}, {"", "iw_IL", Language::en},
        {"", "C", Language::en},           {"", "", Language::en},             {"en", "zh_CN", Language::en},
        {"ja", "zh_CN", Language::ja},     {"es", "C", Language::es},         {"fr", "zh_CN", Language::en},
    };
    for (const auto& c : cases)
        EXPECT_EQ(languageForSetting(c.setting, c.system), c.language) << "'" << c.setting << "' / " << c.system;
}

// Applying a setting changes what tr() picks, and says whether it changed.
TEST(AppLanguageTest, ApplyingASettingSwitchesTheTexts) {
    AppLocalizations::setCurrent(Language::en);
    EXPECT_TRUE(applyLanguageSetting("es"));
    EXPECT_EQ(tr("Back", "返回", "戻る", "Atrás"), "Atrás");
    EXPECT_FALSE(applyLanguageSetting("es"));
    EXPECT_EQ(tr("Only English"), "Only English");  // a text without a Spanish form
    EXPECT_TRUE(applyLanguageSetting("zh"));
    EXPECT_EQ(tr("Back", "返回", "戻る", "Atrás"), "返回");
    AppLocalizations::setCurrent(Language::en);
}
