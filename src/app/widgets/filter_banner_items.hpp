// The entries of the filter banner above a list, in the current language, apart from its widgets:
// which chips and texts a filter shows, in their order, and whether it offers the close mark.
#pragma once

#include <string>
#include <vector>

#include "model/search_model.hpp"

namespace ksv {

enum class FilterBannerItemKind { plan, progress, keyword, tag, deleted, children };

struct FilterBannerItem {
    FilterBannerItemKind kind;
    std::string text;
    friend bool operator==(const FilterBannerItem&, const FilterBannerItem&) = default;
};

struct FilterBannerItems {
    std::vector<FilterBannerItem> items;
    // The close mark that clears the active filter; shown while the filter counts as active.
    bool showsClear = false;
};

FilterBannerItems filterBannerItems(const SearchModel& filter);

// The switch names the banner and the search form share.
std::string showDeletedText();
std::string showChildrenText();
std::string showHiddenText();

}  // namespace ksv
