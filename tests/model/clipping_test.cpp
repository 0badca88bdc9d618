// Clipping records as values: JSON forms with the info as a nested JSON text, the page
// information's keys written only when set, lenient reading of stored rule lists, and the
// defaults of new records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/clipping.hpp"
#include "model/clipping_catg.hpp"
#include "model/clipping_title_info.hpp"

using namespace ksv;
using nlohmann::ordered_json;

// The info written as a nested object instead of a text, a null "title" key for an unset title,
// or a key out of order.
TEST(ClippingTest, JsonFormHoldsInfoAsCompactText) {
    Clipping c = Clipping::create(std::nullopt, "https://a.example/x", true);
    c.info = ClippingTitleInfo{"https://a.example/x", "A \"page\""};
    c.processedStatus = ClippingTitleStatus::processed;
    const ordered_json j = c.toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"uuid", "category_id", "content", "number", "used", "seq", "deleted",
                                              "processed_status", "info", "sync", "createdAt", "updatedAt"}));
    ASSERT_TRUE(j["info"].is_string());
    EXPECT_EQ(j["info"], R"({"url":"https://a.example/x","title":"A \"page\""})");
    EXPECT_EQ(j["processed_status"], "processed");
    EXPECT_TRUE(j["category_id"].is_null());
    EXPECT_EQ(Clipping::fromJson(ordered_json::parse(j.dump())), c);

    EXPECT_EQ(ClippingTitleInfo{}.toJsonText(), "{}");
    EXPECT_EQ((ClippingTitleInfo{std::nullopt, "t"}).toJsonText(), R"({"title":"t"})");
    EXPECT_EQ((ClippingTitleInfo{"u", std::nullopt}).toJsonText(), R"({"url":"u"})");
}

// A server record's info given as an object not read, or a bad one failing the whole record.
TEST(ClippingTest, InfoReadsFromTextOrObject) {
    ordered_json j = Clipping::create(Uuid::generate(), "x", false).toJson();
    j["info"] = ordered_json::parse(R"({"title":"T"})");
    EXPECT_EQ(Clipping::fromJson(j).info, (ClippingTitleInfo{std::nullopt, "T"}));
    j["info"] = 5;
    EXPECT_EQ(Clipping::fromJson(j).info, ClippingTitleInfo{});
    EXPECT_EQ(ClippingTitleInfo::tryParse("{}"), std::nullopt);
    EXPECT_EQ(ClippingTitleInfo::tryParse(R"({"url":"","title":""})"), std::nullopt);
}

// Non-text rule items kept, or a damaged rules text failing instead of giving no rules.
TEST(ClippingCatgTest, RuleListsReadLeniently) {
    const struct {
        const char* text;
        std::vector<std::string> rules;
    } cases[] = {{R"(["news", 3, "blog"])", {"news", "blog"}},
                 {"not json", {}},
                 {R"({"a":"b"})", {}},
                 {"", {}},
                 {R"([["nested"], null, "x"])", {"x"}}};
    for (const auto& c : cases) EXPECT_EQ(decodeStringList(c.text), c.rules) << c.text;
}

// Defaults of a new category that turn deduplication or title fetching off, or a JSON form
// with the switch under its camel-case name.
TEST(ClippingCatgTest, NewCategoriesAndJsonForm) {
    const ClippingCatg c = ClippingCatg::create();
    EXPECT_EQ(c.name, "");
    EXPECT_TRUE(c.dedup);
    EXPECT_TRUE(c.shouldProcess);
    EXPECT_TRUE(c.sync.enableSync);
    EXPECT_EQ(c.seq, 1);
    EXPECT_FALSE(c.uuid.has_value());

    ClippingCatg named = ClippingCatg::create({.name = "Links", .itemCount = 4, .dedup = false});
    named.rules = {"http", "www"};
    const ordered_json j = named.toJson();
    EXPECT_EQ(j["should_process"], true);
    EXPECT_EQ(j["itemCount"], 4);
    EXPECT_EQ(j["rules"], ordered_json::parse(R"(["http","www"])"));
    EXPECT_EQ(ClippingCatg::fromJson(j), named);
    EXPECT_EQ(toString(named.ruleObjects().front()), "CategoryRule(contain: http, category: null)");
}
