// The active task filter survives restarts: it is kept as the compact JSON text of its record
// under the preference "ksv_filter". Loading never fails: a missing, empty, oversized or damaged
// text gives the empty filter (logged when damaged), so a bad saved filter never stops the task
// lists.
#pragma once

#include <string_view>

#include "model/search_model.hpp"
#include "platform/async.hpp"

namespace ksv {

class PreferenceStore;

inline constexpr std::string_view kSearchFilterKey = "ksv_filter";

// Replaces the saved text; completes when the store has flushed it.
Future<void> saveSearchFilter(PreferenceStore& store, const SearchModel& filter);
SearchModel loadSavedFilter(const PreferenceStore& store);

}  // namespace ksv
