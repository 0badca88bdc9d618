#include "model/search_filter_saving.hpp"

#include "platform/logger.hpp"
#include "platform/preference_store.hpp"

namespace ksv {

namespace {

// A filter is a keyword, a few tags and two uuids; a text far beyond that is not one of ours.
constexpr JsonLimits kSavedFilterLimits{.maxBytes = 1024 * 1024, .maxDepth = 8, .maxElements = 100000};

}  // namespace

Future<void> saveSearchFilter(PreferenceStore& store, const SearchModel& filter) {
    return store.setString(kSearchFilterKey,
                           filter.toJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

SearchModel loadSavedFilter(const PreferenceStore& store) {
    try {
        const std::optional<std::string> text = store.getString(kSearchFilterKey);
        if (!text || text->empty()) return SearchModel{};
        return SearchModel::fromJson(parseJsonBounded(*text, kSavedFilterLimits));
    } catch (const std::exception& e) {
        Logger::instance().warning("The saved task filter cannot be read; the empty filter is used", e.what());
        return SearchModel{};
    }
}

}  // namespace ksv
