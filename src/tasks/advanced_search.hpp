// The advanced search without a display: the query the search page edits (searchProvider, kept
// for the application's life, never saved), one results member per query
// (advancedSearchProvider) that loads the stored tasks matching it in pages of 20, latest start
// first, and what the results list shows for a member's state (searchResultsView).
//
// A query searches only when it asks for something: a keyword that is not blank, tags, a plan, a
// progress account, or "Show Deleted" / "Show Children"; a keyword of white space alone is no
// criterion. A further page that fails leaves the results loaded so far, clears the loading state
// and keeps its error for the list, whose button then tries the same page again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "database/task_dao.hpp"
#include "model/record.hpp"
#include "model/search_model.hpp"
#include "model/task_wrapper.hpp"
#include "platform/async_value.hpp"
#include "platform/clock.hpp"
#include "platform/provider.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;

// The query of the search page.
class SearchQueryNotifier : public Notifier<SearchModel> {
public:
    SearchModel build(Ref) override { return SearchModel{}; }
    void setQuery(SearchModel query) { setState(std::move(query)); }
    void clear() { setState(SearchModel{}); }
};
extern const NotifierProvider<SearchQueryNotifier> searchProvider;

struct SearchState {
    static constexpr std::string_view kRecordName = "SearchState";

    std::vector<TaskWrapper> items;  // the results loaded so far, each with the task's own seq
    bool hasMore = false;            // the last page loaded was full
    bool isLoadingMore = false;      // a further page is being loaded
    bool notInSearch = true;         // the query asks for nothing; nothing was searched
    // Why the last further page failed; none once a page loads again.
    std::optional<std::string> loadMoreError;

    static constexpr auto fields = std::make_tuple(
        field("items", &SearchState::items), field("hasMore", &SearchState::hasMore),
        field("isLoadingMore", &SearchState::isLoadingMore), field("notInSearch", &SearchState::notInSearch),
        field("loadMoreError", &SearchState::loadMoreError));
    friend bool operator==(const SearchState&, const SearchState&) = default;
    std::string toString() const { return ksv::toString(*this); }
};

// The query as the search reads it: a blank keyword (white space only) is none.
SearchModel searchableQuery(const SearchModel& query);
// Whether the query is searched at all (see the top of this file).
bool searchesAnything(const SearchModel& query);

class AdvancedSearchNotifier : public AsyncNotifier<SearchState> {
public:
    explicit AdvancedSearchNotifier(SearchModel query) : query_(std::move(query)) {}
    ~AdvancedSearchNotifier() override { *alive_ = false; }

    // The first page of the member's query (the initial state when it asks for nothing).
    Task<SearchState> build(Ref ref) override;
    // Appends the next page; nothing while the state is loading or failed, while a page is being
    // loaded, or when the last page was not full. A failure is kept in loadMoreError.
    Task<void> loadMore();

    // A result as it is stored now, after a row action changed it: replaced where it stands, or
    // taken out when the task is gone. The other results stay as they were loaded.
    Task<void> refreshResult(Uuid uuid);

    const SearchModel& query() const { return query_; }
    // After the last result loaded; none before the first one.
    const std::optional<SearchCursor>& cursor() const { return cursor_; }

private:
    Task<std::vector<TaskWrapper>> fetchPage(AppDatabase& db) const;
    void rememberCursor(const std::vector<TaskWrapper>& page);

    SearchModel query_;
    std::optional<SearchCursor> cursor_;
    AppDatabase* db_ = nullptr;
    std::uint64_t generation_ = 0;  // of the build the cursor belongs to
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One member per query (by value); a member nobody watches is dropped with its results.
extern const Family<AsyncNotifierProvider<AdvancedSearchNotifier>, SearchModel> advancedSearchProvider;

// The sum of the results' times taken (an entry without one adds nothing).
Duration searchResultsTotalTime(std::span<const TaskWrapper> items);

// What the results list shows for a member's state, in the current language. A failed member
// offers "Retry" too: the member is built again (invalidated) for its first page.
struct SearchResultsView {
    enum class Kind { loading, failed, notInSearch, noResults, results };
    enum class Footer { none, loadMore, loadingMore, retry, noMore };
    Kind kind = Kind::notInSearch;
    std::string message;    // "error: ..." when failed, "No results"
    std::string totalText;  // "Total Time 1h30m", or empty for the small gap
    Footer footer = Footer::none;
    std::string footerText;   // the button's or the end's text
    std::string footerError;  // "error: ..." of a failed further page
    friend bool operator==(const SearchResultsView&, const SearchResultsView&) = default;
};
SearchResultsView searchResultsView(const AsyncValue<SearchState>& state);
// "error: " followed by the error's text.
std::string searchErrorText(std::exception_ptr error);

}  // namespace ksv
