// The edit form of one clipping category: the name (trimmed), the order key, the rule words as
// one per line, the two switches, and the check before saving. The category is written only by
// its save (saveClippingCatg) or its delete; it is never copied from its editor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/widgets/edit_controller.hpp"
#include "model/clipping_catg.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;

class ClippingCatgEditController : public EditController<ClippingCatg> {
public:
    explicit ClippingCatgEditController(ClippingCatg category) : EditController<ClippingCatg>(std::move(category)) {}

    bool isNew() const { return !current().uuid.has_value(); }
    void setName(std::string_view text);
    void setSeq(std::int64_t seq);
    // The seq field: 0 for a text that is not an integer.
    void setSeqText(std::string_view text);
    void setDedup(bool on);
    void setShouldProcess(bool on);
    // One word per line, trimmed, blank lines left out, repeats kept.
    void setRulesText(std::string_view text);
    void setRules(std::vector<std::string> rules);

    // "Category name cannot be empty".
    std::vector<std::string> errors() const override;
    std::optional<DraftType> entityKind() const override { return DraftType::category; }
    std::optional<Uuid> recordUuid() const override { return current().uuid; }
    bool canCopy() const override { return false; }
};

// The rules field's text: one rule word per line.
std::string clippingRulesText(const std::vector<std::string>& rules);

// A new category goes after the highest live key; a stored one is updated. The uuid.
Task<Uuid> saveClippingCatg(AppDatabase& db, const ClippingCatgEditController& controller);
// The add sheet's submit: a new category with these values and no rules; none for a blank name
// (nothing is written).
Task<std::optional<Uuid>> addClippingCategory(AppDatabase& db, std::string name, bool dedup, bool shouldProcess,
                                              bool enableSync);

}  // namespace ksv
