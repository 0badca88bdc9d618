// The stored plan's JSON object: key order and names, nulls, the link object and nested
// sub-plans.
#include <gtest/gtest.h>

#include "model/plan.hpp"

using namespace ksv;
using nlohmann::ordered_json;

// Consumers of exported plans rely on the exact keys, mixed snake and camel case included, and
// on every key being present.
TEST(PlanTest, JsonObject) {
    Plan p;
    p.model.desc = "Run";
    p.uuid = Uuid::parse("0192f4a1-7b3c-7d4e-8f00-1a2b3c4d5e6f");
    p.seq = 1024;
    p.createdAt = DateTime::utc(2026, 3, 5, 8, 0);
    const ordered_json j = p.toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"model", "uuid", "seq", "link", "deleted", "updatedAt", "createdAt",
                                              "category", "timezone", "pack_plan_path", "sync", "numberOfSubs", "subs"}));
    EXPECT_EQ(j["model"], p.model.toJson());
    EXPECT_EQ(j["uuid"], p.uuid.toJson());
    EXPECT_EQ(j["link"].dump(), R"({"parent_id":null,"progress_id":null,"pg_reason":null})");
    EXPECT_EQ(j["createdAt"], "2026-03-05T08:00:00.000Z");
    EXPECT_EQ(j["updatedAt"], nullptr);
    EXPECT_EQ(j["numberOfSubs"], nullptr);
    EXPECT_EQ(j["subs"], nullptr);
    EXPECT_EQ(j["pack_plan_path"], "");
    EXPECT_EQ(j["sync"], toJson(SyncModel{}));
}

// Sub-plans nest as full plan objects, each with its own model; links write their uuids and
// reason.
TEST(PlanTest, SubPlansAndLinks) {
    Plan parent;
    parent.model.desc = "Week";
    Plan a, b;
    a.model.desc = "Mon";
    b.model.desc = "Tue";
    b.link.parentId = Uuid::parse("0192f4a1-7b3c-7d4e-8f00-1a2b3c4d5e6f");
    b.link.pgReason = PgReason::proposed;
    parent.subs = std::vector<Plan>{a, b};
    parent.numberOfSubs = 2;
    const ordered_json j = parent.toJson();
    ASSERT_EQ(j["subs"].size(), 2u);
    EXPECT_EQ(j["subs"][0]["model"]["desc"], "Mon");
    EXPECT_EQ(j["subs"][1]["model"]["desc"], "Tue");
    EXPECT_EQ(j["subs"][1]["link"].dump(), R"({"parent_id":"AZL0oXs8fU6PABorPE1ebw==","progress_id":null,"pg_reason":"proposed"})");
    EXPECT_EQ(j["numberOfSubs"], 2);
    Plan other = parent;
    EXPECT_EQ(other, parent);
    (*other.subs)[1].model.desc = "Wed";
    EXPECT_NE(other, parent);
    EXPECT_TRUE(toString(parent).starts_with("Plan(model: PlanModel(desc: Week"));
}
