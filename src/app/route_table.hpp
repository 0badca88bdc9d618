// The main window's routes: the table of paths and names, the redirect that keeps a first start
// on the intro tour, the decoding of record ids in paths, and what each route's page shows while
// its record loads, once it has loaded, and when it is missing. Display-free: the root renders
// a RoutePageState and re-renders it in place when the language changes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/uuid.hpp"
#include "platform/router.hpp"
#include "platform/task.hpp"

namespace ksv {

class AppDatabase;
class IntroState;

// The routes in table order: 29 named ones and the log viewer (the log screen), reached by path
// only.
const std::vector<RouteDef>& appRouteTable();
inline constexpr std::string_view kLogViewerPath = "/logs";

// None while the intro state is not loaded; "/" for "/intro" once the intro is done; "/intro"
// for every other path until it is done.
std::optional<std::string> routerRedirect(const IntroState& intro, std::string_view location);

// The router over the table, redirected by `intro` and run again whenever it changes, at most 5
// redirects in a row. `intro` must outlive the router.
std::unique_ptr<Router> buildRouter(IntroState& intro);

// The record id of a path: the URL-safe base64 form of 16 bytes, without padding. None for any
// other text, so that a mistyped or cut link shows the missing-record page.
std::optional<Uuid> decodeRouteId(std::string_view text);

enum class RoutePageKind {
    page,         // the route's page
    loading,      // its record is being read
    notFound,     // its record does not exist, or the path does not name one
    unknownType,  // a conflict route for an entity kind that does not exist
    noRoute,      // no route matches the location
    failed,       // a redirect loop, or the record could not be read
};

struct RoutePageState {
    RoutePageKind kind = RoutePageKind::page;
    std::string location;
    std::string routeName;        // empty for the log viewer and for noRoute
    std::string missingThing;     // "Task", "Plan Pack", ... for notFound
    std::string recordText;       // what the loaded record is called (its content or name)
    std::optional<std::int64_t> subCount;  // sub-tasks, sub-plans or child potential tasks
    std::string error;            // for failed
};

// The state a location shows at once: the page, a loading state for routes that read a record
// with a readable id, the missing-record page for an id that does not decode.
RoutePageState initialRoutePage(const RouteLocation& location);
// Whether the route's page must read its record before it can show it.
bool routeLoadsRecord(const RouteLocation& location);
// Reads the record of a loading route; the state then is page or notFound (failed when the read
// fails). A state that is not loading is returned unchanged.
Task<RoutePageState> loadRoutePage(AppDatabase& database, RouteLocation location, RoutePageState state);

// Title and body in the current language (the not-found texts are English in every language).
struct RoutePageTexts {
    std::string title;
    std::string body;
};
RoutePageTexts routePageTexts(const RoutePageState& state);
// The title of a route's page in the current language; the route's name when it has none.
std::string routeTitle(std::string_view routeName);

}  // namespace ksv
