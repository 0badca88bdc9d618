// Interim runner until the page downloads land: a pass finds nothing to fetch.
#include "clippings/clipping_title_fetcher.hpp"

#include "app/app_providers.hpp"
#include "database/app_database.hpp"

namespace ksv {

struct ClippingTitleFetcher::State {
    AppDatabase* db = nullptr;
    std::shared_ptr<WebTitleFetcher> web;
    bool running = false;
};

ClippingTitleFetcher::ClippingTitleFetcher(AppDatabase& db, std::shared_ptr<WebTitleFetcher> web)
    : state_(std::make_shared<State>()) {
    state_->db = &db;
    state_->web = std::move(web);
}
ClippingTitleFetcher::~ClippingTitleFetcher() = default;

Task<void> ClippingTitleFetcher::run(TitleFetchRequest request) { co_await fetchPending(request); }
Task<void> ClippingTitleFetcher::fetchPending(TitleFetchRequest) { co_return; }
bool ClippingTitleFetcher::running() const { return state_->running; }

const Provider<std::shared_ptr<ClippingTitleFetcher>> fetchClippingTitlesProvider(
    "fetchClippingTitlesProvider",
    [](Ref ref) { return std::make_shared<ClippingTitleFetcher>(*ref.watch(databaseProvider), nullptr); });

}  // namespace ksv
