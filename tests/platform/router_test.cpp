// The router: matching locations to patterns, redirects and their limits, the stack, and the
// names of routes.
#include <gtest/gtest.h>

#include "platform/errors.hpp"
#include "platform/router.hpp"

using namespace ksv;

namespace {

std::vector<RouteDef> sampleRoutes() {
    return {{"/", "home"}, {"/task/:id/edit", "taskEdit"}, {"/a/:x/b/:y", "pair"}, {"/intro", "intro"},
            {"/intro/view", "introView"}, {"/logs", ""}};
}

}  // namespace

// A wrong segment count, a fixed segment compared loosely or decoding left out would match the
// wrong page or give the page an escaped id.
TEST(RouterTest, MatchesLocationsToRoutesWithTheirParameters) {
    Router router(sampleRoutes(), nullptr);
    struct Case {
        std::string location;
        std::string route;  // empty: none matches
        std::map<std::string, std::string> params;
        std::map<std::string, std::string> query;
    };
    const std::vector<Case> cases{
        {"/", "/", {}, {}},
        {"/task/abc/edit", "/task/:id/edit", {{"id", "abc"}}, {}},
        {"/task/abc/edit/", "/task/:id/edit", {{"id", "abc"}}, {}},
        {"/task/a%2Fb/edit", "/task/:id/edit", {{"id", "a/b"}}, {}},
        {"/task/abc/edit?from=day&x=1+2", "/task/:id/edit", {{"id", "abc"}}, {{"from", "day"}, {"x", "1 2"}}},
        {"/a/1/b/2#frag", "/a/:x/b/:y", {{"x", "1"}, {"y", "2"}}, {}},
        {"/task/abc", "", {}, {}},
        {"/task/abc/edit/more", "", {}, {}},
        {"/intro/view", "/intro/view", {}, {}},
        {"/Intro", "", {}, {}},
        {"/logs", "/logs", {}, {}},
    };
    for (const auto& c : cases) {
        auto m = router.match(c.location);
        if (c.route.empty()) {
            EXPECT_FALSE(m) << c.location;
            continue;
        }
        ASSERT_TRUE(m) << c.location;
        EXPECT_EQ(m->route->pattern, c.route) << c.location;
        EXPECT_EQ(m->params, c.params) << c.location;
        EXPECT_EQ(m->query, c.query) << c.location;
    }
}

// Each navigation kind must leave the stack as described and announce the new top.
TEST(RouterTest, GoPushAndPopKeepTheStack) {
    Router router(sampleRoutes(), nullptr);
    std::vector<std::string> seen;
    auto sub = router.changes().listen([&](const RouteLocation& l) { seen.push_back(l.location); });
    EXPECT_THROW(router.current(), StateError);
    router.start("/");
    router.push("/task/x/edit", std::string("extra"));
    EXPECT_EQ(router.depth(), 2u);
    EXPECT_TRUE(router.canPop());
    EXPECT_EQ(std::any_cast<std::string>(router.current().extra), "extra");
    router.pop();
    EXPECT_EQ(router.current().location, "/");
    EXPECT_FALSE(router.canPop());
    router.pop();  // nothing below the first page
    router.push("/intro");
    router.go("/logs");
    EXPECT_EQ(router.depth(), 1u);
    EXPECT_EQ(seen, (std::vector<std::string>{"/", "/task/x/edit", "/", "/intro", "/logs"}));
    router.push("/nowhere");
    EXPECT_EQ(router.current().route, nullptr);
    EXPECT_TRUE(router.current().error.empty());
    EXPECT_EQ(router.current().path, "/nowhere");
}

// Names fill their parameters; an unknown name or a missing parameter is the caller's fault.
TEST(RouterTest, NamedRoutesBuildTheirLocations) {
    Router router(sampleRoutes(), nullptr);
    EXPECT_EQ(router.locationOf("home"), "/");
    EXPECT_EQ(router.locationOf("taskEdit", {{"id", "AAA"}}), "/task/AAA/edit");
    EXPECT_EQ(router.locationOf("pair", {{"x", "1"}, {"y", "2"}}), "/a/1/b/2");
    EXPECT_THROW(router.locationOf("taskEdit"), ArgumentError);
    EXPECT_THROW(router.locationOf("nothing"), ArgumentError);
    EXPECT_THROW(router.locationOf(""), ArgumentError);  // the unnamed route is reached by path only
    router.start("/");
    router.pushNamed("taskEdit", {{"id", "q"}});
    EXPECT_EQ(router.current().params.at("id"), "q");
}

// Chained redirects are followed up to the limit; one more, or a loop, ends in an error page
// instead of hanging the window.
TEST(RouterTest, RedirectsAreChainedUpToTheLimit) {
    struct Case {
        int chain;  // /r0 -> /r1 -> ... -> /r<chain>
        bool fails;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{5, false}, Case{6, true}}) {
        Router router({{"/end", "end"}}, [&](std::string_view loc) -> std::optional<std::string> {
            int n = std::stoi(std::string(loc.substr(2)));
            if (n < c.chain) return "/r" + std::to_string(n + 1);
            return std::nullopt;
        });
        router.start("/r0");
        EXPECT_EQ(!router.current().error.empty(), c.fails) << c.chain;
        if (!c.fails) {
            EXPECT_EQ(router.current().location, "/r" + std::to_string(c.chain));
        }
    }
    Router loop({{"/a", "a"}, {"/b", "b"}}, [](std::string_view loc) -> std::optional<std::string> {
        return loc == "/a" ? "/b" : "/a";
    });
    loop.start("/a");
    EXPECT_NE(loop.current().error.find("loop"), std::string::npos);
    EXPECT_EQ(loop.current().route, nullptr);
}

// refresh() must apply a redirect that became true, and announce nothing when none applies.
TEST(RouterTest, RefreshRunsTheRedirectAgain) {
    bool done = false;
    Router router(sampleRoutes(), [&](std::string_view loc) -> std::optional<std::string> {
        if (!done && loc != "/intro") return "/intro";
        if (done && loc == "/intro") return "/";
        return std::nullopt;
    });
    int announced = 0;
    auto sub = router.changes().listen([&](const RouteLocation&) { ++announced; });
    router.start("/task/x/edit");
    EXPECT_EQ(router.current().location, "/intro");
    router.refresh();
    EXPECT_EQ(announced, 1);
    done = true;
    router.refresh();
    EXPECT_EQ(router.current().location, "/");
    EXPECT_EQ(announced, 2);
}
