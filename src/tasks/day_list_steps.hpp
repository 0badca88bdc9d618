// The list-to-list steps every day list passes through before a screen shows it: nesting the
// sub-entries under their parents, the active filter, and the display content of each entry.
// They are pure and know nothing of widgets, so the live lists, the one-shot lists and the
// tests share them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database/order_keys.hpp"
#include "engine/time_placement.hpp"

#include "model/search_model.hpp"
#include "model/task_wrapper.hpp"

namespace ksv {

// Each top-level entry (no parent) that has children in the list gets them as its sub-entries,
// in list order; entries with a parent stay in the list too, and every other entry is left as it
// was. Order is unchanged.
std::vector<TaskWrapper> attachSubEntries(const std::vector<TaskWrapper>& entries);

// The entries that pass the filter, in their order: its plan, its progress account, its keyword
// (matchesAllKeywords over displayText) and any one of its tags (whole tags); entries with a
// parent only with includeChildren. Hidden entries are kept: the day list lays them out on the
// timeline before it drops their rows, and summaries drop them by showHidden (isHiddenEntry).
// Taken by value: a list handed over is filtered in place, without a copy of the kept entries.
std::vector<TaskWrapper> filterTaskWrappers(std::vector<TaskWrapper> entries, const SearchModel& filter);

// The entries, and their sub-entries at every depth, with a "{{ at }}" placeholder of their text
// filled with their time as "HH:mm" (the inferred time for an entry without its own).
// Rendered in place: only entries with a placeholder or sub-entries are touched.
std::vector<TaskWrapper> renderWrapperContents(std::vector<TaskWrapper> entries);

// The text by which every list, the day summary and the keyword filter show an entry: its
// content, followed by its open sub-entries (all of them once the entry and every sub-entry are
// done), joined by the CJK rules of model/cjk_text.hpp.
std::string displayText(const TaskWrapper& entry);

// Every blank-separated part of the keyword, in Unicode lower case, occurs in the text's lower
// case; empty parts (repeated blanks) always occur.
bool matchesAllKeywords(std::string_view text, std::string_view keyword);

// The entry's style (its plan's for a potential task) hides it. Its twin isBannerEntry (shown
// in the banner) lives with the time placement, which skips banner entries too.
bool isHiddenEntry(const TaskWrapper& entry);

// The key for a new entry of a dated day, directly before its first open entry (after the last
// one when every entry is done; a potential task is never done). `entries` is the day's
// top-level entries by key, not empty (ArgumentError "invalid position" otherwise). `renumber`
// as for orderKeyForIndex, also when the day's last key is too close to 2^32 to append after.
// `start` is the key the first entry must stay above (a parent's, for its sub-tasks).
OrderKey orderKeyBeforeFirstOpen(std::span<const TaskWrapper> entries, std::optional<std::int64_t> start = std::nullopt);

}  // namespace ksv
