#include "clippings/clipping_title_fetcher.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_providers.hpp"
#include "app/startup_jobs.hpp"
#include "clippings/title_text.hpp"
#include "clippings/web_title_fetcher.hpp"
#include "database/app_database.hpp"
#include "database/clipping_dao.hpp"
#include "platform/async.hpp"
#include "platform/development_switch.hpp"
#include "platform/event_loop.hpp"
#include "platform/logger.hpp"

namespace ksv {

struct ClippingTitleFetcher::State {
    AppDatabase* db = nullptr;
    std::shared_ptr<WebTitleFetcher> web;
    bool running = false;
    std::deque<TitleFetchRequest> queued;
    int passes = 0;
    double longestStepMs = 0;
};

namespace {

// A pass reads the waiting clippings a batch at a time, newest first. Without an index on the
// creation time each read goes over the whole table, so a batch is large; those without a link
// are then marked in small writes, each a step of its own: the commit that fills the log up to
// its checkpoint copies the log into the file and syncs it (about 15 ms), which must not come
// on top of other work in the same step.
constexpr std::size_t kTitleBatch = 256;
constexpr std::size_t kTitleWrite = 32;

// The database work of one step between two returns to the loop, timed on the loop's clock.
class TitleStep {
public:
    explicit TitleStep(ClippingTitleFetcher::State& state) : state_(state), started_(EventLoop::instance().now()) {}
    // Notes the step's length; the caller gives the loop back and the next step starts.
    void end() {
        const double ms = std::chrono::duration<double, std::milli>(EventLoop::instance().now() - started_).count();
        state_.longestStepMs = std::max(state_.longestStepMs, ms);
    }
    void restart() { started_ = EventLoop::instance().now(); }

private:
    ClippingTitleFetcher::State& state_;
    WallTime started_;
};

Task<void> fetchPendingWith(std::shared_ptr<ClippingTitleFetcher::State> state, TitleFetchRequest request) {
    ++state->passes;
    ClippingDao& dao = state->db->clippingDao();
    // A clipping whose outcome could not be stored (edited meanwhile) still waits, but the
    // cursor has moved past it, so this pass does not take it again.
    std::optional<ClippingDao::TitleCursor> cursor;
    TitleStep step(*state);
    for (;;) {
        std::vector<ClippingDao::WaitingClipping> batch =
            co_await dao.waitingForTitles(request.categoryId, request.retryFailed, request.onlyCategory, cursor,
                                          kTitleBatch);
        if (batch.empty()) {
            step.end();
            co_return;
        }
        cursor = batch.back().cursor;
        std::vector<Clipping> withoutLink;
        std::vector<std::pair<Clipping, std::string>> withLink;
        for (ClippingDao::WaitingClipping& w : batch) {
            if (!w.clipping.uuid) continue;  // a row that did not read
            if (std::optional<std::string> url = extractFirstUrl(w.clipping.content))
                withLink.emplace_back(std::move(w.clipping), std::move(*url));
            else
                withoutLink.push_back(std::move(w.clipping));
        }
        for (std::size_t from = 0; from < withoutLink.size(); from += kTitleWrite) {
            step.end();
            co_await loopIdle();
            step.restart();
            const std::size_t to = std::min(withoutLink.size(), from + kTitleWrite);
            co_await dao.setTitleResults(std::vector<Clipping>(std::make_move_iterator(withoutLink.begin() + from),
                                                               std::make_move_iterator(withoutLink.begin() + to)),
                                         ClippingTitleStatus::processed);
        }
        step.end();
        for (auto& item : withLink) {
            const Clipping& next = item.first;
            const std::string& url = item.second;
            std::optional<std::string> title;
            try {
                title = co_await state->web->fetchTitle(url);
            } catch (const std::exception& e) {
                Logger::instance().info("No page title for clipping " + next.uuid->toString() + ": " + e.what());
            }
            ClippingTitleInfo info{url, title};
            const auto status = title ? ClippingTitleStatus::processed : ClippingTitleStatus::failed;
            step.restart();
            const bool stored = co_await dao.setTitleResult(next, status, info);
            step.end();
            if (!stored)
                Logger::instance().debug("Clipping " + next.uuid->toString() +
                                         " changed while its page title was fetched");
        }
        if (batch.size() < kTitleBatch) co_return;
        co_await loopIdle();
        step.restart();
    }
}

Task<void> runQueued(std::shared_ptr<ClippingTitleFetcher::State> state) {
    try {
        while (!state->queued.empty()) {
            const TitleFetchRequest request = state->queued.front();
            state->queued.pop_front();
            co_await fetchPendingWith(state, request);
        }
    } catch (...) {
        state->queued.clear();
        state->running = false;
        throw;
    }
    state->running = false;
}

// Development builds only: the end-to-end scenarios serve their pages on 127.0.0.1.
bool titleFetchLoopbackFromEnvironment() { return developmentSwitchOn("KESTROVA_TITLE_FETCH_ALLOW_LOOPBACK"); }

}  // namespace

ClippingTitleFetcher::ClippingTitleFetcher(AppDatabase& db, std::shared_ptr<WebTitleFetcher> web)
    : state_(std::make_shared<State>()) {
    state_->db = &db;
    state_->web = web ? std::move(web) : std::make_shared<WebTitleFetcher>();
}

ClippingTitleFetcher::~ClippingTitleFetcher() = default;

Task<void> ClippingTitleFetcher::run(TitleFetchRequest request) {
    auto state = state_;
    if (state->running) {
        bool alreadyQueued = false;
        for (const auto& q : state->queued) alreadyQueued = alreadyQueued || q == request;
        if (!alreadyQueued) state->queued.push_back(request);
        co_return;
    }
    state->running = true;
    state->queued.push_back(request);
    co_await runQueued(state);
}

Task<void> ClippingTitleFetcher::fetchPending(TitleFetchRequest request) {
    co_await fetchPendingWith(state_, request);
}

bool ClippingTitleFetcher::running() const { return state_->running; }
int ClippingTitleFetcher::passesStarted() const { return state_->passes; }
double ClippingTitleFetcher::longestStepMs() const { return state_->longestStepMs; }

const Provider<std::shared_ptr<ClippingTitleFetcher>> fetchClippingTitlesProvider(
    "fetchClippingTitlesProvider", [](Ref ref) {
        WebTitleFetcherOptions options;
        options.allowLoopback = titleFetchLoopbackFromEnvironment();
        return std::make_shared<ClippingTitleFetcher>(*ref.watch(databaseProvider),
                                                      std::make_shared<WebTitleFetcher>(options));
    });

namespace {
// Clippings still waiting for their page titles since the last run get them after the first
// frame. Registered when the library loads, as the route pages are, so the start-up code needs
// no include of this layer.
void registerClippingTitleStartupJob() {
    StartupJobs::instance().add("fetchClippingTitles", [](ProviderContainer& c) -> Task<void> {
        // Held by this frame, so the pass finishes even if the container lets the fetcher go.
        const std::shared_ptr<ClippingTitleFetcher> fetcher = c.read(fetchClippingTitlesProvider);
        co_await fetcher->run();
    });
}

[[maybe_unused]] const bool ksvClippingTitleJobRegistered = (registerClippingTitleStartupJob(), true);
}  // namespace

}  // namespace ksv
