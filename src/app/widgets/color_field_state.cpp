/*
 * Holds the rules behind the style section, free of widgets: which rows a record gets, how a style
 * reads as one line, how an edit makes a new style, and how colours are named, muted and written
 * as hex. Edits work on a copy and change one value, leaving the input as it was. Naming and
 * muting both start from the same split into hue, saturation and lightness.
 */
#include "app/widgets/color_field_state.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/texts.hpp"

namespace ksv {

// A record with a parent gets neither row; a task without one gets the banner row but no reminder.
ColorFieldRows colorFieldRows(ColorFieldRecord record) {
    return {.reminder = !record.isTask && !record.hasParent, .showInBanner = !record.hasParent};
}

// Joins what is on, in the order of the rows: reminder and hide on a plan without a parent read
// "Reminder, Hide". A value whose row is not shown is left out, and the colour is never named.
std::string styleSummaryText(const std::optional<StyleModel>& style, ColorFieldRecord record) {
    if (!style) return {};
    const ColorFieldRows rows = colorFieldRows(record);
    std::vector<std::string> parts;
    // A task's reminder lives on its own form: the summary leaves it out even when it is on.
    if (rows.reminder && style->reminder.value_or(false)) parts.push_back(tr("Reminder", "提醒", "リマインダー", "Recordatorio"));
    if (rows.showInBanner && style->showInBanner.value_or(false))
        parts.push_back(tr("Show in banner", "在横幅中显示", "バナーに表示", "Mostrar en el banner"));
    if (style->hide.value_or(false)) parts.push_back(tr("Hide", "隐藏", "非表示", "Ocultar"));
    if (style->separator && !style->separator->empty()) parts.push_back(*style->separator);
    std::string joined;
    for (const std::string& p : parts) {
        if (!joined.empty()) joined += ", ";
        joined += p;
    }
    return joined;
}

namespace {

// Starts from an empty style when there is none, so the result always holds one. The member
// pointer picks the value to replace.
template <typename Member, typename Value>
std::optional<StyleModel> styleWithOneValue(const std::optional<StyleModel>& style, Member member, Value value) {
    StyleModel next = style.value_or(StyleModel{});
    next.*member = value;
    return next;
}

// One channel from the HSL formula. t is the hue shifted by a third of the circle at most, so a
// single step of 1 brings it back into 0 to 1.
double colorFieldHueToChannel(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 1.0 / 2) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

int colorFieldChannel8(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

}  // namespace

// Turning it off stores false instead of clearing the value, so even the first "off" on a missing
// style creates one.
std::optional<StyleModel> styleWithReminder(const std::optional<StyleModel>& style, bool on) {
    return styleWithOneValue(style, &StyleModel::reminder, std::optional<bool>(on));
}

std::optional<StyleModel> styleWithShowInBanner(const std::optional<StyleModel>& style, bool on) {
    return styleWithOneValue(style, &StyleModel::showInBanner, std::optional<bool>(on));
}

std::optional<StyleModel> styleWithHide(const std::optional<StyleModel>& style, bool on) {
    return styleWithOneValue(style, &StyleModel::hide, std::optional<bool>(on));
}

// Clearing the colour of a missing style leaves it missing; clearing it on an existing style keeps
// the other values.
std::optional<StyleModel> styleWithColor(const std::optional<StyleModel>& style, std::optional<Color> color) {
    if (!style && !color) return style;
    return styleWithOneValue(style, &StyleModel::color, color);
}

namespace {

// Hue as a fraction of the circle (0 to 1), saturation and lightness (0 to 1).
struct ColorHsl {
    double hue = 0;
    double saturation = 0;
    double lightness = 0;
};

// A grey has no chroma, so its hue and saturation stay 0.
ColorHsl colorHslOf(Color color) {
    const double r = color.red(), g = color.green(), b = color.blue();
    const double maxC = std::max({r, g, b});
    const double minC = std::min({r, g, b});
    ColorHsl out;
    out.lightness = (maxC + minC) / 2;
    const double chroma = maxC - minC;
    if (chroma > 0) {
        // The divisor cannot be 0 here: some chroma means the lightness lies strictly between 0
        // and 1.
        out.saturation = chroma / (1 - std::abs(2 * out.lightness - 1));
        if (maxC == r) out.hue = std::fmod((g - b) / chroma, 6.0);
        else if (maxC == g) out.hue = (b - r) / chroma + 2;
        else out.hue = (r - g) / chroma + 4;
        out.hue /= 6;
        // Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.5 / 6, about -0.083, which
        // wraps to 0.917, or 330 degrees.
        if (out.hue < 0) out.hue += 1;
    }
    return out;
}

struct ColorWordBand {
    double fromDegrees;  // the band runs from here to the next band's start
    const char* en;
    const char* zh;
    const char* ja;
    const char* es;
};

// Bands of hue, each wide enough that the dialog's palette gives every circle its own word.
constexpr ColorWordBand kColorWordBands[] = {
    {0, "red", "红色", "赤", "rojo"},
    {10, "orange red", "橙红色", "朱色", "rojo anaranjado"},
    {30, "orange", "橙色", "オレンジ", "naranja"},
    {42, "amber", "琥珀色", "琥珀色", "ámbar"},
    {50, "yellow", "黄色", "黄色", "amarillo"},
    {62, "yellow green", "黄绿色", "黄緑", "verde amarillo"},
    {80, "lime green", "草绿色", "若草色", "verde lima"},
    {105, "green", "绿色", "緑", "verde"},
    {150, "teal", "青绿色", "青緑", "verde azulado"},
    {185, "cyan", "青色", "シアン", "cian"},
    {195, "sky blue", "天蓝色", "空色", "celeste"},
    {203, "blue", "蓝色", "青", "azul"},
    {225, "indigo", "靛蓝色", "藍色", "índigo"},
    {250, "violet", "紫罗兰色", "菫色", "violeta"},
    {275, "purple", "紫色", "紫", "morado"},
    {320, "pink", "粉红色", "ピンク", "rosa"},
    {350, "red", "红色", "赤", "rojo"},
};

std::string colorWordOf(const char* en, const char* zh, const char* ja, const char* es) {
    return tr(en, zh, ja, es);
}

}  // namespace

// The order of the tests decides the word. Brown must come before the greys: the palette's
// 0xFF795548, once muted, has a saturation near 0.20 and a hue near 16 degrees, and would
// otherwise be called grey.
std::string colorWordText(Color color) {
    const ColorHsl hsl = colorHslOf(color);
    const double degrees = hsl.hue * 360;
    if (hsl.lightness < 0.12) return colorWordOf("black", "黑色", "黒", "negro");
    if (hsl.lightness > 0.92) return colorWordOf("white", "白色", "白", "blanco");
    // Dark, muted oranges are what people call brown.
    if (hsl.saturation >= 0.1 && degrees >= 10 && degrees < 50 && hsl.lightness < 0.45 && hsl.saturation < 0.6)
        return colorWordOf("brown", "棕色", "茶色", "marrón");
    if (hsl.saturation < 0.1) return colorWordOf("grey", "灰色", "灰色", "gris");
    if (hsl.saturation < 0.25)
        return degrees >= 180 && degrees < 260 ? colorWordOf("blue grey", "蓝灰色", "青灰色", "gris azulado")
                                               : colorWordOf("grey", "灰色", "灰色", "gris");
    // The last band that starts at or below the hue wins, so the table must stay in ascending
    // order: 207 degrees passes 203 but not 225 and reads "blue". Red stands at both ends because
    // it spans 0.
    const ColorWordBand* band = &kColorWordBands[0];
    for (const ColorWordBand& b : kColorWordBands)
        if (degrees >= b.fromDegrees) band = &b;
    const std::string word = colorWordOf(band->en, band->zh, band->ja, band->es);
    if (hsl.lightness > 0.7)
        return tr("light " + word, "浅" + word, "明るい" + word, word + " claro");
    if (hsl.lightness < 0.3)
        return tr("dark " + word, "深" + word, "暗い" + word, word + " oscuro");
    return word;
}

// Cuts the saturation by a fifth and keeps hue, lightness and alpha. For pure red (lightness 0.5,
// saturation 1) the new saturation is 0.8, q is 0.9 and p is 0.1: red drops to about 0.9 while
// green and blue rise to about 0.1.
Color mutedColor(Color color) {
    const ColorHsl hsl = colorHslOf(color);
    const double lightness = hsl.lightness;
    const double hue = hsl.hue;
    const double saturation = std::clamp(hsl.saturation * 0.8, 0.0, 1.0);
    if (saturation == 0) {
        const int grey = colorFieldChannel8(lightness);
        return Color::fromArgb(color.alpha8(), grey, grey, grey);
    }
    const double q = lightness < 0.5 ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
    const double p = 2 * lightness - q;
    return Color::fromArgb(color.alpha8(), colorFieldChannel8(colorFieldHueToChannel(p, q, hue + 1.0 / 3)),
                           colorFieldChannel8(colorFieldHueToChannel(p, q, hue)),
                           colorFieldChannel8(colorFieldHueToChannel(p, q, hue - 1.0 / 3)));
}

// Built on first use and then shared. The order is also the dialog's numbering of its circles, and
// a stored colour is recognised there only if it equals the muted value exactly.
const std::vector<Color>& colorDialogPalette() {
    static const std::vector<Color> palette = [] {
        // red, pink, purple, deep purple, indigo, blue, light blue, cyan, teal, green, light green,
        // lime, yellow, amber, orange, deep orange, brown, blue grey
        const std::uint32_t primaries[] = {0xFFF44336, 0xFFE91E63, 0xFF9C27B0, 0xFF673AB7, 0xFF3F51B5, 0xFF2196F3,
                                           0xFF03A9F4, 0xFF00BCD4, 0xFF009688, 0xFF4CAF50, 0xFF8BC34A, 0xFFCDDC39,
                                           0xFFFFEB3B, 0xFFFFC107, 0xFFFF9800, 0xFFFF5722, 0xFF795548, 0xFF607D8B};
        std::vector<Color> muted;
        for (std::uint32_t argb : primaries) muted.push_back(mutedColor(Color(argb)));
        return muted;
    }();
    return palette;
}

// Leaves alpha out and pads each channel to two digits, so 10 gives "0A".
std::string colorHexText(Color color) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", color.red8(), color.green8(), color.blue8());
    return buffer;
}

// The two levels keep three answers apart: an empty outer value means dismissed, so nothing is to
// change; an outer value holding an empty one means clear the colour; otherwise the colour is
// inside.
std::optional<std::optional<Color>> colorChoiceFromDialog(std::optional<Color> answer) {
    if (!answer) return std::nullopt;
    if (*answer == kNoColorMarker) return std::optional<Color>{};
    return std::optional<Color>{*answer};
}

}  // namespace ksv
