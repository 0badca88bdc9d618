// The background runner that gives clippings with a web link the title of the linked page: one
// clipping at a time, newest first, skipping categories whose fetch-title switch is off. Overlapping
// requests coalesce: a request made while a pass runs is queued with its arguments and run after
// it, so any number of triggers lead to one pass at a time. Everything waits on the loop; no
// caller has to wait for run().
#pragma once

#include <memory>
#include <optional>

#include "model/uuid.hpp"
#include "platform/provider.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class WebTitleFetcher;

struct TitleFetchRequest {
    // The category to fetch first (or only, with onlyCategory); none: all, or the uncategorised
    // clippings with onlyCategory.
    std::optional<Uuid> categoryId;
    bool retryFailed = false;
    bool onlyCategory = false;
};

class ClippingTitleFetcher {
public:
    ClippingTitleFetcher(AppDatabase& db, std::shared_ptr<WebTitleFetcher> web);
    ~ClippingTitleFetcher();
    ClippingTitleFetcher(const ClippingTitleFetcher&) = delete;
    ClippingTitleFetcher& operator=(const ClippingTitleFetcher&) = delete;

    // Starts a pass, or queues this request behind the running one; completes when the pass and
    // what was queued behind it have ended.
    Task<void> run(TitleFetchRequest request = {});
    // One pass.
    Task<void> fetchPending(TitleFetchRequest request);
    bool running() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The process's one fetcher (one database, a WebTitleFetcher with its own HTTP client), kept for
// the container's life: every trigger reads the same instance, which is what makes them coalesce.
extern const Provider<std::shared_ptr<ClippingTitleFetcher>> fetchClippingTitlesProvider;

}  // namespace ksv
