// The edit form of a plan: the definition being edited (the controller's value), and beside it
// what lives in the stored plan row rather than in the definition: the chosen category and the
// link (parent plan, progress account, reason). The sections of the plan page edit the plan only
// through the operations below, each of which builds a new definition and hands it to setValue,
// so listeners hear only of real changes. toPlan turns the form back into the row to store.
//
// A copy form holds a clone of the stored plan that is not stored yet: it counts as changed from
// the start, cannot be copied again and offers no export.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/edit_controller.hpp"
#include "model/plan.hpp"
#include "platform/clock.hpp"

namespace ksv {

class PlanEditController : public EditController<PlanModel> {
public:
    explicit PlanEditController(Plan plan, bool isCopy = false);

    // ---- what the generic edit page asks ----
    // A copy form always; else the definition, the category or the link differ from the stored
    // plan, or the start time's row holds a precision without a time to store it with.
    bool isDirty() const override;
    // The definition's validation messages, and the form's own: a plan cannot be its own parent,
    // and a precision chosen on the start time needs a time.
    std::vector<std::string> errors() const override;
    // What the start time's row holds beyond the at text it reports (StartTimeField).
    void setStartPrecisionAlone(bool alone) { startPrecisionAlone_ = alone; }
    bool isCopy() const override { return isCopy_; }
    std::optional<DraftType> entityKind() const override { return DraftType::plan; }
    // None for a copy form: its plan is not stored.
    std::optional<Uuid> recordUuid() const override;
    bool isDeleted() const override { return plan_.deleted; }
    bool canCopy() const override { return !isCopy_; }
    bool inConflict() const { return plan_.sync.syncStatus == SyncStatus::conflict; }
    // "Export plan" reads the stored row, which a copy form does not have.
    bool canExport() const { return !isCopy_; }

    // The stored plan (for a copy form, its clone: zero uuid, seq + 1).
    const Plan& plan() const { return plan_; }
    // The stored plan this copy form was cloned from (none for a form of a stored plan).
    const std::optional<Uuid>& copiedFrom() const { return copiedFrom_; }

    // A copy form of the stored plan (not of the edit): cloned without the name prefix, with
    // the form's current category, link and reason, and the stored plan's sync switch.
    std::unique_ptr<PlanEditController> copy() const;

    // ---- the row's own fields ----
    const std::optional<Uuid>& category() const { return category_; }
    const std::optional<Uuid>& parentId() const { return parentId_; }
    const std::optional<Uuid>& progressId() const { return progressId_; }
    const std::optional<PgReason>& pgReason() const { return pgReason_; }
    // The form's link as the row would store it (no reason without an account).
    LinkModel link() const;
    bool isSubPlan() const { return parentId_.has_value(); }
    // The category differs from the stored plan's.
    bool categoryChanged() const;

    // Nothing (and no notification) for the category already chosen.
    void setCategory(std::optional<Uuid> category);
    // Parent, account and reason together, from one link (none clears all three); listeners hear
    // of it only when one of them changes.
    void setLink(std::optional<LinkModel> link);

    // The row to store: the edited definition, the form's link (a reason only with an account),
    // and the form's category for a top-level plan; a sub-plan takes `categoryOverride` (its
    // parent's), none when not given. Everything else as the stored plan has it.
    Plan toPlan(std::optional<Uuid> categoryOverride = std::nullopt) const;

    // ---- reading the edited definition ----
    // The display title; "error behavior" when a picked list entry is no text.
    std::string resolvedDesc() const;
    std::vector<TriggerModel> triggers() const { return current().trigger; }
    std::vector<std::string> tags() const { return current().tag; }
    std::vector<std::string> exceptOrEmpty() const { return current().except.value_or(TextList{}); }
    std::vector<std::string> delayIfOrEmpty() const { return current().delayIf.value_or(TextList{}); }
    std::vector<std::string> startIfOrEmpty() const { return current().startIf.value_or(TextList{}); }
    std::vector<std::string> stopIfOrEmpty() const { return current().stopIf.value_or(TextList{}); }
    std::vector<std::string> delIfOrEmpty() const { return current().delIf.value_or(TextList{}); }
    // "any" when none is set.
    std::string match() const { return current().match.value_or("any"); }
    const std::optional<std::string>& at() const { return current().at; }
    std::optional<Duration> timeTaken() const;
    const std::optional<StyleModel>& style() const { return current().style; }
    bool off() const { return current().off; }
    const std::optional<std::int64_t>& sleep() const { return current().sleep; }
    const std::optional<std::int64_t>& maxCount() const { return current().maxCount; }
    const std::string& comment() const { return current().comment; }

    // ---- editing the definition ----
    void setMatch(std::string match);
    // Trimmed; blanks only give the empty text, none removes the start time.
    void setAt(std::optional<std::string> at);
    // As typed, not trimmed.
    void setComment(std::string comment);
    // A plan without style gets one holding only the time; none on a plan without style changes
    // nothing.
    void setTimeTaken(std::optional<Duration> taken);
    void setStyle(std::optional<StyleModel> style);
    // Tags: an equal tag is not added twice; removing takes every equal one, and the list stays
    // (it may become empty).
    void addTag(const std::string& tag);
    void removeTag(const std::string& tag);
    // The condition lists: an entry already there is not added again; removing takes every
    // equal one, and an emptied list is stored as none (its key absent from the JSON).
    void addExcept(const std::string& entry);
    void removeExcept(const std::string& entry);
    void addDelayIf(const std::string& entry);
    void removeDelayIf(const std::string& entry);
    void addStartIf(const std::string& entry);
    void removeStartIf(const std::string& entry);
    void addStopIf(const std::string& entry);
    void removeStopIf(const std::string& entry);
    void addDelIf(const std::string& entry);
    void removeDelIf(const std::string& entry);
    void toggleOff();
    // None removes the value; a step adds to it (to 0 when there is none).
    void adjustSleep(std::optional<std::int64_t> step);
    void adjustMaxCount(std::optional<std::int64_t> step);
    // Triggers: an index outside the list changes nothing.
    void addTrigger(TriggerModel trigger);
    void replaceTriggerAt(std::size_t index, TriggerModel trigger);
    void removeTriggerAt(std::size_t index);

private:
    Plan plan_;
    bool isCopy_;
    std::optional<Uuid> copiedFrom_;
    std::optional<Uuid> category_;
    std::optional<Uuid> parentId_;
    std::optional<Uuid> progressId_;
    std::optional<PgReason> pgReason_;
    bool startPrecisionAlone_ = false;
};

// `Plan.clone`: the stored plan under the zero uuid, seq + 1, not deleted, everything else kept;
// with `prefix`, "Clone - " before a text desc or before the first entry of a list whose first
// entry is a text.
Plan clonePlan(const Plan& plan, bool prefix = true);

// Why the plan's tasks will not remind, for the notice under its colour (empty: they will, or
// the plan asks for no reminder): a reminder is on and the start time is approximate or placed
// after or before a tag. In the current language.
std::vector<std::string> planReminderNoticeReasons(const PlanModel& model);
std::string planReminderNoticeTitle();

}  // namespace ksv
