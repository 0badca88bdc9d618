// The main of every test program: isolates the process's home before anything reads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/test_env.hpp"

namespace {
// GoogleTest takes ownership of this object and calls TearDown after the tests have run, so they
// can share the tree until then.
class IsolatedHome : public ::testing::Environment {
public:
    void TearDown() override {
        // With an error code, remove_all does not throw, so a file that cannot be deleted does not
        // fail the run.
        std::error_code ec;
        std::filesystem::remove_all(ksv::test::tempRoot(), ec);
    }
};
}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path& root = ksv::test::tempRoot();
    // create_directories throws on failure, so no test starts without its directories.
    auto set = [&](const char* name, const fs::path& p) {
        fs::create_directories(p);
        ::setenv(name, p.c_str(), 1);
    };
    set("HOME", root / "home");
    set("XDG_CONFIG_HOME", root / "home/.config");
    set("XDG_DATA_HOME", root / "home/.local/share");
    set("XDG_CACHE_HOME", root / "home/.cache");
    set("KESTROVA_DOCUMENTS_DIR", root / "home/Documents");
    set("KESTROVA_DOWNLOADS_DIR", root / "home/Downloads");
    set("KESTROVA_DATA_DIR", root / "home/.local/share/app.kestrova");
    set("KESTROVA_CACHE_DIR", root / "home/.cache/app.kestrova");
    // KSV_KEEP_TZ counts at any value, even an empty one. The log level below also yields to a
    // value already set.
    if (!std::getenv("KSV_KEEP_TZ")) ksv::test::setTimeZone("UTC");
    ::setenv("KESTROVA_LOG_LEVEL", "warning", 0);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new IsolatedHome);
    return RUN_ALL_TESTS();
}
