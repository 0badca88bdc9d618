// The edit form of the plan package page: the package content as opened and as edited, the
// stored package around it (no uuid for one never stored), the list operations of the page's
// sections, and what the page shows of the content's renders (cards, the bind notice, "More").
//
// Those renders are the expensive part: the idempotence check renders every plan under every
// combination of the boolean variables. They depend only on the variables and the plans, so
// they are made once per such content and kept while only the name, description or tags change;
// and each plan's own part depends only on that plan and the variables, so a change of one plan
// renders that plan again and keeps the others' results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/widgets/edit_controller.hpp"
#include "model/plan_pack.hpp"
#include "packs/plan_render_result.hpp"

namespace ksv {

// What the page shows of the variables and plans of one content.
struct PackContentCheck {
    std::vector<PlanRenderResult> renders;  // one per plan, with no values given
    bool canBind = true;
    bool allIdempotent = true;
    // nonIdempotentKeys of the renders that gave a plan, each once, in the order first seen.
    std::vector<std::string> nonIdempotentKeys;
};
PackContentCheck checkPackContent(const std::vector<PlanPackVariable>& variables, const std::vector<PlanTemplate>& plans);

// The id "Add Plan" gives: one more than the largest numeric id (fractions cut off; an entry
// without an id, or whose id is not a number, counts as 0). When the largest is the highest
// 64-bit number, the smallest positive id not in use.
std::int64_t nextPlanId(const std::vector<PlanTemplate>& plans);
// A plan definition of only that id, every other key at its default, as plain JSON.
PlanTemplate newPlanTemplate(std::int64_t id);

class PlanPackEditController : public EditController<PlanPackModel> {
public:
    explicit PlanPackEditController(PlanPack pack);

    const PlanPack& storedPack() const { return pack_; }

    // A package never stored always counts as changed.
    bool isDirty() const override;
    std::vector<std::string> errors() const override;
    std::optional<DraftType> entityKind() const override { return DraftType::planPack; }
    std::optional<Uuid> recordUuid() const override { return pack_.uuid; }
    bool isDeleted() const override { return pack_.deleted; }
    bool canCopy() const override { return false; }

    // The form that is saved and exported.
    PlanPackModel cleanedModel() const;
    // The stored package with the cleaned content, updated now; its identity, seq, trash flag,
    // sync part and creation time as stored.
    PlanPack toPlanPack() const;
    // A new form over an unsaved copy of the stored package (edits not saved are not part of it).
    std::unique_ptr<PlanPackEditController> copyAsNew() const;

    void setName(std::string_view text);
    void setDescription(std::string_view text);
    const std::vector<PlanTemplate>& plans() const { return current().plans; }
    // Each returns the new entry's index.
    std::size_t addVariable();
    std::size_t addPlan();
    std::size_t addPublicTag();
    // newIndex is where the entry stands after the move; indexes outside the list do nothing.
    void moveVariable(std::size_t oldIndex, std::size_t newIndex);
    void movePlan(std::size_t oldIndex, std::size_t newIndex);
    void setPublicTagAt(std::size_t index, PlanPackPublicTag tag);
    void removePublicTagAt(std::size_t index);

    // The check of the current variables and plans, made again only when they changed.
    const PackContentCheck& contentCheck() const;

private:
    // One plan's part of the check under the checked variables.
    struct CheckedPlan {
        PlanTemplate plan;
        PlanRenderResult render;
        bool idempotent = true;  // under every combination, with the plan counted alone
    };

    PlanPack pack_;
    mutable std::optional<std::vector<PlanPackVariable>> checkedVariables_;
    mutable std::optional<std::vector<PlanTemplate>> checkedPlans_;
    mutable std::vector<CheckedPlan> checkedEach_;
    mutable PackContentCheck check_;
};

}  // namespace ksv
