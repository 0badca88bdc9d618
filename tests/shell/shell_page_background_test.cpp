// Which background image a page shows, and where its file is.
#include <gtest/gtest.h>

#include "shell/page_background.hpp"

using namespace ksv;

namespace {

// Would catch a dark image used in a light theme, a dark theme without a dark image showing
// nothing instead of the light one, and an empty stored text taken for an image.
TEST(ShellPageBackgroundTest, ImageChoiceByTheme) {
    struct Case {
        std::optional<std::string> light, dark;
        bool darkTheme;
        std::optional<std::string> shown;
    };
    const std::vector<Case> cases{
        {"assets/images/day.jpg", "assets/images/night.jpg", false, "assets/images/day.jpg"},
        {"assets/images/day.jpg", "assets/images/night.jpg", true, "assets/images/night.jpg"},
        {"assets/images/day.jpg", std::nullopt, true, "assets/images/day.jpg"},
        {"assets/images/day.jpg", "", true, "assets/images/day.jpg"},
        {std::nullopt, "/home/u/night.png", true, "/home/u/night.png"},
        {std::nullopt, "/home/u/night.png", false, std::nullopt},
        {"", std::nullopt, false, std::nullopt},
        {std::nullopt, std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SettingsModel s;
        s.backgroundImage = c.light;
        s.backgroundImageDark = c.dark;
        EXPECT_EQ(backgroundImageChoice(s, c.darkTheme), c.shown) << c.light.value_or("-") << " / " << c.dark.value_or("-") << " dark " << c.darkTheme;
    }
}

// Bundled names resolve under the program's folder, never the working directory; other values
// are files as they are.
TEST(ShellPageBackgroundTest, BundledImagesResolveUnderTheInstallRoot) {
    const std::filesystem::path root = "/opt/kestrova/bin";
    EXPECT_EQ(backgroundImageFile("assets/images/sorvane-day-beach-unsplash.jpg", root),
              root / "assets/images/sorvane-day-beach-unsplash.jpg");
    EXPECT_EQ(backgroundImageFile("/home/u/.cache/app.kestrova/background_1.jpg", root),
              std::filesystem::path("/home/u/.cache/app.kestrova/background_1.jpg"));
    EXPECT_EQ(backgroundImageFile("assets/other.jpg", root), std::filesystem::path("assets/other.jpg"));
}

}  // namespace
