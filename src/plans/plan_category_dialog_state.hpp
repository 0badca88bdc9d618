// The plan category editor without its widgets: the form over one category (name, description,
// sequence, the enabled switch), its loading by uuid, Save over insert or update, and Delete,
// which takes the category's live plans into the trash with it and leaves the plans page on its
// first list. The editor offers no Copy: a category is never copied from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/widgets/edit_controller.hpp"
#include "model/plan_category.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class ProviderContainer;

class PlanCatgEditController : public EditController<PlanCatg> {
public:
    explicit PlanCatgEditController(PlanCatg category) : EditController<PlanCatg>(std::move(category)) {}

    void setName(std::string_view text);
    void setDesc(std::string_view text);
    // 0 for a text that is not a decimal integer (an empty field too).
    void setSeqText(std::string_view text);
    // The enabled row: flips closed.
    void toggleEnabled();
    void setEnableSync(bool on);

    // "Category name cannot be empty" for a blank name.
    std::vector<std::string> errors() const override;
    std::optional<DraftType> entityKind() const override { return DraftType::category; }
    std::optional<Uuid> recordUuid() const override;
    bool isDeleted() const override { return current().deleted; }
    bool canCopy() const override { return false; }
};

// What the editor opens: a new category without a uuid; the stored one, or a new one when none
// is stored under the uuid.
Task<PlanCatg> loadPlanCategory(AppDatabase& db, std::optional<Uuid> uuid);
// Inserts a category that is not stored yet (a new uuid), else updates it (its sync switch as
// stored). The category's uuid.
Task<Uuid> savePlanCategory(AppDatabase& db, const PlanCatgEditController& form);
// The category and its live plans into the trash; the plans page then shows its first list.
Task<void> deletePlanCategory(AppDatabase& db, ProviderContainer& container, Uuid category);

// The enabled row's texts: "Enabled" / "Disabled", and for a disabled category the notice
// "All plans in this category will not participate in task generation" (empty when enabled).
std::string planCategoryEnabledTitle(bool closed);
std::string planCategoryEnabledSubtitle(bool closed);

}  // namespace ksv
