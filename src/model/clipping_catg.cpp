/*
 * Creates categories, wraps their rule words for matching and decodes stored word lists leniently.
 */
#include "model/clipping_catg.hpp"

namespace ksv {

namespace {

// Rule lists are a handful of words; a bigger text is not ours.
constexpr JsonLimits kRuleListLimits{.maxBytes = 1024 * 1024, .maxDepth = 8, .maxElements = 10000};

}  // namespace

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
    // The word's own category stays unset here; only the text to look for is filled in.
    for (const std::string& word : rules) out.push_back(CategoryRule{word, std::nullopt});
    return out;
}

std::vector<std::string> decodeStringList(std::string_view text) {
    std::vector<std::string> out;
    try {
        // A text past the limits ends like broken JSON, as an empty list.
        const nlohmann::ordered_json j = parseJsonBounded(text, kRuleListLimits);
        if (!j.is_array()) return out;
        // Items that are not texts are skipped one by one: ["a", 1, "b"] gives a and b.
        for (const auto& e : j)
            if (e.is_string()) out.push_back(e.get<std::string>());
    } catch (const std::exception&) {
        out.clear();
    }
    return out;
}

}  // namespace ksv
