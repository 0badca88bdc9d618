#include "app/widgets/select_dialog_state.hpp"

#include <glib.h>

#include <memory>

namespace ksv {

namespace {
// Lower case by Unicode rules; text that is not UTF-8 (GLib refuses to fold it) is folded in its
// ASCII letters only, so a damaged label still matches a search for its readable part.
std::string selectSearchFold(std::string_view text) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        std::string out(text);
        for (char& c : out) c = g_ascii_tolower(c);
        return out;
    }
    std::unique_ptr<gchar, decltype(&g_free)> down(g_utf8_strdown(text.data(), static_cast<gssize>(text.size())), &g_free);
    return down ? std::string(down.get()) : std::string(text);
}
}  // namespace

bool selectLabelMatches(std::string_view label, std::string_view search) {
    if (search.empty()) return true;
    return selectSearchFold(label).find(selectSearchFold(search)) != std::string::npos;
}

SelectDialogState::SelectDialogState(std::vector<std::string> labels, bool showSearch)
    : labels_(std::move(labels)), showSearch_(showSearch) {
    shown_.reserve(labels_.size());
    for (std::size_t i = 0; i < labels_.size(); ++i) shown_.push_back(i);
}

bool SelectDialogState::setSearchText(std::string text) {
    if (!showSearch_) return false;
    search_ = std::move(text);
    const std::string folded = selectSearchFold(search_);
    shown_.clear();
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        if (folded.empty() || selectSearchFold(labels_[i]).find(folded) != std::string::npos) shown_.push_back(i);
    }
    return true;
}

}  // namespace ksv
