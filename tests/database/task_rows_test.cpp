// Row conversions of tasks, potential tasks and plans: the time columns a record is written
// with, the record a row reads as, and the rows that cannot be read.
#include <gtest/gtest.h>

#include "database/now_epoch_ms.hpp"
#include "database/plan_rows.hpp"
#include "database/task_rows.hpp"
#include "model/json_read.hpp"
#include "platform/errors.hpp"
#include "support/test_env.hpp"
#include "support/test_times.hpp"

using namespace ksv;

namespace {

// A row as the insert companion writes it, with the defaults a stored row has.
IndependentTask stored(const IndependentTasksCompanion& c) {
    IndependentTask r;
    r.uuid = c.uuid.value();
    r.updatedAt = 1;
    r.createdAt = 2;
    r.timezone = c.timezone.value();
    r.timeType = c.timeType.value();
    r.startAtUtc = c.startAtUtc.value();
    r.localDate = c.localDate.value();
    r.localTime = c.localTime.value();
    r.planPk = c.planPk.value();
    r.seq = c.seq.value();
    r.content = c.content.value();
    r.assign = c.assign.value();
    r.style = c.style.value();
    r.tagsJoined = c.tagsJoined.value();
    r.done = c.done.value();
    r.deleted = c.deleted.value();
    r.progressId = c.progressId.value();
    r.parentId = c.parentId.value();
    r.notificationId = c.notificationId.value();
    r.completedAt = c.completedAt.value();
    r.pgReason = c.pgReason.value();
    r.enableSync = c.enableSync.value();
    return r;
}

}  // namespace

// Time columns of the wrong type, instant or texts for dated, undated, floating and zoned tasks.
TEST(TaskRowsTest, InsertCompanionTimeColumns) {
    test::setTimeZone("Asia/Shanghai");
    struct Case {
        std::optional<DateTime> date, time;
        std::optional<std::string> zone;
        const char* timeType;
        std::int64_t start;
        std::optional<std::string> localDate, localTime;
    };
    const DateTime day = wallDate({2024, 5, 6});
    const Case cases[] = {
        {day, std::nullopt, std::nullopt, "floating", test::utcMs(2024, 5, 5, 16), "2024-05-06", std::nullopt},
        {day, std::nullopt, "Europe/Berlin", "absolute", 0, "2024-05-06", std::nullopt},
        {day, test::clockAt(9, 30), "Europe/Berlin", "absolute", test::utcMs(2024, 5, 6, 7, 30), "2024-05-06", "09:30:00"},
        {day, test::clockAt(9, 30), "", "floating", test::utcMs(2024, 5, 6, 1, 30), "2024-05-06", "09:30:00"},
        {std::nullopt, test::clockAt(9, 30), std::nullopt, "floating", 0, std::nullopt, "09:30:00"},
        {std::nullopt, std::nullopt, std::nullopt, "floating", 0, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto comp = taskInsertCompanion(TaskModel::create(c.date, {.startTime = c.time, .timezone = c.zone}));
        SCOPED_TRACE(toString(comp));
        EXPECT_EQ(comp.timeType.value(), c.timeType);
        EXPECT_EQ(comp.startAtUtc.value(), c.start);
        EXPECT_EQ(comp.localDate.value(), c.localDate);
        EXPECT_EQ(comp.localTime.value(), c.localTime);
    }
    test::setTimeZone("UTC");
}

// The record's own uuid reused for a new row, or the other columns written wrongly.
TEST(TaskRowsTest, InsertAndUpdateCompanionColumns) {
    TaskModel t = TaskModel::create(std::nullopt, {.tag = {"a", "b"}, .content = "c"});
    t.uuid = Uuid::generate();
    t.sync.syncStatus = SyncStatus::conflict;
    const auto insert = taskInsertCompanion(t);
    EXPECT_NE(insert.uuid.value(), *t.uuid);
    EXPECT_EQ(insert.tagsJoined.value(), "a,b");
    EXPECT_EQ(insert.style.value(), std::nullopt);
    EXPECT_EQ(insert.pgReason.value(), "proposed");
    EXPECT_EQ(insert.assign.value(), R"({"to":"myself","via":"app","url":null,"data":null,"auth":null})");
    EXPECT_FALSE(insert.updatedAt.present());
    EXPECT_FALSE(insert.syncStatus.present());

    test::FakeClockScope clock;
    const auto update = taskUpdateCompanion(t);
    EXPECT_EQ(update.uuid.value(), *t.uuid);
    EXPECT_EQ(update.syncStatus.value(), SyncStatus::pending);
    EXPECT_EQ(update.updatedAt.value(), nowEpochMs());
    EXPECT_EQ(update.lastModifiedBy.value(), "");
    EXPECT_FALSE(update.createdAt.present() || update.version.present() || update.enableSync.present());
    t.uuid.reset();
    try {
        taskUpdateCompanion(t);
        ADD_FAILURE();
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Task id cannot be null when updating");
    }
}

// A task read back with another date, time, zone, reason, tags or key than it was written
// with, also where the machine's zone skips its wall time.
TEST(TaskRowsTest, RowsReadBackAsTheTaskTheyWereWrittenFrom) {
    test::setTimeZone("Europe/Berlin");
    TaskModel t = TaskModel::create(wallDate({2025, 3, 30}), {.startTime = wallDateTime({{2025, 3, 30}, 2, 30, 0, 0}),
                                                              .tag = {"x", "", "y"},
                                                              .content = "Call",
                                                              .parentId = Uuid::generate(),
                                                              .pgReason = PgReason::planned,
                                                              .seq = 4,
                                                              .timezone = "Asia/Shanghai",
                                                              .progressId = Uuid::generate()});
    t.style = StyleModel{};
    t.style->reminder = true;
    const IndependentTask row = stored(taskInsertCompanion(t));
    const TaskModel back = taskFromRow(row);
    EXPECT_EQ(back.date, t.date);
    EXPECT_EQ(back.startTime, t.startTime);
    EXPECT_EQ(back.timezone, t.timezone);
    EXPECT_EQ(back.tag, t.tag);
    EXPECT_EQ(back.link, t.link);
    EXPECT_EQ(back.style, t.style);
    EXPECT_EQ(back.scheduledTs, test::utcMs(2025, 3, 29, 18, 30));
    EXPECT_EQ(taskFromRow(row, 0).seq, 0);

    // A floating row keeps its zone name but is read without it.
    IndependentTask floating = row;
    floating.timeType = "floating";
    floating.localTime = "08:00:00";
    EXPECT_EQ(taskFromRow(floating).startTime, wallDateTime({{2025, 3, 30}, 8, 0, 0, 0}));
    EXPECT_EQ(taskFromRow(floating).timezone, "Asia/Shanghai");
    // An absolute row without an instant reads its texts; without a date its time lies on the
    // placeholder date.
    IndependentTask noInstant = row;
    noInstant.startAtUtc = 0;
    noInstant.localDate.reset();
    EXPECT_EQ(taskFromRow(noInstant).date, std::nullopt);
    EXPECT_EQ(taskFromRow(noInstant).startTime, wallDateTime({{0, 1, 1}, 2, 30, 0, 0}));
    for (const char* reason : {"planned", "", "other"}) {
        IndependentTask r = row;
        r.pgReason = reason;
        EXPECT_EQ(taskFromRow(r).link.pgReason, PgReason::planned);
    }
    IndependentTask empty = row;
    empty.tagsJoined = "";
    EXPECT_TRUE(taskFromRow(empty).tag.empty());
    test::setTimeZone("UTC");
}

// Rewriting a task on the repeated hour of a fall-back night moving it to the first occurrence.
TEST(TaskRowsTest, UpdateKeepsAStoredInstantOnARepeatedWallTime) {
    const std::int64_t second = test::utcMs(2025, 10, 26, 1, 30);  // 02:30 CET, the second 02:30
    IndependentTask row = stored(taskInsertCompanion(TaskModel::create(
        wallDate({2025, 10, 26}), {.startTime = test::clockAt(2, 30), .timezone = "Europe/Berlin"})));
    row.startAtUtc = second;
    TaskModel t = taskFromRow(row);
    t.done = true;
    EXPECT_EQ(taskUpdateCompanion(t).startAtUtc.value(), second);
    t.startTime = wallDateTime({{2025, 10, 26}, 2, 45, 0, 0});
    EXPECT_EQ(taskUpdateCompanion(t).startAtUtc.value(), test::utcMs(2025, 10, 26, 0, 45));
}

// A row with an unknown zone or damaged JSON read with made-up values instead of failing.
TEST(TaskRowsTest, UnreadableColumnsFailTheRow) {
    const IndependentTask good = stored(taskInsertCompanion(
        TaskModel::create(wallDate({2025, 1, 1}), {.startTime = test::clockAt(9, 0), .timezone = "Europe/Berlin"})));
    IndependentTask zone = good;
    zone.timezone = "Mars/Olympus";
    EXPECT_THROW(taskFromRow(zone), ArgumentError);
    IndependentTask assign = good;
    assign.assign = "[1]";
    EXPECT_THROW(taskFromRow(assign), JsonTypeError);
    IndependentTask style = good;
    style.style = "{broken";
    EXPECT_THROW(taskFromRow(style), FormatError);
    style.style = "";
    EXPECT_EQ(taskFromRow(style).style, std::nullopt);
}

// Potential tasks written with a date for the placeholder day or read back differently; plans
// read with the copied columns instead of their definition.
TEST(TaskRowsTest, PotentialTaskAndPlanRows) {
    PTask p;
    p.planPk = Uuid::generate();
    p.content = "Undated";
    const auto undated = pTaskInsertCompanion(p);
    EXPECT_EQ(undated.localDate.value(), std::nullopt);
    EXPECT_EQ(undated.startAtUtc.value(), 0);
    PotentialTask row;
    row.uuid = undated.uuid.value();
    row.planPk = p.planPk;
    row.timezone = std::nullopt;
    row.timeType = undated.timeType.value();
    row.content = "Undated";
    const PTask back = pTaskFromRow(row, 12);
    EXPECT_EQ(back.whichDay, unsetDate());
    EXPECT_EQ(back.link, std::nullopt);
    EXPECT_EQ(back.seq, 12);
    p.uuid.reset();
    EXPECT_THROW(pTaskUpdateCompanion(p), ArgumentError);

    PlanInfo plan;
    plan.uuid = Uuid::generate();
    plan.json = "not json";
    plan.tagsJoined = "ignored";
    plan.comment = "ignored too";
    plan.pgReason = "proposed";
    const Plan read = planFromRow(plan);
    EXPECT_EQ(read.model.desc, PlanModel::kUnreadableDesc);
    EXPECT_EQ(read.model.comment, "");
    EXPECT_EQ(read.link.pgReason, PgReason::proposed);
    plan.updatedAt = INT64_MAX;
    EXPECT_THROW(planFromRow(plan), ArgumentError);
}
