// The bridge with the real inference core: finding and checking the library, the output
// cascade over plan trees, and the failures of loading and of calls out of turn.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "engine/infer_core.hpp"
#include "platform/errors.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"

using namespace ksv;
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Answer = std::optional<std::vector<std::uint32_t>>;

namespace {

const fs::path& applicationDirectory() {
    static const fs::path dir = InferCoreLookup::forThisProcess().applicationDirectory;
    return dir;
}

// The second core, built with another content hash, beside the tests in the output tree (named
// at run time: a path compiled in would make every checkout's build of this file a new one).
std::string otherBuildsCoreDirectory() {
    const char* out = std::getenv("KSV_OUT_DIR");
    if (!out) throw std::runtime_error("KSV_OUT_DIR is not set; run the tests through ctest");
    return (fs::path(out) / "tests" / "other_infer_core").string();
}

// A release build's lookup from an unrelated working directory.
InferCoreLookup shippedCore() { return {false, std::nullopt, test::freshDir("cwd"), applicationDirectory()}; }

std::unique_ptr<InferCore> initialized(InferCoreLookup lookup) {
    auto core = std::make_unique<InferCore>(std::move(lookup));
    runUntilComplete(core->initialize());
    return core;
}

Answer cascade(InferCore& core, std::vector<PlanOutputFlag> flags, std::vector<PlanNode> nodes) {
    return runUntilComplete(core.cascadeOutputs(std::move(flags), std::move(nodes)));
}

struct CorePlan {
    std::string id;
    std::optional<std::string> parent;
    bool triggerless;
    bool off;
    bool outputs;
};

Answer cascade(InferCore& core, const std::vector<CorePlan>& plans) {
    std::vector<PlanOutputFlag> flags;
    std::vector<PlanNode> nodes;
    for (const auto& p : plans) {
        nodes.push_back({p.id, p.parent, p.off, p.triggerless});
        flags.push_back({p.outputs});
    }
    return cascade(core, std::move(flags), std::move(nodes));
}

using U = std::vector<std::uint32_t>;

}  // namespace

// The cascade must return exactly the triggerless, switched-on sub-plans under an outputting
// parent, at any depth and in any list order, and never loop on broken parent links.
TEST(InferCoreTest, CascadesOutputsDownThePlanTree) {
    auto core = initialized(shippedCore());
    struct Case {
        const char* name;
        std::vector<CorePlan> plans;
        U expected;
    } cases[] = {
        {"small tree",
         {{"root", std::nullopt, false, false, true},
          {"loose", "root", true, false, false},
          {"triggered", "root", false, false, false},
          {"off", "root", true, true, false},
          {"grandchild", "loose", true, false, false}},
         U{1, 4}},
        {"parent that does not output",
         {{"root", std::nullopt, false, false, false}, {"loose", "root", true, false, false}},
         U{}},
        {"below triggered, off and flagged children",
         {{"root", std::nullopt, false, false, true},
          {"triggered", "root", false, false, false},
          {"underTriggered", "triggered", true, false, false},
          {"off", "root", true, true, false},
          {"underOff", "off", true, false, false},
          {"flagged", "root", true, false, true},
          {"underFlagged", "flagged", true, false, false}},
         U{6}},
        {"child listed before its parent",
         {{"late", "mid", true, false, false},
          {"mid", "root", true, false, false},
          {"root", std::nullopt, false, false, true}},
         U{0, 1}},
        {"circle of parents",
         {{"a", "b", true, false, false}, {"b", "a", true, false, false}},
         U{}},
        {"circle through a flagged plan",
         {{"a", "b", false, false, true}, {"b", "a", true, false, false}},
         U{1}},
        {"unknown parent", {{"orphan", "missing", true, false, false}}, U{}},
        {"empty", {}, U{}},
    };
    for (const auto& c : cases) EXPECT_EQ(cascade(*core, c.plans), c.expected) << c.name;
}

// A long chain of sub-plans must be walked without exhausting the library's stack.
TEST(InferCoreTest, DeepChains) {
    auto core = initialized(shippedCore());
    std::vector<CorePlan> plans{{"p0", std::nullopt, false, false, true}};
    const std::uint32_t n = 200000;
    for (std::uint32_t i = 1; i < n; ++i) plans.push_back({"p" + std::to_string(i), "p" + std::to_string(i - 1), true, false, false});
    const Answer answer = cascade(*core, plans);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), n - 1);
    EXPECT_EQ(answer->front(), 1u);
    EXPECT_EQ(answer->back(), n - 1);
}

// A library built with another content hash must fail initialisation with both values in the
// message, and leave the bridge unusable rather than half set up.
TEST(InferCoreTest, RefusesALibraryOfAnotherBuild) {
    const std::string otherDir = otherBuildsCoreDirectory();
    InferCore core({false, otherDir, test::freshDir("cwd"), applicationDirectory()});
    try {
        runUntilComplete(core.initialize());
        ADD_FAILURE() << "initialised";
    } catch (const StateError& e) {
        EXPECT_THAT(e.what(), HasSubstr("the application expects 795549011"));
        EXPECT_THAT(e.what(), HasSubstr(otherDir + "/libksv_infer_core.so was built with 12345"));
        EXPECT_THAT(e.what(), HasSubstr("out of step (they were not built together); this is only a sanity check"));
    }
    EXPECT_FALSE(core.isInitialized());
    EXPECT_THROW(cascade(core, {}, {}), StateError);
}

// With no library where it must be, initialisation fails with the platform's loading error.
TEST(InferCoreTest, MissingLibrary) {
    const fs::path empty = test::freshDir("no-core");
    InferCore core({false, std::nullopt, test::freshDir("cwd"), empty});
    try {
        runUntilComplete(core.initialize());
        ADD_FAILURE() << "initialised";
    } catch (const InferCoreLoadError& e) {
        EXPECT_THAT(e.what(), HasSubstr((empty / "libksv_infer_core.so").string()));
        EXPECT_THAT(e.what(), HasSubstr("cannot open shared object file"));
    }
    EXPECT_FALSE(core.isInitialized());
}

// Calls out of turn: before initialisation, and a second initialisation, which must leave the
// first in force.
TEST(InferCoreTest, CallsOutOfTurn) {
    InferCore core(shippedCore());
    try {
        cascade(core, {}, {});
        ADD_FAILURE();
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "InferCore has not been initialized: await InferCore.init() before calling the inference core");
    }
    runUntilComplete(core.initialize());
    try {
        runUntilComplete(core.initialize());
        ADD_FAILURE();
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "InferCore must not be initialized twice");
    }
    EXPECT_TRUE(core.isInitialized());
    EXPECT_EQ(cascade(core, {{true}, {false}}, {{"a", std::nullopt, false, false}, {"b", "a", false, true}}), U{1});
}

// A call whose task is cancelled before the reply arrives must drop the late reply without
// touching the destroyed frame; the next call is answered normally.
TEST(InferCoreTest, AbandonedCall) {
    auto core = initialized(shippedCore());
    {
        Job job = start(core->cascadeOutputs({{true}}, {{"a", std::nullopt, false, true}}), [](Result<Answer>) {
            ADD_FAILURE() << "an abandoned call completed";
        });
    }
    EXPECT_EQ(cascade(*core, {{true}, {false}}, {{"a", std::nullopt, false, false}, {"b", "a", false, true}}), U{1});
    // Let any late delivery of the abandoned call run.
    for (int i = 0; i < 20; ++i) {
        EventLoop::instance().runUntilIdle();
        ::usleep(1000);
    }
}

// The process's bridge, started from a directory that is not the checkout, loads the core
// shipped beside the application library and serves the free function.
TEST(InferCoreTest, ProcessBridgeFromAnotherWorkingDirectory) {
    const fs::path before = fs::current_path();
    fs::current_path(test::freshDir("started-here"));
    EXPECT_THROW(InferCore::instance(), StateError);
    EXPECT_THROW(runUntilComplete(inferCascadeOutputs({}, {})), StateError);

    runUntilComplete(InferCore::init());
    EXPECT_EQ(InferCore::instance().libraryFile(), applicationDirectory() / "libksv_infer_core.so");
    EXPECT_EQ(runUntilComplete(inferCascadeOutputs({{true}, {false}}, {{"r", std::nullopt, false, false}, {"c", "r", false, true}})),
              U{1});
    EXPECT_THROW(runUntilComplete(InferCore::init()), StateError);
    fs::current_path(before);
}
