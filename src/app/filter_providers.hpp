// The active task filter of the whole application and its store. The filter starts empty and
// takes the saved one (preference "ksv_filter") on a later turn, so the first frame never waits
// for it; every change is saved at once, without waiting for the write.
#pragma once

#include <memory>

#include "model/search_model.hpp"
#include "platform/async.hpp"
#include "platform/provider.hpp"

namespace ksv {

class PreferenceStore;

class FilterRepository {
public:
    explicit FilterRepository(std::shared_ptr<PreferenceStore> store) : store_(std::move(store)) {}
    // Completes when the store has written it.
    Future<void> save(const SearchModel& filter) const;
    // The empty filter for a missing or damaged saved value.
    SearchModel load() const;

private:
    std::shared_ptr<PreferenceStore> store_;
};

// Over the store read (not watched) from sharedPreferencesProvider.
extern const Provider<FilterRepository> filterRepositoryProvider;

class FilterNotifier : public Notifier<SearchModel> {
public:
    SearchModel build(Ref ref) override;
    // The state at once, then saved (not awaited).
    void setFilter(SearchModel filter);
    void clear() { setFilter(SearchModel{}); }
    ~FilterNotifier() override { *alive_ = false; }

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool setHere_ = false;  // a filter set before the saved one arrived wins
};

extern const NotifierProvider<FilterNotifier> filterProvider;

}  // namespace ksv
