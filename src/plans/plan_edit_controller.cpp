/*
 * Keeps the edits of a plan apart from the row they started from. plan_ stays as it was given and
 * is the baseline for isDirty, while the edited definition lives in the base class and the
 * category and link in members here. An edit of the definition copies current(), changes the copy
 * and passes it to setValue; the category and link setters compare and notify by themselves,
 * because setValue does not cover them. errors adds the checks that need this outer state, and
 * toPlan lays definition, link and category over a copy of plan_. The free functions at the end
 * work on their arguments alone.
 */
#include "plans/plan_edit_controller.hpp"

#include <algorithm>
#include <cstddef>

#include "engine/at_spec.hpp"
#include "model/plan_validation.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

namespace {

using PlanOptionalList = std::optional<TextList>;

// A copy of the list with the entry appended, or none when it is already there.
std::optional<TextList> planListWithAdded(const PlanOptionalList& list, const std::string& entry) {
    // A missing list counts as an empty one, so the first entry creates it. Entries are compared
    // exactly: with "a" in the list, "a" is refused and "A" is added.
    TextList out = list.value_or(TextList{});
    if (std::find(out.begin(), out.end(), entry) != out.end()) return std::nullopt;
    out.push_back(entry);
    return out;
}

// Without every equal entry; an emptied list is none, so the key leaves the plan's JSON.
PlanOptionalList planListWithout(const PlanOptionalList& list, const std::string& entry) {
    if (!list) return std::nullopt;
    TextList out = *list;
    std::erase(out, entry);
    // This also lets an edit cancel out: a plan without the list gets ["x"] by adding "x", and
    // removing "x" gives none again, equal to the stored definition, where an empty list would
    // differ from none.
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace

// The base class is initialised first and copies plan.model before plan is moved from. The members
// after plan_ must read from plan_, not from the parameter, and they need plan_ to stay declared
// before them.
PlanEditController::PlanEditController(Plan plan, bool isCopy)
    : EditController(plan.model),
      plan_(std::move(plan)),
      isCopy_(isCopy),
      category_(plan_.category),
      parentId_(plan_.link.parentId),
      progressId_(plan_.link.progressId),
      pgReason_(plan_.link.pgReason) {}

bool PlanEditController::isDirty() const {
    if (isCopy_) return true;
    // The definition has no place for a precision without a time, so the comparison below could
    // not see this change.
    if (startPrecisionAlone_) return true;
    if (!(current() == plan_.model)) return true;
    if (categoryChanged()) return true;
    return !(parentId_ == plan_.link.parentId && progressId_ == plan_.link.progressId &&
             pgReason_ == plan_.link.pgReason);
}

// validate knows the definition only; the two further checks need the start time's row and the
// link. The zero uuid is left out of the parent check because a copy form's plan has no identity
// yet that a parent could equal.
std::vector<std::string> PlanEditController::errors() const {
    std::vector<std::string> out = validate(current());
    // Saved, the choice would be lost: the stored text has no precision without a time.
    if (startPrecisionAlone_)
        out.push_back(tr("Choose a start time for \"Approximately\"", "请为“大约”选择开始时间",
                         "「おおよそ」の開始時刻を選んでください", "Elige una hora de inicio para «Aproximadamente»"));
    // Saving would hang the plan under itself, where no list would ever show it again.
    if (parentId_ && !plan_.uuid.isZero() && *parentId_ == plan_.uuid)
        out.push_back(tr("A plan cannot be its own parent plan", "计划不能是自己的父计划", "プランを自分自身の親プランにはできません",
                         "Un plan no puede ser su propio plan principal"));
    return out;
}

std::optional<Uuid> PlanEditController::recordUuid() const {
    if (isCopy_ || plan_.uuid.isZero()) return std::nullopt;
    return plan_.uuid;
}

std::unique_ptr<PlanEditController> PlanEditController::copy() const {
    // The definition comes from plan_, so unsaved edits of it stay behind; category and link are
    // then taken from the form. The clone becomes the new form's own baseline.
    Plan clone = clonePlan(plan_, false);
    clone.category = category_;
    // The copy keeps what the form shows for the links, reason included.
    clone.link = link();
    auto out = std::make_unique<PlanEditController>(std::move(clone), true);
    // A copy form's own uuid is zero, so a copy made from it passes on the uuid it was itself
    // cloned from.
    out->copiedFrom_ = isCopy_ ? copiedFrom_ : std::optional<Uuid>(plan_.uuid);
    return out;
}

LinkModel PlanEditController::link() const {
    LinkModel l;
    l.parentId = parentId_;
    l.progressId = progressId_;
    // The reason is left out of the result only; pgReason_ keeps its value.
    if (progressId_) l.pgReason = pgReason_;
    return l;
}

bool PlanEditController::categoryChanged() const { return category_ != plan_.category; }

void PlanEditController::setCategory(std::optional<Uuid> category) {
    if (category == category_) return;
    category_ = std::move(category);
    notifyListeners();
}

// All three values are assigned before the single notification, so a listener cannot see a new
// parent beside an old account or reason.
void PlanEditController::setLink(std::optional<LinkModel> link) {
    const LinkModel next = link.value_or(LinkModel{});
    if (next.parentId == parentId_ && next.progressId == progressId_ && next.pgReason == pgReason_) return;
    parentId_ = next.parentId;
    progressId_ = next.progressId;
    pgReason_ = next.pgReason;
    notifyListeners();
}

Plan PlanEditController::toPlan(std::optional<Uuid> categoryOverride) const {
    Plan out = plan_;
    out.link = link();
    out.model = current();
    // For a sub-plan the form's own category is ignored and the caller has to look up the
    // parent's. With category X chosen and a parent in Y, toPlan(Y) stores Y and toPlan() stores
    // none.
    out.category = parentId_ ? std::move(categoryOverride) : category_;
    return out;
}

std::string PlanEditController::resolvedDesc() const {
    try {
        return current().resolvedDesc();
    } catch (const std::exception&) {
        // A damaged description list must not take the page's title down with it.
        return "error behavior";
    }
}

std::optional<Duration> PlanEditController::timeTaken() const {
    if (!current().style) return std::nullopt;
    return current().style->timeTaken;
}

void PlanEditController::setMatch(std::string match) {
    PlanModel m = current();
    m.match = std::move(match);
    setValue(std::move(m));
}

void PlanEditController::setAt(std::optional<std::string> at) {
    PlanModel m = current();
    if (at) m.at = std::string(trimmed(*at));
    else m.at.reset();
    setValue(std::move(m));
}

void PlanEditController::setComment(std::string comment) {
    PlanModel m = current();
    m.comment = std::move(comment);
    setValue(std::move(m));
}

void PlanEditController::setTimeTaken(std::optional<Duration> taken) {
    PlanModel m = current();
    // Without this return, clearing the duration of a plan that has no style would give it an
    // empty style and make it differ from the stored plan. Clearing the time of an existing style
    // leaves the style in place.
    if (!m.style) {
        if (!taken) return;
        m.style = StyleModel{};
    }
    m.style->timeTaken = taken;
    setValue(std::move(m));
}

void PlanEditController::setStyle(std::optional<StyleModel> style) {
    PlanModel m = current();
    m.style = std::move(style);
    setValue(std::move(m));
}

void PlanEditController::addTag(const std::string& tag) {
    // The tag list is not optional in the definition, so it is wrapped for the helper here and
    // unwrapped again when stored below.
    auto next = planListWithAdded(current().tag, tag);
    if (!next) return;
    PlanModel m = current();
    m.tag = std::move(*next);
    setValue(std::move(m));
}

void PlanEditController::removeTag(const std::string& tag) {
    PlanModel m = current();
    std::erase(m.tag, tag);
    setValue(std::move(m));
}

// Defines one add and remove pair for an optional list field: the first argument ends the method
// names, the second is the PlanModel field. The header declares the methods by hand, so a new list
// needs both a declaration there and a line below.
#define KSV_PLAN_LIST_OPS(Name, member)                            \
    void PlanEditController::add##Name(const std::string& entry) { \
        auto next = planListWithAdded(current().member, entry);    \
        if (!next) return;                                         \
        PlanModel m = current();                                   \
        m.member = std::move(next);                                \
        setValue(std::move(m));                                    \
    }                                                              \
    void PlanEditController::remove##Name(const std::string& entry) { \
        PlanModel m = current();                                   \
        m.member = planListWithout(m.member, entry);               \
        setValue(std::move(m));                                    \
    }

KSV_PLAN_LIST_OPS(Except, except)
KSV_PLAN_LIST_OPS(DelayIf, delayIf)
KSV_PLAN_LIST_OPS(StartIf, startIf)
KSV_PLAN_LIST_OPS(StopIf, stopIf)
KSV_PLAN_LIST_OPS(DelIf, delIf)

#undef KSV_PLAN_LIST_OPS

void PlanEditController::toggleOff() {
    PlanModel m = current();
    m.off = !m.off;
    setValue(std::move(m));
}

void PlanEditController::adjustSleep(std::optional<std::int64_t> step) {
    PlanModel m = current();
    // A step that ends at 0 stores 0, which is not the same as no value: none plus 5 gives 5, then
    // minus 5 gives 0. Only a none step clears the field.
    if (step) m.sleep = m.sleep.value_or(0) + *step;
    else m.sleep.reset();
    setValue(std::move(m));
}

void PlanEditController::adjustMaxCount(std::optional<std::int64_t> step) {
    PlanModel m = current();
    if (step) m.maxCount = m.maxCount.value_or(0) + *step;
    else m.maxCount.reset();
    setValue(std::move(m));
}

void PlanEditController::addTrigger(TriggerModel trigger) {
    PlanModel m = current();
    m.trigger.push_back(std::move(trigger));
    setValue(std::move(m));
}

void PlanEditController::replaceTriggerAt(std::size_t index, TriggerModel trigger) {
    if (index >= current().trigger.size()) return;
    PlanModel m = current();
    m.trigger[index] = std::move(trigger);
    setValue(std::move(m));
}

void PlanEditController::removeTriggerAt(std::size_t index) {
    // In an empty list this turns away index 0 as well; erasing at the end position would be
    // undefined behaviour.
    if (index >= current().trigger.size()) return;
    PlanModel m = current();
    m.trigger.erase(m.trigger.begin() + static_cast<std::ptrdiff_t>(index));
    setValue(std::move(m));
}

Plan clonePlan(const Plan& plan, bool prefix) {
    Plan out = plan;
    out.uuid = Uuid();
    out.seq = plan.seq + 1;
    out.deleted = false;
    if (prefix) {
        static constexpr std::string_view kClonePrefix = "Clone - ";
        // The description is a JSON value. "Read" becomes "Clone - Read" and ["Read", "Walk"]
        // becomes ["Clone - Read", "Walk"]; any other shape, an empty list included, keeps its
        // content without a prefix.
        if (out.model.desc.is_string()) {
            out.model.desc = std::string(kClonePrefix) + out.model.desc.get<std::string>();
        } else if (out.model.desc.is_array() && !out.model.desc.empty() && out.model.desc.front().is_string()) {
            out.model.desc.front() = std::string(kClonePrefix) + out.model.desc.front().get<std::string>();
        }
    }
    return out;
}

std::vector<std::string> planReminderNoticeReasons(const PlanModel& model) {
    if (!model.style || !model.style->reminder.value_or(false)) return {};
    const AtSpec spec = AtSpec::parse(model.at);
    // Either condition is enough for the notice: an approximate precision, or the order form
    // whatever its precision.
    if (spec.precision != AtPrecision::approx && spec.form != AtForm::order) return {};
    return {tr("Start time is not a specific time", "开始时间不是具体时间", "開始時刻が具体的な時刻ではありません",
               "La hora de inicio no es una hora concreta")};
}

std::string planReminderNoticeTitle() {
    return tr("This plan will not remind you because:", "此计划不会提醒你，因为：", "このプランは次の理由で通知されません：",
              "Este plan no te lo recordará porque:");
}

}  // namespace ksv
