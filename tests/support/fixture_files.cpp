/*
 * Turns paths under the tests directory into files and their text. Problems are reported as
 * non-fatal test failures, so the caller carries on with an empty path, text or list, or with what
 * was gathered so far.
 */
#include "support/fixture_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ksv::test {

namespace fs = std::filesystem;

fs::path fixturePath(const std::string& relative) {
    const char* source = std::getenv("KSV_SOURCE_DIR");
    if (!source) {
        ADD_FAILURE() << "KSV_SOURCE_DIR is not set; run the tests through ctest";
        return {};
    }
    return fs::path(source) / "tests" / relative;
}

std::string readFixture(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<fs::path> fixtureFiles(const std::string& relativeDir, const std::string& ending) {
    std::vector<fs::path> out;
    const fs::path dir = fixturePath(relativeDir);
    std::error_code ec;
    // With the error code, a directory that cannot be opened does not throw: the loop runs zero
    // times and the reason is reported after it.
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().filename().string().ends_with(ending)) out.push_back(e.path());
    if (ec) ADD_FAILURE() << "cannot list " << dir << ": " << ec.message();
    // Directory order is unspecified; sorting gives the same order on every run.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace ksv::test
