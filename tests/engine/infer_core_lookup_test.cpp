// Which file of the inference core is loaded, for each kind of build and environment.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/infer_core_lookup.hpp"
#include "support/test_env.hpp"

using namespace ksv;
namespace fs = std::filesystem;

namespace {
fs::path touchCore(const fs::path& dir) {
    fs::create_directories(dir);
    std::ofstream(dir / "libksv_infer_core.so") << "x";
    return dir / "libksv_infer_core.so";
}
}  // namespace

// A core in the working directory must be loaded only by a development build; a release build
// started anywhere takes the one beside the application, and a named directory wins when it
// holds the file.
TEST(InferCoreLookupTest, ChoosesTheFile) {
    const fs::path root = test::freshDir("lookup");
    const fs::path app = root / "install/bin/lib";
    const fs::path shipped = touchCore(app);
    const fs::path cwdWithCore = root / "checkout";
    const fs::path devCore = touchCore(cwdWithCore / InferCoreLookup::developmentDirectory);
    const fs::path cwdWithout = root / "elsewhere";
    fs::create_directories(cwdWithout);
    const fs::path named = touchCore(root / "named");
    const fs::path namedEmpty = root / "named-empty";
    fs::create_directories(namedEmpty);

    struct Case {
        const char* name;
        bool development;
        std::optional<std::string> override;
        fs::path cwd;
        fs::path expected;
    } cases[] = {
        {"release ignores the working directory", false, std::nullopt, cwdWithCore, shipped},
        {"release from elsewhere", false, std::nullopt, cwdWithout, shipped},
        {"development prefers its own build", true, std::nullopt, cwdWithCore, devCore},
        {"development without one", true, std::nullopt, cwdWithout, shipped},
        {"named directory in release", false, named.parent_path().string(), cwdWithCore, named},
        {"named directory in development", true, named.parent_path().string(), cwdWithCore, named},
        {"named directory without the file", true, namedEmpty.string(), cwdWithCore, shipped},
    };
    for (const auto& c : cases) {
        InferCoreLookup lookup{c.development, c.override, c.cwd, app};
        EXPECT_EQ(lookup.libraryFile(), c.expected) << c.name;
    }
}

// A relative directory in the variable would make the working directory count again, and an
// unknown install directory leaves nothing safe to load: both must fail with a reason.
TEST(InferCoreLookupTest, RefusesUnsafeOrUnknownPlaces) {
    const fs::path root = test::freshDir("lookup-bad");
    touchCore(root / "rel");
    InferCoreLookup relative{false, std::string("rel"), root, root / "app"};
    try {
        relative.libraryFile();
        ADD_FAILURE();
    } catch (const InferCoreLoadError& e) {
        EXPECT_STREQ(e.what(), "KESTROVA_INFER_CORE_DIR must name an absolute directory, not \"rel\"");
    }
    InferCoreLookup noApp{false, std::nullopt, root, fs::path()};
    EXPECT_THROW(noApp.libraryFile(), InferCoreLoadError);
}

// This process's lookup points at the directory of the loaded application library, whatever
// the working directory.
TEST(InferCoreLookupTest, FindsTheApplicationLibraryDirectory) {
    const InferCoreLookup lookup = InferCoreLookup::forThisProcess();
    ASSERT_TRUE(lookup.applicationDirectory.is_absolute());
    EXPECT_TRUE(fs::exists(lookup.applicationDirectory / "libkestrova_app.so")) << lookup.applicationDirectory;
}
