// The style section's rules without a display: which rows a record shows, the summary under the
// title, a change on a record without a style, the cross of the colour dialog, and the muted
// palette the dialog offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/widgets/color_field_state.hpp"
#include "platform/texts.hpp"

using namespace ksv;

namespace {

StyleModel colorFieldStyle(bool reminder, bool banner, bool hide, std::string separator) {
    StyleModel s;
    s.reminder = reminder;
    s.showInBanner = banner;
    s.hide = hide;
    if (!separator.empty()) s.separator = std::move(separator);
    return s;
}

struct ColorFieldHsl {
    double h, s, l;
};

// The textbook conversion, written apart from the one under test.
ColorFieldHsl colorFieldHslOf(Color c) {
    const double r = c.red(), g = c.green(), b = c.blue();
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double l = (mx + mn) / 2;
    if (mx == mn) return {0, 0, l};
    const double d = mx - mn;
    const double s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    double h = 0;
    if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    return {h * 60, s, l};
}

}  // namespace

// A task form offering its reminder here (it has its own switch), a sub-item offering "Show in
// banner", or a summary naming switches the record does not show.
TEST(ColorFieldStateTest, RowsAndSummaryFollowTheRecord) {
    struct Case {
        ColorFieldRecord record;
        StyleModel style;
        bool reminderRow;
        bool bannerRow;
        std::string summary;
    };
    const std::vector<Case> cases{
        {{.isTask = true, .hasParent = false}, colorFieldStyle(true, true, false, ""), false, true, "Show in banner"},
        {{.isTask = false, .hasParent = false}, colorFieldStyle(true, false, true, "---"), true, true, "Reminder, Hide, ---"},
        {{.isTask = false, .hasParent = true}, colorFieldStyle(true, true, true, ""), false, false, "Hide"},
        {{.isTask = true, .hasParent = true}, colorFieldStyle(false, true, false, "break"), false, false, "break"},
        {{.isTask = false, .hasParent = false}, colorFieldStyle(false, false, false, ""), true, true, ""},
    };
    for (const Case& c : cases) {
        const ColorFieldRows rows = colorFieldRows(c.record);
        EXPECT_EQ(rows.reminder, c.reminderRow) << c.summary;
        EXPECT_EQ(rows.showInBanner, c.bannerRow) << c.summary;
        EXPECT_EQ(styleSummaryText(c.style, c.record), c.summary);
    }
    EXPECT_EQ(styleSummaryText(std::nullopt, {}), "");
}

// A change on a record without a style that brings other values along, one that drops the
// other values of an existing style, or the cross creating an empty style.
TEST(ColorFieldStateTest, OneChangedValueMakesTheNextStyle) {
    const std::optional<StyleModel> none;
    const std::optional<StyleModel> hidden = styleWithHide(none, true);
    ASSERT_TRUE(hidden);
    StyleModel onlyHide;
    onlyHide.hide = true;
    EXPECT_EQ(*hidden, onlyHide);

    EXPECT_EQ(styleWithColor(none, std::nullopt), none);
    StyleModel full = colorFieldStyle(false, true, false, "sep");
    full.color = Color(0xFF112233);
    full.timeTaken = std::chrono::minutes(20);
    const std::optional<StyleModel> cleared = styleWithColor(full, std::nullopt);
    ASSERT_TRUE(cleared);
    StyleModel expected = full;
    expected.color.reset();
    EXPECT_EQ(*cleared, expected);

    const std::optional<StyleModel> reminded = styleWithReminder(full, true);
    ASSERT_TRUE(reminded);
    EXPECT_EQ(reminded->reminder, true);
    EXPECT_EQ(reminded->separator, "sep");
    EXPECT_EQ(reminded->timeTaken, full.timeTaken);
    EXPECT_EQ(styleWithShowInBanner(none, false)->showInBanner, false);
}

// The dialog's cross read as a colour to store, or a dismissed dialog clearing the colour.
TEST(ColorFieldStateTest, DialogAnswers) {
    EXPECT_EQ(colorChoiceFromDialog(std::nullopt), std::nullopt);
    const auto cross = colorChoiceFromDialog(kNoColorMarker);
    ASSERT_TRUE(cross);
    EXPECT_FALSE(cross->has_value());
    const auto picked = colorChoiceFromDialog(Color(0xFFE15349));
    ASSERT_TRUE(picked && *picked);
    EXPECT_EQ(**picked, Color(0xFFE15349));
}

// A palette that is not muted (saturation untouched), shifts hue or lightness, loses alpha, or
// turns a grey into a colour.
TEST(ColorFieldStateTest, PaletteIsTheMutedMaterialPrimaries) {
    const std::vector<Color>& palette = colorDialogPalette();
    ASSERT_EQ(palette.size(), 18u);
    const std::vector<std::uint32_t> primaries{0xFFF44336, 0xFFE91E63, 0xFF9C27B0, 0xFF673AB7, 0xFF3F51B5, 0xFF2196F3,
                                               0xFF03A9F4, 0xFF00BCD4, 0xFF009688, 0xFF4CAF50, 0xFF8BC34A, 0xFFCDDC39,
                                               0xFFFFEB3B, 0xFFFFC107, 0xFFFF9800, 0xFFFF5722, 0xFF795548, 0xFF607D8B};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const ColorFieldHsl before = colorFieldHslOf(Color(primaries[i]));
        const ColorFieldHsl after = colorFieldHslOf(palette[i]);
        EXPECT_EQ(palette[i].alpha8(), 0xFF) << i;
        // One step of 8-bit rounding in each channel is all the conversion may lose.
        EXPECT_NEAR(after.s, before.s * 0.8, 0.02) << i;
        EXPECT_NEAR(after.l, before.l, 0.01) << i;
        EXPECT_NEAR(after.h, before.h, 2.0) << i;
    }
    EXPECT_EQ(mutedColor(Color(0xFF808080)), Color(0xFF808080));
    EXPECT_EQ(mutedColor(Color(0x80FF0000)).alpha8(), 0x80);
}

// Catches a colour named by the wrong hue band or lightness, greys and browns taken for hues,
// two circles of the dialog's palette that a screen reader would call the same, and a word left
// in English in another language.
TEST(ColorFieldStateTest, ColourWordsByHueAndLightness) {
    AppLocalizations::setCurrent(Language::en);
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {0xFFF44336, "red"},        {0xFFFF9800, "orange"},     {0xFF4CAF50, "green"},  {0xFF2196F3, "blue"},
        {0xFF9C27B0, "purple"},     {0xFFE91E63, "pink"},       {0xFF009688, "dark teal"},
        {0xFFFFCDD2, "light red"},  {0xFF000000, "black"},      {0xFFFFFFFF, "white"},  {0xFF808080, "grey"},
        {0xFF795548, "brown"},      {0xFF607D8B, "blue grey"},  {0xFFFF0010, "red"},
    };
    for (const auto& [argb, word] : cases) EXPECT_EQ(colorWordText(Color(argb)), word) << colorHexText(Color(argb));

    std::vector<std::string> words;
    for (Color c : colorDialogPalette()) words.push_back(colorWordText(c));
    std::vector<std::string> sorted = words;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << ::testing::PrintToString(words);

    const std::vector<std::pair<Language, std::string>> languages = {
        {Language::zh, "深青绿色"}, {Language::ja, "暗い青緑"}, {Language::es, "verde azulado oscuro"}};
    for (const auto& [language, word] : languages) {
        AppLocalizations::setCurrent(language);
        EXPECT_EQ(colorWordText(Color(0xFF009688)), word);
    }
    AppLocalizations::setCurrent(Language::en);
}
