// The plan category record: its JSON form with the variables as a text, reading it back, and the
// defaults of a category not yet stored.
#include <gtest/gtest.h>

#include "model/plan_category.hpp"

using namespace ksv;
using nlohmann::ordered_json;

// Readers of exported categories rely on every key, in order, and on variables_json being the
// column's text rather than a nested object.
TEST(PlanCategoryTest, JsonFormWritesVariablesAsText) {
    PlanCatg c;
    c.name = "Home";
    c.variables = {{"a", "1"}};
    const ordered_json j = c.toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"uuid", "name", "desc", "seq", "closed", "deleted", "plan_pack_id",
                                              "variables_json", "sync"}));
    EXPECT_EQ(j["variables_json"], R"({"a":"1"})");
    EXPECT_EQ(j["plan_pack_id"], nullptr);
    EXPECT_EQ(j["seq"], 1);
    EXPECT_EQ(PlanCatg{}.toJson()["variables_json"], "{}");
    EXPECT_EQ(j["uuid"], Uuid().toJson());
}

// A category that does not survive its own JSON form, or whose variables written as an object
// (older exports) are refused.
TEST(PlanCategoryTest, JsonFormReadsBack) {
    PlanCatg c;
    c.uuid = Uuid::generate();
    c.name = "Work";
    c.desc = "d";
    c.seq = 7;
    c.closed = true;
    c.planPack = Uuid::generate();
    c.variables = {{"x", "y"}, {"n", ""}};
    c.sync.syncStatus = SyncStatus::conflict;
    EXPECT_EQ(PlanCatg::fromJson(c.toJson()), c);
    ordered_json j = c.toJson();
    j["variables_json"] = ordered_json{{"x", "y"}, {"n", nullptr}};
    EXPECT_EQ(PlanCatg::fromJson(j), c);
    j["variables_json"] = 5;
    EXPECT_ANY_THROW(PlanCatg::fromJson(j));
}
