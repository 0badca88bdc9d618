// Where the inference core is loaded from. Code is only ever loaded from the program's own
// install directory, so a file in whatever directory the program was started from cannot run in
// it: a release build loads the core shipped beside the application library. Two places come
// before that one when they hold the file: a directory named by KESTROVA_INFER_CORE_DIR (an
// absolute path), or, in a development build only, the core's own build output under the
// working directory.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace ksv {

// The core could not be found or loaded: the platform's loading error, or why no file was tried.
class InferCoreLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct InferCoreLookup {
    static constexpr const char* environmentVariable = "KESTROVA_INFER_CORE_DIR";
    // The output of the core's own release build, relative to the working directory.
    static constexpr const char* developmentDirectory = "native/infer_core/build/release";

    bool developmentBuild = false;
    // The environment variable's text, when it is set and not empty.
    std::optional<std::string> overrideDirectory;
    std::filesystem::path workingDirectory;
    // The directory of the loaded application library; empty when it could not be found.
    std::filesystem::path applicationDirectory;

    // This process: its build kind, environment, working directory and application library.
    static InferCoreLookup forThisProcess();

    // The file to open. InferCoreLoadError for a relative override or an unknown application
    // directory.
    std::filesystem::path libraryFile() const;
};

}  // namespace ksv
