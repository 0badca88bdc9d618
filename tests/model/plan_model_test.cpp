// Plan definitions as documents: the corpus of plan files read and written byte for byte, the
// strict reader's refusals, round trips with their documented losses, the display text, the
// description source and the stored-text reader that never fails.
#include <gtest/gtest.h>

#include "model/json_conversion_error.hpp"
#include "model/plan_model.hpp"
#include "platform/errors.hpp"
#include "support/fixture_files.hpp"

using namespace ksv;
using namespace std::chrono;
using nlohmann::ordered_json;

namespace {

ordered_json parse(const std::string& s) { return parseJsonBounded(s); }

std::string withoutFinalNewline(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

ordered_json minimalDoc() { return parse(R"({"desc":"Stretch","trigger":[],"tag":[],"off":false})"); }

ordered_json with(ordered_json doc, const std::string& key, ordered_json value) {
    doc[key] = std::move(value);
    return doc;
}

ordered_json without(ordered_json doc, const std::string& key) {
    doc.erase(key);
    return doc;
}

PlanModel fullModel() {
    PlanModel p;
    p.desc = ordered_json::array({"a", "b"});
    p.index = 2;
    p.id = 11;
    DateRP date;
    date.every = TextList{"Mon", "Fri"};
    AdvancedRP period;
    period.every = "month";
    period.on = TextList{"1Mon"};
    period.last = TextList{"1d", "2d"};
    DependP depend;
    depend.ifValue = "gym";
    depend.before = "Sun";
    DynCheckP check;
    check.ask = AskModel{"github_release", parse(R"({"repo":"a/b"})"), "v2"};
    p.trigger = {date, period, depend, check};
    p.match = "all";
    p.tag = {"x", "y"};
    p.at = "07:30";
    p.except = TextList{"Sat"};
    p.delayIf = TextList{"rain", "snow"};
    p.active = true;
    p.off = true;
    p.startIf = TextList{"a"};
    p.stopIf = TextList{"b", "c"};
    p.sleep = 3;
    p.delIf = TextList{"d"};
    p.maxCount = 9;
    StyleModel style;
    style.separator = "|";
    style.timeTaken = minutes(45);
    style.color = Color(0x7F123456u);
    style.showInBanner = true;
    style.reminder = false;
    style.hide = true;
    p.style = style;
    p.assign.to = AssignTarget::nobody;
    p.assign.via = AssignChannel::email;
    p.assign.url = "mailto:x@example.org";
    p.assign.data = parse(R"({"b":1,"a":2})");
    p.assign.auth = "ref";
    p.comment = "c";
    return p;
}

}  // namespace

// Every document of the corpus must be written back in the normalised form byte for byte, and
// that form must read and write to itself. Documents in older shapes must be refused by the
// plain reader (only the package road upgrades them).
TEST(PlanModelTest, DocumentCorpus) {
    const auto files = test::fixtureFiles("model/fixtures/plans", ".json");
    int modern = 0, legacy = 0;
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        if (name.ends_with(".expected.json")) continue;
        const std::string stem = name.substr(0, name.size() - 5);
        const ordered_json in = parse(test::readFixture(path));
        const std::string expected = withoutFinalNewline(test::readFixture(path.parent_path() / (stem + ".expected.json")));
        if (stem.starts_with("legacy_")) {
            ++legacy;
            EXPECT_THROW(PlanModel::fromJson(in), FormatError) << name;
            continue;
        }
        ++modern;
        EXPECT_EQ(PlanModel::fromJson(in).toJsonText(), expected) << name;
        EXPECT_EQ(PlanModel::fromJson(parse(expected)).toJsonText(), expected) << name;
    }
    EXPECT_GE(modern, 4);
    EXPECT_GE(legacy, 3);
}

// The smallest document reads with the construction defaults and gets every key but "id".
TEST(PlanModelTest, MinimalDocument) {
    PlanModel p = PlanModel::fromJson(minimalDoc());
    PlanModel expected;
    expected.desc = "Stretch";
    EXPECT_EQ(p, expected);
    EXPECT_FALSE(p.style);
    EXPECT_EQ(p.assign, Assign{});
    const ordered_json out = p.toJson();
    EXPECT_EQ(out.size(), 18u);
    EXPECT_FALSE(out.contains("id"));
    p.id = 0;
    EXPECT_EQ(p.toJson().size(), 19u);
}

// The reader is strict: a missing required key, a wrong type or a bad list must fail with a
// clear error, never read as a default.
TEST(PlanModelTest, ReadingFailures) {
    struct Case {
        ordered_json doc;
        const char* message;  // the exact text where it is fixed, else only the type is checked
    } typeErrors[] = {
        {without(minimalDoc(), "off"), nullptr},
        {without(minimalDoc(), "tag"), nullptr},
        {without(minimalDoc(), "trigger"), nullptr},
        {without(minimalDoc(), "desc"), nullptr},
        {with(minimalDoc(), "desc", nullptr), nullptr},
        {with(minimalDoc(), "tag", "sport"), nullptr},
        {with(minimalDoc(), "tag", ordered_json::array({1})), nullptr},
        {with(minimalDoc(), "trigger", ordered_json::array({"DateRP"})), nullptr},
        {with(minimalDoc(), "trigger", ordered_json::object()), nullptr},
        {with(minimalDoc(), "index", "2"), nullptr},
        {with(minimalDoc(), "match", 1), nullptr},
        {with(minimalDoc(), "active", "yes"), nullptr},
        {with(minimalDoc(), "off", 0), nullptr},
        {with(minimalDoc(), "style", "red"), nullptr},
        {with(minimalDoc(), "assign", ordered_json::array()), nullptr},
        {with(minimalDoc(), "comment", 5), nullptr},
    };
    for (const auto& c : typeErrors) EXPECT_THROW(PlanModel::fromJson(c.doc), JsonTypeError) << c.doc.dump();

    const Case formatErrors[] = {
        {with(minimalDoc(), "except", ordered_json::array({"a", 1})), "Invalid TagsAndDate list element"},
        {with(minimalDoc(), "del_if", 5), "Invalid TagsAndDate type"},
        {with(minimalDoc(), "index", 1e30), "\"index\" is out of range: 1e+30"},
        {with(minimalDoc(), "max_count", ordered_json::parse("99999999999999999999")),
         "\"max_count\" is out of range: 1e+20"},
        {with(minimalDoc(), "assign", ordered_json{{"to", "boss"}}),
         "`boss` is not one of the supported values: myself, machine, nobody"},
        {with(minimalDoc(), "assign", ordered_json{{"via", "fax"}}),
         "`fax` is not one of the supported values: app, web, email, api, nothing"},
        {with(minimalDoc(), "trigger", ordered_json::array({ordered_json{{"pattern", "daterp"}}})), nullptr},
    };
    for (const auto& c : formatErrors) {
        try {
            PlanModel::fromJson(c.doc);
            ADD_FAILURE() << c.doc.dump();
        } catch (const std::exception& e) {
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message) << c.doc.dump();
            }
            EXPECT_TRUE(dynamic_cast<const FormatError*>(&e) || dynamic_cast<const ArgumentError*>(&e)) << e.what();
        }
    }
    EXPECT_THROW(PlanModel::fromJson(ordered_json::array()), JsonTypeError);
}

// Writing then reading keeps every field, except what the JSON form cannot carry: empty
// condition lists come back as none, and the task duration loses what is below a second, is
// none when not positive and 24 hours when longer.
TEST(PlanModelTest, RoundTrip) {
    const PlanModel full = fullModel();
    EXPECT_EQ(PlanModel::fromJson(full.toJson()), full);
    EXPECT_EQ(PlanModel::fromJson(parse(full.toJsonText())), full);

    struct Case {
        const char* what;
        void (*change)(PlanModel&);
        void (*expectedBack)(PlanModel&);
    } cases[] = {
        {"empty lists", [](PlanModel& p) { p.except = TextList{}; p.delIf = TextList{}; },
         [](PlanModel& p) { p.except.reset(); p.delIf.reset(); }},
        {"empty trigger lists",
         [](PlanModel& p) { std::get<AdvancedRP>(p.trigger[1]).on = TextList{}; },
         [](PlanModel& p) { std::get<AdvancedRP>(p.trigger[1]).on.reset(); }},
        {"fraction", [](PlanModel& p) { p.style->timeTaken = minutes(45) + milliseconds(700); },
         [](PlanModel& p) { p.style->timeTaken = minutes(45); }},
        {"zero", [](PlanModel& p) { p.style->timeTaken = seconds(0); }, [](PlanModel& p) { p.style->timeTaken.reset(); }},
        {"negative", [](PlanModel& p) { p.style->timeTaken = -minutes(5); },
         [](PlanModel& p) { p.style->timeTaken.reset(); }},
        {"long", [](PlanModel& p) { p.style->timeTaken = hours(30); }, [](PlanModel& p) { p.style->timeTaken = hours(24); }},
    };
    for (const auto& c : cases) {
        PlanModel p = fullModel();
        c.change(p);
        PlanModel expected = p;
        c.expectedBack(expected);
        EXPECT_EQ(PlanModel::fromJson(p.toJson()), expected) << c.what;
    }
}

// Equality and hash follow content: JSON values compare by value and key set, and one changed
// field makes plans unequal.
TEST(PlanModelTest, EqualityAndTextForm) {
    PlanModel a = fullModel(), b = fullModel();
    a.desc = parse(R"({"x":1,"y":[2]})");
    b.desc = parse(R"({"y":[2.0],"x":1})");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<PlanModel>{}(a), std::hash<PlanModel>{}(b));
    b.tag.push_back("z");
    EXPECT_NE(a, b);
    PlanModel c;
    c.desc = "Run";
    EXPECT_TRUE(toString(c).starts_with("PlanModel(desc: Run, index: null, id: null, trigger: [], match: null, tag: []"))
        << toString(c);
    EXPECT_TRUE(toString(c).ends_with(
        "assign: Assign(to: AssignTarget.myself, via: AssignChannel.app, url: null, data: null, auth: null), comment: )"))
        << toString(c);
}

// The display text must pick the entry the index names, counting round the list, without
// overflowing on extreme indexes, and fall back as documented.
TEST(PlanModelTest, ResolvedDesc) {
    const ordered_json three = ordered_json::array({"first", "second", "third"});
    const char* uuid = "0192f4a1-7b3c-7d4e-8f00-1a2b3c4d5e6f";
    struct Case {
        ordered_json desc;
        std::optional<std::int64_t> index;
        const char* text;
    } cases[] = {
        {"text", 3, "text"},
        {three, std::nullopt, "first"},
        {three, 0, "first"},
        {three, -4, "first"},
        {three, 2, "second"},
        {three, 4, "first"},
        {three, 5, "second"},
        {three, std::numeric_limits<std::int64_t>::max(), "first"},  // (2^63 - 2) % 3 == 0
        {ordered_json::array(), 2, "the comment"},
        {ordered_json{{"source", "clipping"}, {"name", "Quotes"}, {"id", uuid}}, std::nullopt, "Quotes"},
        {ordered_json{{"source", "clipping"}, {"name", "Quotes"}}, std::nullopt, "error behavior"},
        {42, std::nullopt, "error behavior"},
        {nullptr, std::nullopt, "error behavior"},
    };
    for (const auto& c : cases) {
        PlanModel p;
        p.desc = c.desc;
        p.index = c.index;
        p.comment = "the comment";
        EXPECT_EQ(p.resolvedDesc(), c.text) << c.desc.dump() << " " << c.index.value_or(-99);
    }
    PlanModel mixed;
    mixed.desc = ordered_json::array({"a", 7});
    mixed.index = 2;
    EXPECT_THROW(mixed.resolvedDesc(), JsonTypeError);
}

// A source needs all three values, with an id that reads as a UUID; anything else is none.
TEST(PlanModelTest, DescSourceAndFormat) {
    const char* uuid = "0192f4a1-7b3c-7d4e-8f00-1a2b3c4d5e6f";
    const ordered_json good{{"source", "clipping"}, {"name", "Quotes"}, {"id", uuid}, {"format", "Q: {{content}}"}};
    const auto source = DescSource::tryParse(good);
    ASSERT_TRUE(source);
    EXPECT_EQ(*source, (DescSource{"clipping", "Quotes", Uuid::parse(uuid)}));
    for (const ordered_json& bad : {
             ordered_json::array({good}),
             with(good, "name", ""),
             with(good, "source", 1),
             with(good, "id", 5),
             with(good, "id", "not-a-uuid"),
             with(good, "id", "zz92f4a1-7b3c-7d4e-8f00-1a2b3c4d5e6f"),
             with(good, "id", ""),
             without(good, "id"),
         })
        EXPECT_FALSE(DescSource::tryParse(bad)) << bad.dump();

    PlanModel p;
    p.desc = good;
    EXPECT_TRUE(p.hasDescSource());
    EXPECT_EQ(p.descFormat(), "Q: {{content}}");
    p.desc = with(good, "format", "");
    EXPECT_FALSE(p.descFormat());
    p.desc = with(good, "format", 3);
    EXPECT_FALSE(p.descFormat());
    p.desc = "Q: {{content}}";
    EXPECT_FALSE(p.descFormat());
}

// The stored text reader never fails: whatever does not read becomes the placeholder plan, so a
// damaged row cannot break a list.
TEST(PlanModelTest, ParseStoredText) {
    PlanModel placeholder;
    placeholder.desc = "格式异常";
    for (const char* bad : {"", "not json", "[1]", "{\"desc\":\"x\"}", R"({"desc":"x","trigger":[],"tag":[],"off":false,"assign":{"to":"boss"}})",
                            R"({"desc":"x","trigger":[],"tag":"t","off":false})"})
        EXPECT_EQ(PlanModel::parse(bad), placeholder) << bad;
    const PlanModel full = fullModel();
    EXPECT_EQ(PlanModel::parse(full.toJsonText()), full);
    // Broken UTF-8 in a text built in code is written, not thrown on.
    PlanModel broken;
    broken.desc = std::string("caf\xc3", 4);
    EXPECT_NO_THROW(broken.toJsonText());
}
