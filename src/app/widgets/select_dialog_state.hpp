// The single-choice dialog's state, free of any display: the items' labels, the search text and
// which items the search leaves shown. SelectDialog (select_dialog.hpp) makes it over the
// labels of its items and renders the shown ones.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ksv {

// Whether a label matches a search text: the lower-cased label contains the lower-cased text
// (Unicode case, no trimming); an empty text matches every label.
bool selectLabelMatches(std::string_view label, std::string_view search);

class SelectDialogState {
public:
    // The shown items start as all of them. Without the search the text is never applied.
    SelectDialogState(std::vector<std::string> labels, bool showSearch);

    const std::vector<std::string>& labels() const { return labels_; }
    const std::string& searchText() const { return search_; }
    // Indices into the labels, in the items' order.
    const std::vector<std::size_t>& shownItems() const { return shown_; }

    // A change of the search field: recomputes the shown items. False when the dialog has no
    // search (nothing changes then).
    bool setSearchText(std::string text);

    // Whether the dialog shows its list (possibly empty after a search) rather than the empty
    // text: there are items, or there is a "none" entry.
    bool showsList(bool showNone) const { return !labels_.empty() || showNone; }

private:
    std::vector<std::string> labels_;
    bool showSearch_;
    std::string search_;
    std::vector<std::size_t> shown_;
};

}  // namespace ksv
