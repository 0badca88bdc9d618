/*
 * Translates stored plan, category and day-state rows into in-memory records and back. Reading a
 * plan parses its definition text and keeps the result in a small per-thread cache, which the
 * check for readable text consults too. Writing fills a companion: insert and update share a
 * helper for the common columns and then add what differs, such as a fresh uuid or the update
 * time. A package plan is laid over its rendered template in a separate step. Only texts that
 * parsed without an exception may enter the cache, because a hit there counts as proof that the
 * text reads.
 */
#include "database/plan_rows.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "database/connection.hpp"
#include "database/now_epoch_ms.hpp"
#include "database/task_rows.hpp"
#include "model/json_read.hpp"
#include "model/lenient_json.hpp"
#include "platform/logger.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

// The texts last read as plans, with what they read as. A day's pass reads its plans (to choose
// them, then with the day's states), changes them and writes them back, and each write first
// checks that the stored text reads: a text read before is neither parsed again nor checked
// again. Per thread, as the bulk worker reads rows on its own, and kept small.
class ReadPlanTexts {
public:
    // A full cache is emptied whole, not trimmed entry by entry: the call that finds 1024 texts
    // drops them all and leaves just its own.
    void add(const std::string& text, const PlanModel& model) {
        if (models_.size() >= kKept) models_.clear();
        models_.insert_or_assign(text, model);
    }
    // The pointer leads into the map, and add may clear or overwrite what it points to, so callers
    // copy the model before the next add. Null means only that the text is not held here, not that
    // it is unreadable.
    const PlanModel* find(std::string_view text) const {
        const auto it = models_.find(text);
        return it == models_.end() ? nullptr : &it->second;
    }

private:
    static constexpr std::size_t kKept = 1024;
    // The transparent hash and equality let find look up a string_view without building a
    // std::string first.
    std::unordered_map<std::string, PlanModel, StringHash, std::equal_to<>> models_;
};

ReadPlanTexts& readPlanTexts() {
    // One instance per thread needs no lock; the price is that a text read on one thread is parsed
    // again on another.
    thread_local ReadPlanTexts texts;
    return texts;
}

}  // namespace

Plan planFromRow(const PlanInfo& row) {
    Plan p;
    try {
        if (const PlanModel* read = readPlanTexts().find(row.json)) {
            p.model = *read;
        } else {
            p.model = PlanModel::fromJson(parseJsonBounded(row.json));
            readPlanTexts().add(row.json, p.model);
        }
    } catch (const std::exception&) {
        p.model = PlanModel::parse(row.json);  // the stand-in for a definition that does not read
    }
    p.uuid = row.uuid;
    p.seq = row.seq;
    p.link = LinkModel{row.parentId, row.progressId, pgReasonFromColumn(row.pgReason)};
    p.deleted = row.deleted;
    p.updatedAt = DateTime::fromEpochMillis(row.updatedAt);
    p.createdAt = DateTime::fromEpochMillis(row.createdAt);
    p.category = row.category;
    p.timezone = row.timezone;
    p.packPlanPath = row.packPlanPath;
    p.sync = SyncModel{row.version, row.syncStatus, row.lastModifiedBy, row.enableSync};
    return p;
}

std::string pgReasonColumn(const std::optional<PgReason>& reason) {
    // An empty optional compares unequal to the value, so a missing reason takes the second
    // branch.
    return reason == PgReason::proposed ? "proposed" : "planned";
}

namespace {

// The columns insert and update share.
void fillPlanColumns(PlanInfosCompanion& c, const Plan& plan) {
    c.timezone = plan.timezone;
    c.json = plan.model.toJsonText();
    // The tags, off and comment are also inside the json text; filling these columns from the same
    // model keeps the copies in step with it.
    c.tagsJoined = joinTags(plan.model.tag);
    c.category = plan.category;
    c.off = plan.model.off;
    c.deleted = plan.deleted;
    c.comment = plan.model.comment;
    c.packPlanPath = plan.packPlanPath;
    c.progressId = plan.link.progressId;
    c.parentId = plan.link.parentId;
    c.pgReason = pgReasonColumn(plan.link.pgReason);
    c.lastModifiedBy = std::string();
}

}  // namespace

PlanInfosCompanion planInsertCompanion(const Plan& plan, std::optional<std::int64_t> seq) {
    PlanInfosCompanion c;
    // The new key exists only in the companion: a caller that needs it must take it from there, as
    // the plan passed in is not changed.
    c.uuid = Uuid::generate();
    fillPlanColumns(c, plan);
    // Only an absent seq falls back to the plan's own; a passed 0 is used as it is.
    c.seq = seq.value_or(plan.seq);
    c.enableSync = plan.sync.enableSync;
    return c;
}

PlanInfosCompanion planUpdateCompanion(const Plan& plan) {
    PlanInfosCompanion c;
    c.uuid = plan.uuid;
    fillPlanColumns(c, plan);
    c.updatedAt = nowEpochMs();
    // Set whatever status the plan had, unlike planCatgUpdateCompanion, which lets a conflict
    // stand.
    c.syncStatus = SyncStatus::pending;
    return c;
}

bool storedPlanJsonReads(std::string_view json) {
    if (readPlanTexts().find(json)) return true;
    try {
        // Run only for the exception it may throw. The model is dropped and not cached, so a later
        // planFromRow of this text parses it again.
        PlanModel::fromJson(parseJsonBounded(json));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string unreadablePlanToggleText() {
    return tr("This plan's stored definition cannot be read, so it cannot be switched on or off.",
              "该计划的存储内容无法读取，不能开启或关闭。",
              "この計画の保存内容を読み取れないため、オン・オフを切り替えられません。",
              "La definición guardada de este plan no se puede leer, así que no se puede activar ni desactivar.");
}

bool descComesFromTemplate(const Plan& plan) {
    const auto& desc = plan.model.desc;
    // is_string must come before get_ref, which throws for another JSON type. A desc that is not a
    // string therefore counts as the plan's own.
    return !plan.packPlanPath.empty() && desc.is_string() && trimmed(desc.get_ref<const std::string&>()).empty();
}

Plan planWithTemplateModel(const Plan& plan, const PlanModel& rendered) {
    const PlanModel& own = plan.model;
    // Starting from the rendered model means that a field not assigned below, such as the id,
    // stays the template's. Triggers merge by equality: rendered A, B with own A, C gives A, B, C.
    // The search covers what was already appended, so an own trigger listed twice is added once.
    PlanModel m = rendered;
    if (!descComesFromTemplate(plan)) m.desc = own.desc;
    if (own.index) m.index = own.index;
    // A placeholder holds a copy of its template's triggers; only those the plan adds come after.
    for (const TriggerModel& t : own.trigger)
        if (std::find(m.trigger.begin(), m.trigger.end(), t) == m.trigger.end()) m.trigger.push_back(t);
    if (own.match) m.match = own.match;
    if (!own.tag.empty()) m.tag = own.tag;
    if (own.at) m.at = own.at;
    if (own.except) m.except = own.except;
    if (own.delayIf) m.delayIf = own.delayIf;
    if (own.active) m.active = own.active;
    if (own.startIf) m.startIf = own.startIf;
    if (own.stopIf) m.stopIf = own.stopIf;
    if (own.delIf) m.delIf = own.delIf;
    if (own.style) m.style = own.style;
    // These three are copied without a test, so the plan's values win even where they are defaults
    // and the template says otherwise.
    m.off = own.off;
    m.sleep = own.sleep;
    m.maxCount = own.maxCount;
    if (!(own.assign == Assign{})) m.assign = own.assign;
    if (!own.comment.empty()) m.comment = own.comment;
    Plan out = plan;
    out.model = std::move(m);
    return out;
}

std::optional<std::int64_t> packPlanTemplateId(std::string_view packPlanPath) {
    const std::size_t hash = packPlanPath.find('#');
    if (hash == std::string_view::npos || hash == 0) return std::nullopt;
    // With "#" as the last character, hash + 1 equals the length, which substr still accepts and
    // answers with an empty text. For "pack#12" the integer is read from "12".
    return parseInteger(packPlanPath.substr(hash + 1));
}

PlanCatg planCatgFromRow(const PlanCategory& row) {
    PlanCatg c;
    c.uuid = row.uuid;
    c.name = row.name;
    c.desc = row.desc;
    c.seq = row.seq;
    c.closed = row.closed;
    c.deleted = row.deleted;
    c.planPack = row.planPackId;
    LenientMap variables = parseVariablesJson(row.variablesJson);
    if (variables.lossy())
        Logger::instance().warning("Plan category " + row.uuid.toString() + ": variables_json cannot be read",
                                   *variables.textProblem);
    c.variables = std::move(variables.values);
    c.sync = SyncModel{row.version, row.syncStatus, row.lastModifiedBy, row.enableSync};
    return c;
}

namespace {

void fillCatgColumns(PlanCategoriesCompanion& c, const PlanCatg& category) {
    c.name = category.name;
    c.desc = category.desc;
    c.seq = category.seq;
    c.closed = category.closed;
    c.deleted = category.deleted;
    c.planPackId = category.planPack;
    c.variablesJson = encodeVariablesJson(category.variables);
    c.lastModifiedBy = std::string();
}

}  // namespace

PlanCategoriesCompanion planCatgInsertCompanion(const PlanCatg& category) {
    PlanCategoriesCompanion c;
    c.uuid = Uuid::generate();
    fillCatgColumns(c, category);
    c.enableSync = category.sync.enableSync;
    c.syncStatus = SyncStatus::pending;
    return c;
}

// Carries no uuid, so the caller has to select the row itself. Unlike a plan's update, this one
// does write seq.
PlanCategoriesCompanion planCatgUpdateCompanion(const PlanCatg& category) {
    PlanCategoriesCompanion c;
    fillCatgColumns(c, category);
    c.updatedAt = nowEpochMs();
    if (category.sync.syncStatus != SyncStatus::conflict) c.syncStatus = SyncStatus::pending;
    return c;
}

PlanStateInDaysCompanion planStateCompanion(std::string_view dateText, const Uuid& plan, const PlanState& state) {
    PlanStateInDaysCompanion c;
    c.timezone = std::optional<std::string>();
    c.planPk = plan;
    c.date = std::string(dateText);
    c.status = planStatusCode(state.status);
    // A missing flag is stored as false, so a state saved without one comes back from
    // planStateFromRow with the flag set to false.
    c.needDel = state.needDel.value_or(false);
    c.diff = state.diff ? std::optional<std::string>(state.diff->dump()) : std::nullopt;
    return c;
}

PlanState planStateFromRow(const PlanStateInDay& row) {
    PlanState s;
    s.status = planStatusFromCode(row.status);
    s.needDel = row.needDel;
    // An exception from here or from the status code leaves the function; getStatesOfDate catches
    // it for each row and skips that row.
    if (row.diff) s.diff = jsonRequireObject(parseJsonBounded(*row.diff), "diff");
    return s;
}

}  // namespace ksv
