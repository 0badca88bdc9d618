// The "Change Description Source" dialog without its widgets: where the plan's description comes
// from (the plan itself, as one text or a list of texts, or a clipping category), chosen on rows
// and written into the form only by Apply.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/clipping_catg.hpp"
#include "plans/description_ops.hpp"

namespace ksv {

struct DescSourceOption {
    Uuid id;
    std::string name;
    friend bool operator==(const DescSourceOption&, const DescSourceOption&) = default;
};

// The categories the dialog offers: those with a uuid, in their order.
std::vector<DescSourceOption> descSourceOptions(const std::vector<ClippingCatg>& categories);

class DescriptionSourceState {
public:
    explicit DescriptionSourceState(const PlanModel& plan);

    bool clipping() const { return clipping_; }
    const std::optional<Uuid>& category() const { return category_; }
    bool multiLine() const { return multiLine_; }

    void chooseInternal() { clipping_ = false; }
    void chooseClippings() { clipping_ = true; }
    void chooseCategory(const Uuid& id) { category_ = id; }
    void chooseMultiLine(bool multiLine) { multiLine_ = multiLine; }

    bool canConfirm() const { return !clipping_ || category_.has_value(); }
    // Writes the choice into the form with the offered categories as they are now; false when
    // Confirm is not allowed. Re-confirming the clipping source the plan already has keeps its
    // format.
    bool apply(PlanForm& form, const std::vector<DescSourceOption>& offered) const;

private:
    bool clipping_ = false;
    std::optional<Uuid> category_;
    bool multiLine_ = false;
};

}  // namespace ksv
