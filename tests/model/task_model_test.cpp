// The task record: its JSON form and reader (optional references, required keys, wall dates),
// the factory's defaults and link rule, and the reminder test.
#include <gtest/gtest.h>

#include "model/task_date_time.hpp"
#include "model/task_model.hpp"
#include "model/unset_date.hpp"
#include "platform/errors.hpp"
#include "support/test_env.hpp"

using namespace ksv;
using Json = nlohmann::ordered_json;

namespace {

TaskModel sample() {
    TaskModel t = TaskModel::create(wallDate({2024, 5, 6}), {.startTime = wallDateTime({{2024, 5, 6}, 9, 30, 0, 0}),
                                                             .tag = {"a", "b"},
                                                             .content = "Write",
                                                             .parentId = Uuid::generate(),
                                                             .pgReason = PgReason::planned,
                                                             .planPk = Uuid::generate(),
                                                             .seq = 7,
                                                             .timezone = "Europe/Berlin",
                                                             .progressId = Uuid::generate()});
    t.uuid = Uuid::generate();
    t.scheduledTs = 1714980600000;
    t.completedAt = DateTime::fromEpochMillis(1714980000123);
    t.updatedAt = DateTime::fromEpochMillis(1714980000000);
    t.notificationId = 42;
    t.style = StyleModel{};
    t.style->reminder = true;
    return t;
}

}  // namespace

// Keys in another order or case, a zone designator on the wall dates, or a field lost on the
// way back.
TEST(TaskModelTest, JsonWritesEveryKeyAndReadsBackTheSameTask) {
    test::setTimeZone("Europe/Berlin");
    const TaskModel t = sample();
    const Json j = t.toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"uuid", "planPk", "link", "content", "date", "startTime", "timezone",
                                              "scheduledTs", "style", "assign", "seq", "done", "deleted",
                                              "completed_at", "updated_at", "created_at", "tag", "notification_id",
                                              "sync"}));
    EXPECT_EQ(j["date"], "2024-05-06T00:00:00.000");
    EXPECT_EQ(j["startTime"], "2024-05-06T09:30:00.000");
    EXPECT_EQ(j["created_at"], "0000-01-01T00:00:00.000Z");
    EXPECT_EQ(j["link"]["pg_reason"], "planned");
    EXPECT_EQ(TaskModel::fromJson(j), t);
    EXPECT_EQ(TaskModel::fromJson(Json::parse(j.dump())), t);
    test::setTimeZone("UTC");
}

// An absent reference read as the zero uuid (a task parented to nothing, a plan that does not
// exist), or a real reference dropped.
TEST(TaskModelTest, OptionalReferencesReadAsNoneForEveryEmptyForm) {
    const Uuid u = Uuid::generate();
    const std::pair<Json, std::optional<Uuid>> forms[] = {
        {Json(nullptr), std::nullopt}, {Json(""), std::nullopt},    {Json("null"), std::nullopt},
        {Json(Uuid().toJson()), std::nullopt}, {Json(u.toJson()), u},
    };
    for (const auto& [form, expected] : forms) {
        Json j = sample().toJson();
        j["uuid"] = form;
        j["planPk"] = form;
        j["link"]["parent_id"] = form;
        j["link"]["progress_id"] = form;
        const TaskModel t = TaskModel::fromJson(j);
        EXPECT_EQ(t.uuid, expected) << form.dump();
        EXPECT_EQ(t.planPk, expected);
        EXPECT_EQ(t.link.parentId, expected);
        EXPECT_EQ(t.link.progressId, expected);
    }
    Json j = sample().toJson();
    j.erase("uuid");
    j.erase("planPk");
    j["link"] = Json::object();
    const TaskModel t = TaskModel::fromJson(j);
    EXPECT_EQ(t.uuid, std::nullopt);
    EXPECT_EQ(t.planPk, std::nullopt);
    EXPECT_EQ(t.link, LinkModel{});
}

// A damaged import accepted with defaults, or failing with another kind of error than the one
// the import shows.
TEST(TaskModelTest, ReadingRefusesMissingRequiredKeysAndBadValues) {
    for (const char* key : {"content", "created_at", "assign", "seq", "done", "deleted", "link"}) {
        Json j = sample().toJson();
        j.erase(key);
        EXPECT_THROW(TaskModel::fromJson(j), JsonTypeError) << key;
    }
    Json j = sample().toJson();
    j["tag"] = Json::array({"a", 1});
    EXPECT_THROW(TaskModel::fromJson(j), JsonTypeError);
    j = sample().toJson();
    j["date"] = "yesterday";
    EXPECT_THROW(TaskModel::fromJson(j), FormatError);
    j = sample().toJson();
    j["link"]["pg_reason"] = "someday";
    EXPECT_THROW(TaskModel::fromJson(j), ArgumentError);
    j = sample().toJson();
    j["seq"] = 7.9;
    j.erase("tag");
    j.erase("scheduledTs");
    const TaskModel t = TaskModel::fromJson(j);
    EXPECT_EQ(t.seq, 7);
    EXPECT_TRUE(t.tag.empty());
    EXPECT_EQ(t.scheduledTs, 0);
}

// Defaults of a new task that differ from what the screens and the engine expect, or a progress
// reason kept without a progress account.
TEST(TaskModelTest, CreateDefaultsAndLinkRule) {
    const TaskModel none = TaskModel::create(std::nullopt);
    EXPECT_EQ(none.uuid, std::nullopt);
    EXPECT_EQ(none.date, std::nullopt);
    EXPECT_EQ(none.content, "");
    EXPECT_EQ(none.seq, 0);
    EXPECT_TRUE(none.tag.empty());
    EXPECT_EQ(none.assign, Assign{});
    EXPECT_EQ(none.link, LinkModel{});
    EXPECT_EQ(none.createdAt, unsetDate());
    EXPECT_EQ(none.sync, (SyncModel{0, SyncStatus::pending, "", true}));
    EXPECT_FALSE(TaskModel::create(std::nullopt, {.enableSync = false}).sync.enableSync);

    const Uuid p = Uuid::generate();
    const DateTime d = wallDate({2025, 1, 1});
    EXPECT_EQ(TaskModel::create(d, {.progressId = p}).link, (LinkModel{std::nullopt, p, PgReason::proposed}));
    EXPECT_EQ(TaskModel::create(d, {.pgReason = PgReason::planned, .progressId = p}).link,
              (LinkModel{std::nullopt, p, PgReason::planned}));
    EXPECT_EQ(TaskModel::create(d, {.pgReason = PgReason::planned}).link, LinkModel{});
}

// A reminder scheduled for a sub-task, an undated task or one without a time.
TEST(TaskModelTest, ShouldRemindNeedsReminderStyleDateTimeAndNoParent) {
    const TaskModel base = sample();
    EXPECT_FALSE(base.shouldRemind());  // it has a parent
    TaskModel t = base;
    t.link.parentId.reset();
    EXPECT_TRUE(t.shouldRemind());
    TaskModel noTime = t;
    noTime.startTime.reset();
    TaskModel noDate = t;
    noDate.date.reset();
    TaskModel noStyle = t;
    noStyle.style.reset();
    TaskModel unset = t;
    unset.style->reminder.reset();
    for (const TaskModel& x : {noTime, noDate, noStyle, unset}) EXPECT_FALSE(x.shouldRemind());
}

// A copy that keeps the source's uuid, notification id or sync bookkeeping would be taken for
// the source by the reminders and the sync; the rest of the record must come along.
TEST(TaskModelTest, CloneIsANewOpenRecordWithTheSameContentsAndPlace) {
    TaskModel source = sample();
    source.done = true;
    source.deleted = true;
    source.seq = 10;
    source.createdAt = DateTime::fromEpochMillis(1714000000000);
    source.sync = SyncModel{12, SyncStatus::applied, "device-7", false};

    const TaskModel copy = source.clone();
    EXPECT_FALSE(copy.uuid);
    EXPECT_EQ(copy.content, "Clone - Write");
    EXPECT_EQ(copy.seq, 11);
    EXPECT_FALSE(copy.done);
    EXPECT_FALSE(copy.completedAt);
    EXPECT_FALSE(copy.updatedAt);
    EXPECT_FALSE(copy.notificationId);
    EXPECT_EQ(copy.sync, (SyncModel{0, SyncStatus::pending, "", false}));

    TaskModel expectedKept = source;
    expectedKept.uuid.reset();
    expectedKept.content = copy.content;
    expectedKept.seq = 11;
    expectedKept.done = false;
    expectedKept.completedAt.reset();
    expectedKept.updatedAt.reset();
    expectedKept.notificationId.reset();
    expectedKept.sync = copy.sync;
    EXPECT_EQ(copy, expectedKept) << "plan, link, date, time, zone, style, assign, deletion, creation, tags kept";

    EXPECT_EQ(source.clone(false).content, "Write");
}
