// A task as the screens, the reminders and the plan engine handle it (TaskModel in code, since
// Task<T> is the coroutine type; its text form names it "Task"): one row of
// independent_tasks turned into typed values. Its date and start time are wall readings
// (task_date_time.hpp) in the task's own zone for an absolute task (`timezone` set and not
// empty) or on the device for a floating one; only the date's year, month and day and the start
// time's hour, minute and second count. `scheduledTs` is the stored start instant as read.
//
// JSON (the task export and import): all 19 keys, in field order, none as null; `date` and
// `startTime` as wall ISO texts without zone designator, the time stamps as ISO texts, the uuids
// in their JSON form. Reading: an optional reference (uuid, planPk, the link's parent_id and
// progress_id) that is null, missing, "", "null" or the zero uuid is none; content, created_at,
// assign, seq, done, deleted and link are required (JsonTypeError); a bad date text is a
// FormatError; an unknown pg_reason the enum decoder's ArgumentError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/assign.hpp"
#include "model/link_model.hpp"
#include "model/record.hpp"
#include "model/style_model.hpp"
#include "model/sync_model.hpp"

namespace ksv {

// The values a new task is made from (TaskModel::create); what is not given takes the default
// here. Every member has an initialiser, so designated initialisers may leave any out.
struct TaskCreation {
    std::optional<DateTime> startTime{};
    std::vector<std::string> tag{};
    Assign assign{};
    std::string content{};
    bool enableSync = true;
    std::optional<Uuid> parentId{};
    std::optional<PgReason> pgReason{};
    std::optional<Uuid> planPk{};
    std::int64_t seq = 0;
    std::optional<StyleModel> style{};
    std::optional<std::string> timezone{};
    std::optional<Uuid> progressId{};
};

struct TaskModel {
    static constexpr std::string_view kRecordName = "Task";

    std::optional<Uuid> uuid;
    std::optional<Uuid> planPk;
    LinkModel link;
    std::string content;
    std::optional<DateTime> date;
    std::optional<DateTime> startTime;
    std::optional<std::string> timezone;
    std::int64_t scheduledTs = 0;
    std::optional<StyleModel> style;
    Assign assign;
    std::int64_t seq = 0;
    bool done = false;
    bool deleted = false;
    std::optional<DateTime> completedAt;
    std::optional<DateTime> updatedAt;
    DateTime createdAt;
    std::vector<std::string> tag;
    std::optional<std::int64_t> notificationId;
    SyncModel sync;

    static constexpr auto fields = std::make_tuple(
        field("uuid", &TaskModel::uuid), field("planPk", &TaskModel::planPk), field("link", &TaskModel::link),
        field("content", &TaskModel::content), field("date", &TaskModel::date), field("startTime", &TaskModel::startTime),
        field("timezone", &TaskModel::timezone), field("scheduledTs", &TaskModel::scheduledTs), field("style", &TaskModel::style),
        field("assign", &TaskModel::assign), field("seq", &TaskModel::seq), field("done", &TaskModel::done),
        field("deleted", &TaskModel::deleted), field("completedAt", &TaskModel::completedAt, "completed_at"),
        field("updatedAt", &TaskModel::updatedAt, "updated_at"), field("createdAt", &TaskModel::createdAt, "created_at"),
        field("tag", &TaskModel::tag), field("notificationId", &TaskModel::notificationId, "notification_id"),
        field("sync", &TaskModel::sync));

    friend bool operator==(const TaskModel&, const TaskModel&) = default;

    // A new task, not yet stored: no uuid, created at the placeholder 0000-01-01 00:00 UTC,
    // sync pending. The link carries a progress reason only together with a progress account
    // (proposed unless another is given).
    static TaskModel create(std::optional<DateTime> date, TaskCreation values = {});

    bool hasTimezone() const { return timezone && !timezone->empty(); }
    const std::optional<Uuid>& parentId() const { return link.parentId; }
    // A reminder of its own: a style with reminder on, a date and a start time, and no parent.
    bool shouldRemind() const;

    // The task as a new record to store beside this one: no uuid (the insert gives one), content
    // "Clone - " and this content when marked, seq + 1, open, without completion and update time,
    // no notification id (the copy arms its own reminder) and a sync part of its own (version 0,
    // pending, last changed by nobody; the sync switch kept). Everything else is kept.
    TaskModel clone(bool markAsClone = true) const;

    nlohmann::ordered_json toJson() const;
    static TaskModel fromJson(const nlohmann::ordered_json& value);
};

// The optional reference of a JSON value: none for null, "", "null", non-texts that are no byte
// list, and the zero uuid; else the uuid. A text that is not base64 of 16 bytes is a FormatError.
std::optional<Uuid> optionalUuidFromJson(const nlohmann::ordered_json* value);

}  // namespace ksv
