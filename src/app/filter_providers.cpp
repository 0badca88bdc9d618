/*
 * Restores the saved filter at start and writes later choices back. The notifier's build returns
 * the empty filter and posts the saved one to the event loop; setFilter publishes a choice first
 * and then saves it through the repository.
 */
#include "app/filter_providers.hpp"

#include "app/app_providers.hpp"
#include "model/search_filter_saving.hpp"
#include "platform/event_loop.hpp"

namespace ksv {

Future<void> FilterRepository::save(const SearchModel& filter) const { return saveSearchFilter(*store_, filter); }

SearchModel FilterRepository::load() const { return loadSavedFilter(*store_); }

const Provider<FilterRepository> filterRepositoryProvider("filterRepositoryProvider", [](Ref ref) {
    return FilterRepository(ref.read(sharedPreferencesProvider));
});

SearchModel FilterNotifier::build(Ref ref) {
    const SearchModel saved = ref.read(filterRepositoryProvider).load();
    if (saved != SearchModel{}) {
        // Applied after the build has returned.
        EventLoop::instance().post([this, alive = alive_, saved] {
            // The shared flag outlives the notifier, so it must be tested first: setHere_ belongs
            // to an object that may be gone by this turn.
            if (*alive && !setHere_) setState(saved);
        });
    }
    return SearchModel{};
}

void FilterNotifier::setFilter(SearchModel filter) {
    // Raised before anything else so a restore still waiting in the loop is dropped. clear() comes
    // through here too, so an early clear also wins.
    setHere_ = true;
    setState(filter);
    ref().read(filterRepositoryProvider).save(filter);
}

const NotifierProvider<FilterNotifier> filterProvider("filterProvider");

}  // namespace ksv
