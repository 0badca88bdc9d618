// The style of a plan's tasks: colour as ARGB, the lenient duration and colour values, the
// strict flags, and the key order written.
#include <gtest/gtest.h>

#include "model/style_model.hpp"
#include "platform/errors.hpp"

using namespace ksv;
using nlohmann::ordered_json;

// The colour's channels must come from the right bits and go back to the same integer; values
// that are no integer are none instead of failing the plan.
TEST(StyleModelTest, Colour) {
    const auto red = StyleModel::fromJson(ordered_json{{"color", 0xFFFF0000u}});
    ASSERT_TRUE(red.color);
    EXPECT_EQ(red.color->alpha(), 1.0);
    EXPECT_EQ(red.color->red(), 1.0);
    EXPECT_EQ(red.color->green(), 0.0);
    EXPECT_EQ(red.color->blue(), 0.0);
    EXPECT_EQ(red.toJson()["color"], 0xFFFF0000u);

    const auto c = Color::fromArgb(0x80, 0x10, 0x20, 0x30);
    EXPECT_EQ(c.argb(), 0x80102030u);
    EXPECT_DOUBLE_EQ(c.alpha(), 128 / 255.0);
    EXPECT_EQ(c.toString(), "Color(0x80102030)");

    // A signed 32-bit writer's negative value names the same colour.
    EXPECT_EQ(StyleModel::fromJson(ordered_json{{"color", -65536}}).color, Color(0xFFFF0000u));
    for (const ordered_json& bad : {ordered_json("0xffff0000"), ordered_json(4.5e9), ordered_json(true)})
        EXPECT_FALSE(StyleModel::fromJson(ordered_json{{"color", bad}}).color) << bad.dump();
}

// A bad duration or colour reads as none, but a wrongly typed flag or separator is a type
// error, and a broken unit number fails with its own message.
TEST(StyleModelTest, ReadingFailures) {
    const auto s = StyleModel::fromJson(ordered_json{{"time_taken", "soon"}, {"color", "red"}});
    EXPECT_EQ(s, StyleModel{});
    for (const char* key : {"show_in_banner", "reminder", "hide", "separator"})
        EXPECT_THROW(StyleModel::fromJson(ordered_json{{key, 1}}), JsonTypeError) << key;
    EXPECT_THROW(StyleModel::fromJson(ordered_json::array()), JsonTypeError);
    EXPECT_THROW(StyleModel::fromJson(ordered_json{{"time_taken", "1..5m"}}), FormatError);
    EXPECT_FALSE(StyleModel::fromJsonOrNull(nullptr));
}

// All six keys in their order, nulls included; the duration as a clock text.
TEST(StyleModelTest, Writing) {
    StyleModel s;
    s.timeTaken = std::chrono::minutes(30);
    s.reminder = true;
    EXPECT_EQ(s.toJson().dump(),
              R"({"separator":null,"time_taken":"0:30:00","color":null,"show_in_banner":null,"reminder":true,"hide":null})");
    EXPECT_EQ(StyleModel::toJsonOrNull(std::nullopt), nullptr);
    EXPECT_EQ(StyleModel::fromJson(s.toJson()), s);
}
