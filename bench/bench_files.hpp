// Files of a benchmark, each in a fresh directory under the temporary directory; the directories
// go when the program ends, so repeated runs leave nothing behind.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace ksv::bench {

inline std::filesystem::path tempFile(const std::string& name) {
    struct MadeDirectories {
        std::vector<std::filesystem::path> paths;
        ~MadeDirectories() {
            std::error_code ignored;  // a file still open is removed all the same on Linux
            for (const auto& p : paths) std::filesystem::remove_all(p, ignored);
        }
    };
    static MadeDirectories made;
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() / ("kestrova-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    made.paths.push_back(dir);
    return dir / name;
}

}  // namespace ksv::bench
