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

#include "model/search_model.hpp"
#include "model/task_wrapper.hpp"

namespace ksv {

// Each top-level entry (no parent) gets the entries of the list whose parent it is as its
// sub-entries, in list order; entries with a parent stay in the list too. Order is unchanged.
std::vector<TaskWrapper> attachSubEntries(const std::vector<TaskWrapper>& entries);

// The entries that pass the filter: its plan, progress account, keyword (ASCII letters without
// regard to case) and all its tags (whole tags, likewise); entries with a parent only with
// includeChildren; entries styled hidden only with showHidden.
std::vector<TaskWrapper> filterTaskWrappers(const std::vector<TaskWrapper>& entries, const SearchModel& filter);

// The entries, and their sub-entries at every depth, with a "{{ at }}" placeholder of their text
// filled with their time as "HH:mm" (the inferred time for an entry without its own).
std::vector<TaskWrapper> renderWrapperContents(const std::vector<TaskWrapper>& entries);

// The text by which every list, the day summary and the keyword filter show an entry: its
// content, followed by its open sub-entries (all of them once the entry and every sub-entry are
// done), joined by the CJK rules of model/cjk_text.hpp.
std::string displayText(const TaskWrapper& entry);

// Every blank-separated part of the keyword, in Unicode lower case, occurs in the text's lower
// case; empty parts (repeated blanks) always occur.
bool matchesAllKeywords(std::string_view text, std::string_view keyword);

// The entry's style (its plan's for a potential task) hides it / shows it in the banner.
bool isHiddenEntry(const TaskWrapper& entry);
bool isBannerEntry(const TaskWrapper& entry);

// The key for a new entry of a dated day, directly before its first open entry (after the last
// one when every entry is done). `entries` is the day's top-level entries by key, not empty.
OrderKey orderKeyBeforeFirstOpen(std::span<const TaskWrapper> entries);

}  // namespace ksv
