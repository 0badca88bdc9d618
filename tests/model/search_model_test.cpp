// The search filter: its reader's defaults and leniency on references, the round trip of its
// JSON, and which filters ask for anything.
#include <gtest/gtest.h>

#include "model/search_model.hpp"

using namespace ksv;
using Json = nlohmann::ordered_json;

// A saved filter that does not come back equal, or an empty reference read as a filter on the
// zero uuid.
TEST(SearchModelTest, ReadsDefaultsCollapsesTagsAndDropsEmptyReferences) {
    EXPECT_EQ(SearchModel::fromJson(Json::object()), SearchModel{});
    const SearchModel tags = SearchModel::fromJson(Json::parse(R"({"tags": ["a", "a", "b"]})"));
    EXPECT_EQ(tags.tags, (OrderedSet<std::string>{"a", "b"}));
    for (const Json& empty : {Json(nullptr), Json(""), Json("null"), Json(Uuid().toJson()), Json(3)})
        EXPECT_EQ(SearchModel::fromJson(Json{{"planPk", empty}, {"pgrId", empty}}), SearchModel{}) << empty.dump();

    SearchModel m;
    m.keyword = "x";
    m.planPk = Uuid::generate();
    m.includeChildren = true;
    const Json j = m.toJson();
    EXPECT_EQ(j.size(), 7u);
    EXPECT_EQ(SearchModel::fromJson(Json::parse(j.dump())), m);
    EXPECT_EQ(SearchModel{}.toJson().dump(),
              R"({"keyword":null,"tags":null,"planPk":null,"includeDeleted":false,"pgrId":null,)"
              R"("includeChildren":false,"showHidden":false})");
}

// Wrong types accepted silently, or a broken uuid text read as none.
TEST(SearchModelTest, RefusesWrongTypes) {
    for (const char* text : {R"({"keyword": 1})", R"({"tags": "a"})", R"({"tags": [1]})", R"({"showHidden": 1})"})
        EXPECT_THROW(SearchModel::fromJson(Json::parse(text)), JsonTypeError) << text;
    EXPECT_THROW(SearchModel::fromJson(Json::parse(R"({"planPk": "not base64!"})")), FormatError);
}

// A filter with only showHidden treated as a search, or one with a criterion treated as none.
TEST(SearchModelTest, CriterionIgnoresShowHidden) {
    SearchModel hidden;
    hidden.showHidden = true;
    EXPECT_FALSE(hidden.hasCriterion());
    SearchModel emptyKeyword;
    emptyKeyword.keyword = "";
    emptyKeyword.tags = OrderedSet<std::string>{};
    EXPECT_FALSE(emptyKeyword.hasCriterion());
    SearchModel deleted;
    deleted.includeDeleted = true;
    SearchModel tag;
    tag.tags = OrderedSet<std::string>{"t"};
    SearchModel progress;
    progress.pgrId = Uuid::generate();
    for (const SearchModel& m : {deleted, tag, progress}) EXPECT_TRUE(m.hasCriterion());
}
