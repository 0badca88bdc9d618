// Fixture files that live in the source tree beside the tests, found through KSV_SOURCE_DIR
// (which ctest sets). A missing variable or file fails the test that asked, not the process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ksv::test {

// <source>/tests/<relative>
std::filesystem::path fixturePath(const std::string& relative);
// The whole file; an empty text and a test failure when it cannot be read.
std::string readFixture(const std::filesystem::path& path);
// The regular files of a fixture directory with the given ending, sorted by name.
std::vector<std::filesystem::path> fixtureFiles(const std::string& relativeDir, const std::string& ending);

}  // namespace ksv::test
