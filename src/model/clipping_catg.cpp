#include "model/clipping_catg.hpp"

namespace ksv {

ClippingCatg ClippingCatg::create(ClippingCatgCreation values) {
    ClippingCatg c;
    c.name = std::move(values.name);
    c.dedup = values.dedup;
    c.shouldProcess = values.shouldProcess;
    c.itemCount = values.itemCount;
    c.sync = SyncModel{0, SyncStatus::pending, "", values.enableSync};
    return c;
}

std::vector<CategoryRule> ClippingCatg::ruleObjects() const {
    std::vector<CategoryRule> out;
    out.reserve(rules.size());
    for (const std::string& word : rules) out.push_back(CategoryRule{word, std::nullopt});
    return out;
}

}  // namespace ksv
