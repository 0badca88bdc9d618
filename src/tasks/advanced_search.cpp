/*
 * Turns a search query into pages of stored tasks, and the state they build up into what the
 * results list displays. build() fetches the first page and loadMore() appends later ones; both
 * read from cursor_ through fetchPage() and move it on with rememberCursor() once a page has
 * arrived. Each coroutine copies alive_ before it waits, and the paging ones also note
 * generation_, so an answer that comes back too late changes nothing. searchResultsView() only
 * reads the state, so the display follows from what these methods set.
 */
#include "tasks/advanced_search.hpp"

#include <algorithm>

#include "app/app_providers.hpp"
#include "database/app_database.hpp"
#include "engine/time_placement.hpp"
#include "model/duration_compact.hpp"
#include "platform/logger.hpp"
#include "platform/text_reading.hpp"
#include "platform/texts.hpp"

namespace ksv {

const NotifierProvider<SearchQueryNotifier> searchProvider("searchProvider");

const Family<AsyncNotifierProvider<AdvancedSearchNotifier>, SearchModel> advancedSearchProvider(
    "advancedSearchProvider",
    [](const SearchModel& query) { return std::make_shared<AdvancedSearchNotifier>(query); }, Disposal::autoDispose);

// Only the copy is changed. A keyword of three spaces becomes none, while one with text in it
// keeps its surrounding spaces, since trimming serves the test alone.
SearchModel searchableQuery(const SearchModel& query) {
    SearchModel q = query;
    if (q.keyword && trimmed(*q.keyword).empty()) q.keyword.reset();
    return q;
}

bool searchesAnything(const SearchModel& query) { return searchableQuery(query).hasCriterion(); }

Task<SearchState> AdvancedSearchNotifier::build(Ref ref) {
    AppDatabase* db = ref.watch(databaseProvider);
    // Taken before the first wait: a later build raises generation_, so an older build or
    // loadMore() still waiting finds its number outdated and leaves the newer cursor alone.
    const std::uint64_t generation = ++generation_;
    db_ = db;
    cursor_.reset();
    if (!searchesAnything(query_)) co_return SearchState{};
    // The flag is held by the coroutine itself, because after disposal the members can't be read.
    // That is also why *alive is tested before generation_ below.
    const std::shared_ptr<bool> alive = alive_;
    std::vector<TaskWrapper> page = co_await fetchPage(*db);
    // A superseded build is cancelled by the container; this guards a resumption after disposal.
    if (!*alive || generation != generation_) co_return SearchState{};
    rememberCursor(page);
    // A full page only suggests more. With pages of 20 and 40 matches, the second page is full
    // too, so a third fetch comes back empty and ends the list.
    const bool full = static_cast<std::int64_t>(page.size()) == TaskDao::kSearchPageSize;
    SearchState first;
    first.items = std::move(page);
    first.hasMore = full;
    first.notInSearch = false;
    co_return first;
}

Task<void> AdvancedSearchNotifier::loadMore() {
    const AsyncValue<SearchState> value = state();
    const SearchState* current = value.valueOrNull();
    if (!current || !db_) co_return;
    if (!current->hasMore || current->isLoadingMore) co_return;
    SearchState loading = *current;
    loading.isLoadingMore = true;
    loading.loadMoreError.reset();
    // Published before the wait, so a second call made meanwhile sees isLoadingMore and returns
    // instead of fetching the same page twice.
    setState(AsyncValue<SearchState>::data(loading));

    const std::shared_ptr<bool> alive = alive_;
    const std::uint64_t generation = generation_;
    std::vector<TaskWrapper> page;
    std::exception_ptr failure;
    try {
        page = co_await fetchPage(*db_);
    } catch (...) {
        // Kept rather than handled here, so that the staleness check below runs first for a
        // failure as well as for a page.
        failure = std::current_exception();
    }
    // The member was dropped or built again meanwhile: the page belongs to nobody.
    if (!*alive || generation != generation_) co_return;
    SearchState next = std::move(loading);
    next.isLoadingMore = false;
    if (failure) {
        const std::string text = searchErrorText(failure);
        Logger::instance().warning("A further page of the search failed", text);
        next.loadMoreError = text;  // hasMore stays on: the same page can be asked for again
    } else {
        // Must come before the tasks are moved out of page, as the cursor is made from its last
        // one. A failed fetch skips this, which is what lets a retry ask for the same page.
        rememberCursor(page);
        next.hasMore = static_cast<std::int64_t>(page.size()) == TaskDao::kSearchPageSize;
        next.items.insert(next.items.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
    }
    setState(AsyncValue<SearchState>::data(std::move(next)));
}

Task<void> AdvancedSearchNotifier::refreshResult(Uuid uuid) {
    if (!db_) co_return;
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<TaskModel> stored = co_await db_->taskDao().getTask(uuid);
    if (!*alive) co_return;
    // Read after the wait, so a page appended while the task was being fetched is kept.
    const AsyncValue<SearchState> value = state();
    const SearchState* current = value.valueOrNull();
    if (!current) co_return;
    SearchState next = *current;
    auto it = std::find_if(next.items.begin(), next.items.end(), [&](const TaskWrapper& w) { return w.uuid() == uuid; });
    if (it == next.items.end()) co_return;
    // The query isn't applied again: an edited task keeps its place even if it no longer matches.
    // The cursor doesn't move either, even when the last row is erased.
    if (stored) *it = TaskWrapper::task(stored->seq, *stored);
    else next.items.erase(it);
    setState(AsyncValue<SearchState>::data(std::move(next)));
}

Task<std::vector<TaskWrapper>> AdvancedSearchNotifier::fetchPage(AppDatabase& db) const {
    co_return co_await db.taskDao().searchTasks(cursor_, searchableQuery(query_));
}

void AdvancedSearchNotifier::rememberCursor(const std::vector<TaskWrapper>& page) {
    // An empty page leaves the cursor after the last result already loaded.
    if (page.empty()) return;
    if (const TaskWrapperTask* last = page.back().asTask()) cursor_ = TaskDao::cursorAfter(last->task);
}

Duration searchResultsTotalTime(std::span<const TaskWrapper> items) {
    Duration total{0};
    for (const TaskWrapper& item : items)
        if (const std::optional<Duration> taken = wrapperTotalTimeTaken(item)) total += *taken;
    return total;
}

// A null pointer gives just the prefix, and something thrown that is not a std::exception gives
// the "unknown error" text.
std::string searchErrorText(std::exception_ptr error) {
    std::string text;
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = tr("unknown error", "未知错误", "不明なエラー", "error desconocido");
    }
    return tr("error: ", "错误：", "エラー：", "error: ") + text;
}

SearchResultsView searchResultsView(const AsyncValue<SearchState>& value) {
    using Kind = SearchResultsView::Kind;
    using Footer = SearchResultsView::Footer;
    SearchResultsView view;
    if (value.isLoading()) {
        view.kind = Kind::loading;
        return view;
    }
    if (value.hasError()) {
        view.kind = Kind::failed;
        view.message = searchErrorText(value.error());
        view.footer = Footer::retry;  // the first page again
        view.footerText = tr("Retry", "重试", "再試行", "Reintentar");
        return view;
    }
    // Reached only when the value is neither loading nor failed, so there is a value to require.
    const SearchState& state = value.requireValue();
    if (state.notInSearch) {
        view.kind = Kind::notInSearch;
        return view;
    }
    if (state.items.empty()) {
        view.kind = Kind::noResults;
        view.message = tr("No results", "没有结果", "結果なし", "Sin resultados");
        return view;
    }
    view.kind = Kind::results;
    // Covers the loaded results only, so the total can grow with each further page.
    const Duration total = searchResultsTotalTime(state.items);
    if (total > Duration::zero())
        view.totalText = tr("Total Time", "总用时", "合計時間", "Tiempo total") + " " + formatDurationCompact(total);
    // The order matters: hasMore stays true during a load and after a failed one, so testing it
    // alone first would show "Load more" in both cases.
    if (state.isLoadingMore) {
        view.footer = Footer::loadingMore;
    } else if (state.hasMore && state.loadMoreError) {
        view.footer = Footer::retry;
        view.footerText = tr("Retry", "重试", "再試行", "Reintentar");
        view.footerError = *state.loadMoreError;
    } else if (state.hasMore) {
        view.footer = Footer::loadMore;
        view.footerText = tr("Load more", "加载更多", "さらに読み込む", "Cargar más");
    } else {
        view.footer = Footer::noMore;
        view.footerText = tr("No more", "没有更多了", "これ以上ありません", "No hay más");
    }
    return view;
}

}  // namespace ksv
