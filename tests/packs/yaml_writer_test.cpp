// toYamlText: layout of the pack plan editor and a faithful round trip through the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "packs/yaml_json_reader.hpp"
#include "packs/yaml_writer.hpp"

namespace {

using Json = nlohmann::ordered_json;
using ksv::readYamlValue;
using ksv::toYamlText;

// Equal values of equal types: 1 and 1.0 differ, key order matters, NaN equals NaN.
bool same(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_number_float()) {
        double x = a.get<double>(), y = b.get<double>();
        return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        auto i = a.begin();
        auto j = b.begin();
        for (; i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !same(i.value(), j.value())) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t k = 0; k < a.size(); ++k)
            if (!same(a[k], b[k])) return false;
        return true;
    }
    return a == b;
}

// Catches a layout that differs from the editor's block style (indentation, "- " items, [] and {}).
TEST(YamlWriter, WritesBlockStyleWithTwoSpacesPerLevel) {
    Json v = Json::parse(R"({"desc": "Read", "tag": ["a", "b"], "trigger": [{"pattern": "DateRP", "every": ["day"], "on": []}],
                             "style": {"color": 7, "extra": {}}, "nested": [[1, 2], []]})");
    EXPECT_EQ(toYamlText(v),
              "desc: Read\n"
              "tag:\n"
              "  - a\n"
              "  - b\n"
              "trigger:\n"
              "  - pattern: DateRP\n"
              "    every:\n"
              "      - day\n"
              "    on: []\n"
              "style:\n"
              "  color: 7\n"
              "  extra: {}\n"
              "nested:\n"
              "  - - 1\n"
              "    - 2\n"
              "  - []\n");
    EXPECT_EQ(toYamlText(Json::object()), "{}\n");
    EXPECT_EQ(toYamlText(Json::array()), "[]\n");
}

// Catches texts that read back as another type or value, reals that lose digits or their
// ".0", and multi-line texts whose line breaks or leading spaces change on the way back.
TEST(YamlWriter, EveryValueReadsBackEqualWithItsType) {
    const std::vector<Json> scalars = {
        "true", "False", "null", "~", "", " lead", "trail ", "42", "-7", "1.5", "1e3", ".inf", ".nan", "0x1F",
        "0o17", "08:30", "2026-01-01", "yes", "no", "on", "Off", "y", "- dash", "? q", ": c", "a: b", "a #b", "end:",
        "#hash", "&anchor", "*alias", "!tag", "|pipe", ">fold", "'single'", "\"double\"", "%percent", "@at", "`tick",
        "[x]", "{x}", ",comma", "<<", "=", "it's", "tab\there", "bell\x07", "nbsp\xC2\xA0x", "caf\xC3\xA9", "\xE4\xBD\xA0\xE5\xA5\xBD",
        "line1\nline2", "line1\nline2\n", "line1\nline2\n\n\n", "\n", "\n\n", "\nafter blank", "  indented\nnext",
        "first\n  indented second", "a\n\nb", "trailing space \nx", "spaces\n   \nonly", "cr\r\nlf", "tab\tline\nnext",
        "ends with colon:\nx", 0, 1, -1, 9223372036854775807LL, std::numeric_limits<std::int64_t>::min(),
        18446744073709551615ULL, 0.0, -0.0, 1.0, 1.5, 0.1, 1e16, 1e-5, 123456.789, 1e300, -2.5e-300,
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(), true, false, nullptr};
    for (const Json& s : scalars) {
        for (const Json& doc : {Json{{"k", s}, {"after", 1}}, Json::array({s, "next"}), Json{{"k", Json::array({s})}}}) {
            std::string yaml = toYamlText(doc);
            Json back;
            ASSERT_NO_THROW(back = readYamlValue(yaml)) << yaml;
            EXPECT_TRUE(same(doc, back)) << "value " << doc.dump() << "\nwritten as\n" << yaml << "read back as " << back.dump();
        }
        Json back = readYamlValue(toYamlText(s));
        EXPECT_TRUE(same(s, back)) << "root " << s.dump() << " written as " << toYamlText(s);
    }
}

// Catches keys that need quoting (numbers, indicators, line breaks) coming back changed.
TEST(YamlWriter, KeysReadBackAsTheSameTexts) {
    Json doc = Json::object();
    for (const char* k : {"1", "true", "null", "", "a: b", "- x", "multi\nline", " sp", "#", "plain key"}) doc[k] = k;
    Json back = readYamlValue(toYamlText(doc));
    EXPECT_TRUE(same(doc, back)) << toYamlText(doc);
}

// Catches output that depends on anything but the value (the same value twice gives one text).
TEST(YamlWriter, SameValueSameText) {
    Json v = Json::parse(R"({"b": [1, {"c": "x\ny"}], "a": 2.0})");
    EXPECT_EQ(toYamlText(v), toYamlText(Json::parse(v.dump())));
}

}  // namespace
