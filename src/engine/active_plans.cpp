/*
 * Builds the list of plans for generation. collectActivePlans drives it: plans come from the
 * database with their sub-plan counts, filterActivePlans keeps those that take part, and for a
 * category with a package packPlansOfCategory renders the package plans, which are then merged in
 * by seq. The two routes split on packPlanPath: the filter drops plans that have a path and the
 * package route takes those alone, so a plan does not come in by both. fixSubPlanSeqs and
 * mergeParentTags work on a plain list and touch no database.
 */
#include "engine/active_plans.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "database/app_database.hpp"
#include "database/order_keys.hpp"
#include "database/plan_category_dao.hpp"
#include "database/plan_dao.hpp"
#include "database/plan_pack_dao.hpp"
#include "database/plan_rows.hpp"
#include "packs/plan_template_render.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace {

// Climbs the parent links from `candidate` until one names `ancestor`, so a grandchild counts as
// well as a child. A parent that is not in `byUuid` ends the climb with false, even if the real
// chain goes on outside the list.
bool activePlansIsDescendant(const Plan& candidate, const Uuid& ancestor,
                             const std::unordered_map<Uuid, const Plan*>& byUuid) {
    std::unordered_set<Uuid> seen;
    const Plan* cur = &candidate;
    while (cur->link.parentId) {
        // Meeting a plan a second time means the parent links form a loop; without this check the
        // climb would not end.
        if (!seen.insert(cur->uuid).second) return false;
        if (*cur->link.parentId == ancestor) return true;
        auto it = byUuid.find(*cur->link.parentId);
        if (it == byUuid.end()) return false;
        cur = it->second;
    }
    return false;
}

// The package's templates by id; a later template with the same id replaces an earlier one. A
// template whose id is not a usable number is left out on its own, so one damaged entry does not
// cost the category its other plans.
std::unordered_map<std::int64_t, const PlanTemplate*> activePlansTemplatesById(const PlanPack& pack) {
    // The map points into pack.model.plans, so the pack must outlive it and its plan list must not
    // change meanwhile. Both callers hold the pack in a local for that long.
    std::unordered_map<std::int64_t, const PlanTemplate*> out;
    for (std::size_t i = 0; i < pack.model.plans.size(); ++i) {
        const PlanTemplate& t = pack.model.plans[i];
        const PlanTemplateId id = t.id();
        // Three outcomes: a number is indexed, an absent id is skipped silently, and any other id
        // is skipped with a warning.
        if (id.kind == PlanTemplateId::Kind::number) {
            out[id.value] = &t;
        } else if (id.kind != PlanTemplateId::Kind::absent) {
            Logger::instance().warning("plan package " + (pack.uuid ? pack.uuid->toString() : std::string("?")) +
                                       ": plans[" + std::to_string(i) +
                                       "] is left out of generation, its id is not a number");
        }
    }
    return out;
}

}  // namespace

namespace {

// Which of the plans take part, judged on the whole list before any is taken out of it.
std::vector<bool> activePlansKept(const std::vector<Plan>& plans) {
    std::unordered_map<Uuid, const Plan*> byUuid;
    for (const Plan& p : plans) byUuid.emplace(p.uuid, &p);
    std::vector<bool> kept(plans.size(), false);
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const Plan& p = plans[i];
        // Package plans are dropped here but stay in `byUuid`, so their trigger can still keep a
        // sub-plan that hangs under one.
        if (!p.packPlanPath.empty()) continue;
        bool keep = !p.model.trigger.empty() || p.numberOfSubs.value_or(0) > 0;
        // The last chance for a plan with neither trigger nor sub-plans. It looks at the direct
        // parent alone: under a triggered A, an untriggered child B that is on is kept, but a
        // childless, untriggered C under B is not, because B has no trigger itself.
        if (!keep && p.link.parentId && !p.model.off && p.model.trigger.empty()) {
            auto parent = byUuid.find(*p.link.parentId);
            keep = parent != byUuid.end() && !parent->second->model.trigger.empty();
        }
        kept[i] = keep;
    }
    return kept;
}

}  // namespace

std::vector<Plan> filterActivePlans(const std::vector<Plan>& plans) {
    const std::vector<bool> kept = activePlansKept(plans);
    std::vector<Plan> out;
    for (std::size_t i = 0; i < plans.size(); ++i)
        if (kept[i]) out.push_back(plans[i]);
    return out;
}

std::vector<Plan> filterActivePlans(std::vector<Plan>&& plans) {
    // All verdicts must be in before the first plan is moved out, since a sub-plan's verdict reads
    // its parent's trigger and a moved-from parent may have lost it.
    const std::vector<bool> kept = activePlansKept(plans);
    std::vector<Plan> out;
    out.reserve(plans.size());
    for (std::size_t i = 0; i < plans.size(); ++i)
        if (kept[i]) out.push_back(std::move(plans[i]));
    return out;
}

namespace {

// The category's live package; none when it has none, when it is deleted, and (logged) when it
// is missing or cannot be read.
std::optional<PlanPack> activePlansPackOf(Tx& tx, AppDatabase& db, const PlanCatg& category) {
    if (!category.planPack) return std::nullopt;
    const std::string where = "plan category " + category.uuid.toString();
    std::optional<PlanPack> pack;
    try {
        pack = db.planPackDao().getPlanPackByUuid(tx, *category.planPack);
    } catch (const std::exception& e) {
        Logger::instance().warning(where + ": its plan package cannot be read, its package plans are left out",
                                   e.what());
        return std::nullopt;
    }
    if (!pack) {
        Logger::instance().warning(where + ": its plan package " + category.planPack->toString() +
                                   " is missing, its package plans are left out");
        return std::nullopt;
    }
    // A deleted package is an ordinary state, so unlike the failures above it yields none without
    // a warning.
    if (pack->deleted) return std::nullopt;
    return pack;
}

// The plan laid over the model its template renders with the category's values; none (logged)
// when its path names no template or the template does not render.
std::optional<Plan> activePlansRenderPackPlan(const Plan& plan,
                                              const std::unordered_map<std::int64_t, const PlanTemplate*>& templates,
                                              const std::vector<TemplateVariable>& variables, const PlanCatg& category) {
    const std::string which = "package plan " + plan.uuid.toString() + " (" + plan.packPlanPath + ")";
    const std::optional<std::int64_t> id = packPlanTemplateId(plan.packPlanPath);
    // Both a path without an id and an id without a template end up as templates.end(), so one
    // branch handles them; `id` then tells which message to log.
    const auto found = id ? templates.find(*id) : templates.end();
    if (found == templates.end()) {
        Logger::instance().warning(which + " is left out of generation: " +
                                   (id ? "its package has no template with that id" : "its path names no template"));
        return std::nullopt;
    }
    try {
        PlanRenderResult rendered = renderPlanTemplate(found->second->map, variables, category.variables);
        if (!rendered.model) {
            Logger::instance().warning(which + " is left out of generation: its template does not render",
                                       rendered.error.value_or(""));
            return std::nullopt;
        }
        return planWithTemplateModel(plan, *rendered.model);
    } catch (const std::exception& e) {
        Logger::instance().warning(which + " is left out of generation: its template does not render", e.what());
        return std::nullopt;
    }
}

}  // namespace

std::vector<Plan> packPlansOfCategory(Tx& tx, AppDatabase& db, const PlanCatg& category) {
    std::vector<Plan> out;
    const std::optional<PlanPack> pack = activePlansPackOf(tx, db, category);
    if (!pack) return out;
    const auto templates = activePlansTemplatesById(*pack);
    const std::vector<TemplateVariable> variables = templateVariables(pack->model.variables);
    for (const Plan& plan : db.planCategoryDao().getPlansOfCategory(tx, category.uuid)) {
        // The counterpart of the packPlanPath test in activePlansKept. Triggers and sub-plan
        // counts are not looked at on this route; a successful render is enough.
        if (plan.deleted || plan.packPlanPath.empty()) continue;
        if (auto rendered = activePlansRenderPackPlan(plan, templates, variables, category))
            out.push_back(std::move(*rendered));
    }
    return out;
}

// Looks up the category and package afresh and indexes all templates for a single plan, so for a
// whole category packPlansOfCategory does less work. It does not test plan.deleted.
std::optional<Plan> renderedPackPlan(Tx& tx, AppDatabase& db, const Plan& plan) {
    if (plan.packPlanPath.empty() || !plan.category) return std::nullopt;
    const std::optional<PlanCatg> category = db.planCategoryDao().getByUuid(tx, *plan.category);
    if (!category) return std::nullopt;
    const std::optional<PlanPack> pack = activePlansPackOf(tx, db, *category);
    if (!pack) return std::nullopt;
    return activePlansRenderPackPlan(plan, activePlansTemplatesById(*pack), templateVariables(pack->model.variables),
                                     *category);
}

std::vector<Plan> collectActivePlans(Tx& tx, AppDatabase& db) {
    PlanDao& plans = db.planDao();
    std::vector<Plan> out = filterActivePlans(plans.getPlansOfCategoryWithSubCounts(tx, std::nullopt));
    for (const PlanCatg& category : db.planCategoryDao().getCategories(tx)) {
        if (category.closed) continue;
        // Filtering runs on one category's list at a time, so a parent in another category cannot
        // keep a sub-plan here.
        std::vector<Plan> ofCategory = filterActivePlans(plans.getPlansOfCategoryWithSubCounts(tx, category.uuid));
        if (category.planPack) {
            std::vector<Plan> packed = packPlansOfCategory(tx, db, category);
            ofCategory.insert(ofCategory.end(), std::make_move_iterator(packed.begin()),
                              std::make_move_iterator(packed.end()));
            // Stable, so on equal keys the category's own plans stay ahead of the package plans
            // appended after them: own 10, 30 and package 20, 30 become own 10, package 20, own
            // 30, package 30.
            std::stable_sort(ofCategory.begin(), ofCategory.end(),
                             [](const Plan& a, const Plan& b) { return a.seq < b.seq; });
        }
        out.insert(out.end(), std::make_move_iterator(ofCategory.begin()), std::make_move_iterator(ofCategory.end()));
    }
    return out;
}

// Expects `plans` in generation order, since positions decide which plan follows a family. The
// input is not changed: each pair holds a copy of the child with its old seq, next to the new key.
// Children whose parent is not in the list are left alone.
std::vector<std::pair<Plan, std::int64_t>> fixSubPlanSeqs(const std::vector<Plan>& plans) {
    std::map<Uuid, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < plans.size(); ++i)
        if (plans[i].link.parentId) groups[*plans[i].link.parentId].push_back(i);
    std::vector<std::pair<Plan, std::int64_t>> out;
    if (groups.empty()) return out;
    std::unordered_map<Uuid, const Plan*> byUuid;
    for (const Plan& p : plans) byUuid.emplace(p.uuid, &p);

    for (std::size_t pi = 0; pi < plans.size(); ++pi) {
        const Plan& parent = plans[pi];
        auto g = groups.find(parent.uuid);
        if (g == groups.end() || g->second.empty()) continue;
        const std::vector<std::size_t>& children = g->second;

        const Plan* next = nullptr;
        // Finds the first later plan outside the family. Deeper descendants are skipped too, or a
        // grandchild would be taken for the upper limit of its own family.
        for (std::size_t k = pi + 1; k < plans.size(); ++k) {
            if (plans[k].link.parentId && activePlansIsDescendant(plans[k], parent.uuid, byUuid)) continue;
            next = &plans[k];
            break;
        }
        bool inOrder = true;
        std::int64_t previous = parent.seq;
        // Keys must rise strictly from the parent on, in list order; a child equal to its parent
        // or to the sibling before it already counts as out of order.
        for (std::size_t c : children) {
            if (plans[c].seq <= previous) inOrder = false;
            previous = plans[c].seq;
        }
        const std::int64_t last = plans[children.back()].seq;
        if (inOrder && (!next || last < next->seq)) continue;

        const auto size = static_cast<std::int64_t>(children.size());
        // Without a following plan there is no upper limit, so spreadSeqs supplies the keys from
        // the parent's seq, and they are handed to the children in list order.
        if (!next) {
            std::size_t k = 0;
            for (std::int64_t key : spreadSeqs(size, 0, parent.seq)) out.emplace_back(plans[children[k++]], key);
        } else {
            // Dividing by size + 1 leaves room before `next` as well: parent 100, next 200 and
            // three children give step 25 and keys 125, 150, 175. A gap smaller than size + 1
            // gives no positive step, and the children then take consecutive keys right after the
            // parent.
            const std::int64_t step = (next->seq - parent.seq) / (size + 1);
            for (std::int64_t k = 0; k < size; ++k)
                out.emplace_back(plans[children[static_cast<std::size_t>(k)]],
                                 step > 0 ? parent.seq + step * (k + 1) : parent.seq + k + 1);
        }
    }
    return out;
}

std::vector<Plan> mergeParentTags(std::vector<Plan> plans) {
    std::unordered_map<Uuid, std::vector<std::string>> collectedTags;
    // A copy of the tags before any merge, because the loop below rewrites plans in place. With
    // tags a, b, c on grandparent, parent and child, the child gets b, c and not a, whatever the
    // list order.
    for (const Plan& p : plans) collectedTags.emplace(p.uuid, p.model.tag);
    for (Plan& p : plans) {
        if (!p.link.parentId) continue;
        auto parent = collectedTags.find(*p.link.parentId);
        if (parent == collectedTags.end()) continue;
        std::vector<std::string> merged = parent->second;
        // `merged` grows as it is searched, so a tag the sub-plan itself lists twice is also added
        // once.
        for (const std::string& t : p.model.tag)
            if (std::find(merged.begin(), merged.end(), t) == merged.end()) merged.push_back(t);
        p.model.tag = std::move(merged);
    }
    return plans;
}

}  // namespace ksv
