// The rules of the "Style" section of an item editor, without its widgets: which rows a record
// shows, the summary under the section's title, how one changed value becomes the new style, and
// the colours the "Select color" dialog offers. The section never writes the database; its owner
// hands it the edited style and takes the new one back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/color.hpp"
#include "model/style_model.hpp"

namespace ksv {

// What the record is: tasks edit their reminder on their own form; a record with a parent
// neither reminds by itself nor stands in the banner.
struct ColorFieldRecord {
    bool isTask = false;
    bool hasParent = false;
};

struct ColorFieldRows {
    bool reminder = false;
    bool showInBanner = false;
};
ColorFieldRows colorFieldRows(ColorFieldRecord record);

// The names of the switches that are on, then the separator text, joined by ", "; empty without
// a style.
std::string styleSummaryText(const std::optional<StyleModel>& style, ColorFieldRecord record);

// One value of the style changed: a record without a style gets one holding only that value;
// any other style keeps its other values.
std::optional<StyleModel> styleWithReminder(const std::optional<StyleModel>& style, bool on);
std::optional<StyleModel> styleWithShowInBanner(const std::optional<StyleModel>& style, bool on);
std::optional<StyleModel> styleWithHide(const std::optional<StyleModel>& style, bool on);
// None removes the colour; none on a record without a style changes nothing.
std::optional<StyleModel> styleWithColor(const std::optional<StyleModel>& style, std::optional<Color> color);

// The transparent value the dialog's cross returns for "no colour".
inline constexpr Color kNoColorMarker{0x00345678};

// A colour with its HSL saturation multiplied by 0.8, as the dialog shows and offers it.
Color mutedColor(Color color);
// The muted colours of the material primary palette, red first.
const std::vector<Color>& colorDialogPalette();

// "#RRGGBB", the accessible description of a colour circle.
std::string colorHexText(Color color);
// The colour's everyday word in the current language, by its hue and lightness ("teal", "dark
// teal", "blue grey"): what a screen reader says for a colour circle and the Color field.
std::string colorWordText(Color color);

// What the dialog's answer does to the colour: nothing when it was dismissed (outer none), else
// the colour to set (inner none for the cross).
std::optional<std::optional<Color>> colorChoiceFromDialog(std::optional<Color> answer);

}  // namespace ksv
