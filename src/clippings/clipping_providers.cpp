/*
 * Ties clippings to the provider container: a live list of one category's first clippings, and a
 * title fetch that is started and left to run.
 */
#include "clippings/clipping_providers.hpp"

#include "app/app_providers.hpp"
#include "app/filter_providers.hpp"
#include "clippings/clipping_title_fetcher.hpp"
#include "database/app_database.hpp"
#include "database/clipping_category_dao.hpp"
#include "database/clipping_dao.hpp"

namespace ksv {

const Family<StreamProvider<std::vector<Clipping>>, std::pair<std::optional<Uuid>, std::size_t>> clippingsHeadOfProvider(
    "clippingsHeadOfProvider",
    [](Ref ref, const std::pair<std::optional<Uuid>, std::size_t>& head) {
        // Watched rather than read, so switching deleted records on or off renews the query.
        const bool includeDeleted = ref.watch(filterProvider).includeDeleted;
        return ref.watch(databaseProvider)->clippingDao().watchItems(head.first, includeDeleted, head.second);
    },
    Disposal::autoDispose);

void startClippingTitleFetch(ProviderContainer& container, TitleFetchRequest request) {
    std::shared_ptr<ClippingTitleFetcher> fetcher = container.read(fetchClippingTitlesProvider);
    if (!fetcher) return;
    // The fetcher is kept by the pass itself, whatever happens to the page that started it.
    auto pass = [](std::shared_ptr<ClippingTitleFetcher> f, TitleFetchRequest r) -> Task<void> { co_await f->run(r); };
    // The lambda captures nothing; fetcher and request are parameters, which the coroutine keeps
    // after this function returns.
    spawn(pass(std::move(fetcher), request), "clipping title fetch");
}

}  // namespace ksv
