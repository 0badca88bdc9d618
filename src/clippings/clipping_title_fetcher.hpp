// The background runner that gives clippings with a web link the title of the linked page: a
// batch of waiting clippings per query, newest first, the loop given back between batches and
// whenever a step's database work has taken its share of a frame,
// skipping categories whose fetch-title switch is off. Overlapping requests coalesce: a request made while a pass runs is queued with its arguments (once, however
// often it is made) and run after it, so any number of triggers lead to one pass at a time.
// Everything waits on the loop; no caller has to wait for run().
//
// A clipping without a link becomes processed with the empty info; one whose page gave a title
// processed with the link and title; one whose fetch failed failed with the link alone. A title
// that arrives after the clipping was edited, or went into sync conflict, is dropped.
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
    friend bool operator==(const TitleFetchRequest&, const TitleFetchRequest&) = default;
};

class ClippingTitleFetcher {
public:
    ClippingTitleFetcher(AppDatabase& db, std::shared_ptr<WebTitleFetcher> web);
    ~ClippingTitleFetcher();
    ClippingTitleFetcher(const ClippingTitleFetcher&) = delete;
    ClippingTitleFetcher& operator=(const ClippingTitleFetcher&) = delete;

    // Starts a pass and completes when it and what was queued behind it have ended; while a pass
    // runs, queues the request and completes at once. A failing store ends the run with its error
    // and drops the queue, so the next request starts afresh.
    Task<void> run(TitleFetchRequest request = {});
    // One pass: every waiting clipping is tried at most once.
    Task<void> fetchPending(TitleFetchRequest request);
    bool running() const;
    // The passes started so far, queued ones included once they start.
    int passesStarted() const;
    // The longest stretch of database work the passes did without giving the loop back, in
    // milliseconds of the loop's clock; for the benchmarks and diagnostics.
    double longestStepMs() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The process's one fetcher (one database, a WebTitleFetcher with its own HTTP client), kept for
// the container's life: every trigger reads the same instance, which is what makes them coalesce.
extern const Provider<std::shared_ptr<ClippingTitleFetcher>> fetchClippingTitlesProvider;

// The start-up job "fetchClippingTitles" (what waits since the last run) is registered with the
// start-up jobs when the library loads.

}  // namespace ksv
