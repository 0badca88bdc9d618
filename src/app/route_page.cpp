#include "app/route_page.hpp"

#include <map>

namespace ksv {

namespace {
// Built on first use: registrations run while the library's statics are initialised, in no
// fixed order between files.
std::map<std::string, RoutePageFactory, std::less<>>& routePageFactories() {
    static std::map<std::string, RoutePageFactory, std::less<>> factories;
    return factories;
}
}  // namespace

void registerRoutePage(std::string routeName, RoutePageFactory factory) {
    routePageFactories()[std::move(routeName)] = std::move(factory);
}

void unregisterRoutePage(std::string_view routeName) {
    auto& factories = routePageFactories();
    if (auto it = factories.find(routeName); it != factories.end()) factories.erase(it);
}

const RoutePageFactory* findRoutePage(std::string_view routeName) {
    auto& factories = routePageFactories();
    auto it = factories.find(routeName);
    return it == factories.end() ? nullptr : &it->second;
}

}  // namespace ksv
