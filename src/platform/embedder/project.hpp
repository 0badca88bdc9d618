// The application the engine runs: its library with the entry point, and the entry-point
// arguments that the runner passes on from the command line.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/embedder/app_host.hpp"

namespace ksv {

class Project {
public:
    // The application library installed beside the running program, in "lib" next to the
    // executable. Code is only ever loaded from there, never found through a search path.
    static std::shared_ptr<Project> forInstalledApplication();
    static constexpr const char* applicationLibraryName = "libkestrova_app.so";

    explicit Project(std::filesystem::path library);
    // An application already linked into the process.
    explicit Project(AppEntryPoint entryPoint);
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    void setEntrypointArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
    const std::vector<std::string>& entrypointArguments() const { return arguments_; }
    const std::filesystem::path& library() const { return library_; }

    // Loads the library on first use and finds its entry point. Throws StateError saying what
    // could not be loaded. The library stays loaded for the life of the process.
    AppEntryPoint entryPoint();

private:
    std::filesystem::path library_;
    void* handle_ = nullptr;
    AppEntryPoint entryPoint_ = nullptr;
    std::vector<std::string> arguments_;
};

}  // namespace ksv
