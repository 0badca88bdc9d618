/*
 * Creates, copies and serialises tasks. New tasks and clones leave here without a uuid and with a
 * fresh pending sync part, ready to be stored as separate records. In JSON, date and startTime
 * travel as wall readings while the other time stamps use the plain DateTime form, so each kind
 * has its own pair of helpers and must be read with the one that wrote it. Reading throws at the
 * first required member that is missing or wrong, so no partly filled task is returned.
 */
#include "model/task_model.hpp"

#include "model/task_date_time.hpp"
#include "model/unset_date.hpp"

namespace ksv {

namespace {

using Json = nlohmann::ordered_json;

Json optionalDateTimeJson(const std::optional<DateTime>& t) { return t ? Json(t->toIso8601()) : Json(nullptr); }
// Drops the zone designator, so the shown fields survive a move to a machine in another zone.
Json optionalWallJson(const std::optional<DateTime>& t) { return t ? Json(wallIso8601(*t)) : Json(nullptr); }

std::optional<DateTime> optionalDateTime(const Json& object, std::string_view key) {
    const Json* m = jsonMember(object, key);
    if (!m) return std::nullopt;
    // Only an absent value gives none; a text that does not parse throws.
    return DateTime::parse(jsonToString(*m, key));
}

std::optional<DateTime> optionalWall(const Json& object, std::string_view key) {
    const Json* m = jsonMember(object, key);
    if (!m) return std::nullopt;
    return parseWallIso8601(jsonToString(*m, key));
}

LinkModel linkFromJson(const Json& value) {
    jsonRequireObject(value, "link");
    LinkModel link;
    link.parentId = optionalUuidFromJson(jsonMember(value, "parent_id"));
    link.progressId = optionalUuidFromJson(jsonMember(value, "progress_id"));
    // Read independently of progress_id, so a reason without a progress reference is kept here,
    // whereas create() would drop it.
    if (const Json* r = jsonMember(value, "pg_reason")) link.pgReason = enumFromJson<PgReason>(*r);
    return link;
}

}  // namespace

// Takes a pointer so that a jsonMember result can be passed straight in, with nullptr for a
// missing key.
std::optional<Uuid> optionalUuidFromJson(const nlohmann::ordered_json* value) {
    if (!value || value->is_null()) return std::nullopt;
    const Uuid u = Uuid::fromJson(*value);
    // The zero uuid stands for no reference, so it must not get through as a real parent, plan or
    // progress id.
    if (u.isZero()) return std::nullopt;
    return u;
}

TaskModel TaskModel::clone(bool markAsClone) const {
    // Starts from a full copy, so a field added to TaskModel is carried into clones unless it is
    // reset below. The deleted flag and createdAt are carried over this way.
    TaskModel copy = *this;
    copy.uuid.reset();
    // Marking stacks: cloning "Clone - Call" gives "Clone - Clone - Call".
    if (markAsClone) copy.content = "Clone - " + content;
    // A task at 4 yields a copy at 5; tasks already at 5 or later are not moved here.
    copy.seq = seq + 1;
    copy.done = false;
    copy.completedAt.reset();
    copy.updatedAt.reset();
    copy.notificationId.reset();
    copy.sync = SyncModel{0, SyncStatus::pending, "", sync.enableSync};
    return copy;
}

TaskModel TaskModel::create(std::optional<DateTime> date, TaskCreation values) {
    TaskModel t;
    t.planPk = values.planPk;
    t.link.parentId = values.parentId;
    t.link.progressId = values.progressId;
    // A reason given without a progressId is ignored, which keeps the link free of a reason that
    // belongs to nothing.
    if (values.progressId) t.link.pgReason = values.pgReason.value_or(PgReason::proposed);
    t.content = std::move(values.content);
    t.date = date;
    t.startTime = values.startTime;
    t.timezone = std::move(values.timezone);
    t.style = std::move(values.style);
    t.assign = std::move(values.assign);
    t.seq = values.seq;
    t.createdAt = unsetDate();
    t.tag = std::move(values.tag);
    t.sync = SyncModel{0, SyncStatus::pending, "", values.enableSync};
    return t;
}

bool TaskModel::shouldRemind() const {
    // The style is tested before it is dereferenced, and an unset reminder counts as off. Neither
    // done nor deleted is considered, nor whether the start has passed.
    return style && style->reminder.value_or(false) && date && startTime && !link.parentId;
}

nlohmann::ordered_json TaskModel::toJson() const {
    // An ordered object keeps insertion order, so the sequence of these assignments is the key
    // order of the output.
    Json out = Json::object();
    out["uuid"] = uuidToJson(uuid);
    out["planPk"] = uuidToJson(planPk);
    // The ksv:: prefix is needed because the member toJson hides the free function of that name.
    out["link"] = ksv::toJson(link);
    out["content"] = content;
    out["date"] = optionalWallJson(date);
    out["startTime"] = optionalWallJson(startTime);
    out["timezone"] = timezone ? Json(*timezone) : Json(nullptr);
    // Carried as it stands in both directions; it is not recomputed from date, startTime and
    // timezone.
    out["scheduledTs"] = scheduledTs;
    out["style"] = StyleModel::toJsonOrNull(style);
    out["assign"] = assign.toJson();
    out["seq"] = seq;
    out["done"] = done;
    out["deleted"] = deleted;
    out["completed_at"] = optionalDateTimeJson(completedAt);
    out["updated_at"] = optionalDateTimeJson(updatedAt);
    out["created_at"] = createdAt.toIso8601();
    out["tag"] = tag;
    out["notification_id"] = notificationId ? Json(*notificationId) : Json(nullptr);
    out["sync"] = ksv::toJson(sync);
    return out;
}

TaskModel TaskModel::fromJson(const nlohmann::ordered_json& value) {
    jsonRequireObject(value, kRecordName);
    TaskModel t;
    t.uuid = optionalUuidFromJson(jsonMember(value, "uuid"));
    t.planPk = optionalUuidFromJson(jsonMember(value, "planPk"));
    t.link = linkFromJson(jsonRequiredMember(value, "link"));
    t.content = jsonToString(jsonRequiredMember(value, "content"), "content");
    t.date = optionalWall(value, "date");
    t.startTime = optionalWall(value, "startTime");
    if (const Json* z = jsonMember(value, "timezone")) t.timezone = jsonToString(*z, "timezone");
    if (const Json* s = jsonMember(value, "scheduledTs")) t.scheduledTs = jsonToInteger(*s, "scheduledTs");
    if (const Json* s = jsonMember(value, "style")) t.style = StyleModel::fromJson(*s);
    // The object check runs first, so a wrong shape is reported under the key "assign".
    t.assign = Assign::fromJson(jsonRequireObject(jsonRequiredMember(value, "assign"), "assign"));
    t.seq = jsonToInteger(jsonRequiredMember(value, "seq"), "seq");
    t.done = jsonToBool(jsonRequiredMember(value, "done"), "done");
    t.deleted = jsonToBool(jsonRequiredMember(value, "deleted"), "deleted");
    t.completedAt = optionalDateTime(value, "completed_at");
    t.updatedAt = optionalDateTime(value, "updated_at");
    t.createdAt = DateTime::parse(jsonToString(jsonRequiredMember(value, "created_at"), "created_at"));
    // An absent list leaves tag empty, but a single non-text element fails the whole read.
    if (const Json* tags = jsonMember(value, "tag")) {
        if (!tags->is_array()) throwJsonType("tag", "a list", *tags);
        for (const auto& e : *tags) t.tag.push_back(jsonToString(e, "tag"));
    }
    if (const Json* n = jsonMember(value, "notification_id")) t.notificationId = jsonToInteger(*n, "notification_id");
    const Json* sync = jsonMember(value, "sync");
    // A missing part is passed on as null, which gives the defaults: version 0, pending, sync
    // enabled.
    t.sync = SyncModel::fromJson(sync ? *sync : Json(nullptr));
    return t;
}

}  // namespace ksv
