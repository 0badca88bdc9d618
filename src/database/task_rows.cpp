/*
 * Translates task and potential-task records to and from their table columns. On reading, the time
 * columns are first merged into one TaskDateTime, from which date and start time are taken; on
 * writing, the same kind of value is rebuilt from the record and split into zone, type, instant
 * and texts. Insert and update companions share one fill function per record kind and then add the
 * fields in which they differ. The raw instant travels in the task's scheduledTs, so a record that
 * is read and written back can keep it. The only state kept between calls is a per-thread memory
 * of the last parsed JSON.
 */
#include "database/task_rows.hpp"

#include <optional>
#include <string>

#include "database/now_epoch_ms.hpp"
#include "model/json_read.hpp"
#include "model/unset_date.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace {

// Equals 100,000,000 days of 86,400,000 ms; startInstantOf converts a stored instant only within
// this range on either side of the epoch.
constexpr std::int64_t kMaxEpochMs = 8'640'000'000'000'000;

std::string compactJson(const nlohmann::ordered_json& j) {
    // Texts of outside origin may hold broken UTF-8; a column text is never refused for it.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The rows of a list mostly share a few style and assignment texts ("{}" above all): the last
// text read is kept with its value, so a list does not parse the same JSON again for every row.
// Per thread, as the bulk worker reads rows on its own.
template <typename T, typename Parse>
T parsedLikeTheLastRow(const std::string& text, Parse parse) {
    // Each instantiation has its own pair of variables, so style and assign texts do not displace
    // each other.
    thread_local std::string lastText;
    thread_local std::optional<T> last;
    if (last && text == lastText) return *last;
    // Parsing comes before both assignments: if it throws, the previous text and value stay paired
    // for the next row.
    T value = parse(text);
    lastText = text;
    last = value;
    return value;
}

std::optional<StyleModel> styleOfColumn(const std::optional<std::string>& text) {
    // A missing or empty style means no style and is never parsed. The assign column has no such
    // shortcut, so its text always has to parse.
    if (!text || text->empty()) return std::nullopt;
    return parsedLikeTheLastRow<StyleModel>(*text, [](const std::string& t) {
        return StyleModel::fromJson(jsonRequireObject(parseJsonBounded(t), "style"));
    });
}

Assign assignOfColumn(const std::string& text) {
    return parsedLikeTheLastRow<Assign>(
        text, [](const std::string& t) { return Assign::fromJson(jsonRequireObject(parseJsonBounded(t), "assign")); });
}

bool hasZone(const std::optional<std::string>& zone) { return zone && !zone->empty(); }

// The instant a task starts at, as start_at_utc stores it (0 for none). A stored instant whose
// wall reading in the task's zone is the task's date and time is kept: a time that a fall-back
// change repeats reads back the same, and rewriting it would move the task to the first
// occurrence.
std::int64_t startInstantOf(const TaskDateTime& t, std::int64_t stored) {
    const std::optional<std::int64_t> computed = t.startAtUtc();
    if (!computed) return 0;
    // Only a stored instant that differs from the computed one needs the check. Say 02:30 occurs
    // twice and the second occurrence is stored: the computed instant is the first, but the stored
    // one also reads back as 02:30, so it stays. Once the user moves the task to 03:30, the
    // reading no longer matches and the computed instant is written.
    if (stored != 0 && t.hasTimezone() && t.hasTime && stored != *computed && stored >= -kMaxEpochMs &&
        stored <= kMaxEpochMs) {
        TaskDateTime read = TaskDateTime::fromEpochMs(stored, t.timezone);
        if (read == t) return stored;
    }
    return *computed;
}

// An empty zone text counts as no zone, so it gives a floating task just as a null does.
std::string_view timeTypeOf(const std::optional<std::string>& zone) {
    return hasZone(zone) ? kTimeTypeAbsolute : kTimeTypeFloating;
}

// Every column a task writes, the same for a new and a changed row.
void fillTaskColumns(IndependentTasksCompanion& c, const TaskModel& task) {
    const TaskDateTime t = TaskDateTime::of(task.date, task.startTime, task.timezone);
    c.timezone = task.timezone;
    c.timeType = std::string(timeTypeOf(task.timezone));
    // scheduledTs serves only as the candidate to keep; date, start time and zone decide the
    // instant.
    c.startAtUtc = startInstantOf(t, task.scheduledTs);
    c.localDate = task.date ? std::optional<std::string>(formatDate(*task.date)) : std::nullopt;
    c.localTime = task.startTime ? std::optional<std::string>(formatTimeOfDay(*task.startTime)) : std::nullopt;
    c.planPk = task.planPk;
    c.seq = task.seq;
    c.content = task.content;
    c.assign = compactJson(task.assign.toJson());
    c.style = task.style ? std::optional<std::string>(compactJson(task.style->toJson())) : std::nullopt;
    c.tagsJoined = joinTags(task.tag);
    c.done = task.done;
    c.deleted = task.deleted;
    c.progressId = task.link.progressId;
    c.parentId = task.link.parentId;
    c.notificationId = task.notificationId;
    c.completedAt =
        task.completedAt ? std::optional<std::int64_t>(task.completedAt->millisecondsSinceEpoch()) : std::nullopt;
    // Any reason other than planned, an absent one included, is stored as "proposed".
    c.pgReason = std::string(task.link.pgReason == PgReason::planned ? "planned" : "proposed");
    c.lastModifiedBy = std::string();
}

void fillPTaskColumns(PotentialTasksCompanion& c, const PTask& p) {
    std::optional<DateTime> day;
    // The unset-date marker becomes a null date here, and pTaskFromRow turns null back into the
    // marker, so it never reaches the column as a real day.
    if (!isUnsetDate(p.whichDay)) day = p.whichDay;
    const TaskDateTime t = TaskDateTime::of(day, p.startTime, p.timezone);
    c.timezone = p.timezone;
    c.timeType = std::string(timeTypeOf(p.timezone));
    // Always computed afresh, unlike a task's instant: no stored value is consulted.
    c.startAtUtc = t.startAtUtc().value_or(0);
    c.localDate = day ? std::optional<std::string>(formatDate(*day)) : std::nullopt;
    c.localTime = p.startTime ? std::optional<std::string>(formatTimeOfDay(*p.startTime)) : std::nullopt;
    c.planPk = p.planPk;
    c.seq = p.seq;
    c.content = p.content;
    c.deleted = p.deleted;
    c.abandoned = p.abandoned;
    c.parentId = p.parentId();
}

}  // namespace

TaskDateTime taskTimesOfColumns(std::string_view timeType, const std::optional<std::string>& timezone,
                                std::int64_t startAtUtc, const std::optional<std::string>& localDate,
                                const std::optional<std::string>& localTime) {
    const bool absolute = timeType == kTimeTypeAbsolute;
    // Zero stands for "no instant", so an absolute row holding 0 falls through to its texts. A
    // floating row uses its texts even when its instant is not zero.
    if (absolute && hasZone(timezone) && startAtUtc != 0) return TaskDateTime::fromEpochMs(startAtUtc, timezone);
    return TaskDateTime::parse(localDate, localTime, absolute ? timezone : std::nullopt);
}

TaskModel taskFromRow(const IndependentTask& row, std::optional<std::int64_t> seq) {
    const TaskDateTime t = taskTimesOfColumns(row.timeType, row.timezone, row.startAtUtc, row.localDate, row.localTime);
    TaskModel task;
    task.uuid = row.uuid;
    task.planPk = row.planPk;
    task.link = LinkModel{row.parentId, row.progressId, pgReasonFromColumn(row.pgReason)};
    task.content = row.content;
    task.date = t.dateOrNone();
    task.startTime = t.localDateTime();
    task.timezone = row.timezone;
    // Keeps the column's own value rather than one derived from t, because startInstantOf needs it
    // when the task is written back.
    task.scheduledTs = row.startAtUtc;
    task.style = styleOfColumn(row.style);
    task.assign = assignOfColumn(row.assign);
    // A key passed in, such as one from an order row, wins over the row's own, even when it is 0.
    task.seq = seq.value_or(row.seq);
    task.done = row.done;
    task.deleted = row.deleted;
    if (row.completedAt) task.completedAt = DateTime::fromEpochMillis(*row.completedAt);
    task.updatedAt = DateTime::fromEpochMillis(row.updatedAt);
    task.createdAt = DateTime::fromEpochMillis(row.createdAt);
    task.tag = splitTags(row.tagsJoined);
    task.notificationId = row.notificationId;
    task.sync = SyncModel{row.version, row.syncStatus, row.lastModifiedBy, row.enableSync};
    return task;
}

IndependentTasksCompanion taskInsertCompanion(const TaskModel& task) {
    IndependentTasksCompanion c;
    c.uuid = Uuid::generate();
    fillTaskColumns(c, task);
    // Set on insert only; an update leaves this column out of its companion.
    c.enableSync = task.sync.enableSync;
    return c;
}

IndependentTasksCompanion taskUpdateCompanion(const TaskModel& task) {
    if (!task.uuid) throw ArgumentError("Task id cannot be null when updating");
    IndependentTasksCompanion c;
    c.uuid = *task.uuid;
    fillTaskColumns(c, task);
    c.updatedAt = nowEpochMs();
    // Set together with the new time stamp, so every update built here counts as not yet synced.
    c.syncStatus = SyncStatus::pending;
    return c;
}

PTask pTaskFromRow(const PotentialTask& row, std::optional<std::int64_t> seq) {
    const TaskDateTime t = taskTimesOfColumns(row.timeType, row.timezone, row.startAtUtc, row.localDate, row.localTime);
    PTask p;
    p.uuid = row.uuid;
    p.planPk = row.planPk;
    // Without a parent the link stays at its default; with one, it carries the parent alone, with
    // no progress account or reason.
    if (row.parentId) p.link = LinkModel{row.parentId, std::nullopt, std::nullopt};
    p.whichDay = t.dateOrNone().value_or(unsetDate());
    p.timezone = row.timezone;
    p.seq = seq.value_or(row.seq);
    p.startTime = t.localDateTime();
    p.content = row.content;
    p.deleted = row.deleted;
    p.abandoned = row.abandoned;
    p.changed = row.changed;
    return p;
}

PotentialTasksCompanion pTaskInsertCompanion(const PTask& pTask) {
    PotentialTasksCompanion c;
    c.uuid = Uuid::generate();
    fillPTaskColumns(c, pTask);
    // A new row takes the flag from the record, whereas an update sets it to true whatever the
    // record says.
    c.changed = pTask.changed;
    return c;
}

PotentialTasksCompanion pTaskUpdateCompanion(const PTask& pTask) {
    if (!pTask.uuid) throw ArgumentError("PTask id cannot be null when updating");
    PotentialTasksCompanion c;
    fillPTaskColumns(c, pTask);
    c.changed = true;
    c.updatedAt = nowEpochMs();
    return c;
}

void logSkippedRow(std::string_view table, const std::exception& error) {
    Logger::instance().warning("Skipped a row of " + std::string(table) + " that cannot be read", error.what());
}

std::string joinTags(const std::vector<std::string>& tags) {
    std::string out;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        // The separator goes before every tag but the first, so "a" and "b" give "a,b" with no
        // trailing comma.
        if (i) out += ',';
        out += tags[i];
    }
    return out;
}

std::vector<std::string> splitTags(std::string_view joined) {
    std::vector<std::string> out;
    // Without this return the loop would yield one empty tag for an empty text.
    if (joined.empty()) return out;
    while (true) {
        const std::size_t comma = joined.find(',');
        out.emplace_back(joined.substr(0, comma));
        // Must come before remove_prefix: npos + 1 wraps to 0, which would remove nothing and loop
        // forever. "a,,b" gives "a", "" and "b"; "a," ends with an empty tag.
        if (comma == std::string_view::npos) break;
        joined.remove_prefix(comma + 1);
    }
    return out;
}

}  // namespace ksv
