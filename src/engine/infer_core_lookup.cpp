/*
 * Picks the file the inference core is loaded from. forThisProcess records the build kind,
 * environment and directories once, and libraryFile decides from that record, looking at the disk
 * only to see whether the preferred place holds the file.
 */
#include "engine/infer_core_lookup.hpp"

#include <dlfcn.h>

#include <cstdlib>

#include "ksv_infer_core.h"

#ifndef KSV_DEVELOPMENT_BUILD
// Unless the build defines it, the process counts as a release build and libraryFile ignores the
// working directory.
#define KSV_DEVELOPMENT_BUILD 0
#endif

namespace ksv {

namespace fs = std::filesystem;

namespace {

// Any symbol of the application library tells dladdr which file it was loaded from.
void applicationLibraryAnchor() {}

fs::path applicationLibraryDirectory() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&applicationLibraryAnchor), &info) == 0 || !info.dli_fname) return {};
    fs::path file(info.dli_fname);
    if (!file.is_absolute()) return {};  // resolving it would depend on the working directory again
    return file.parent_path();
}

bool isFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

InferCoreLookup InferCoreLookup::forThisProcess() {
    InferCoreLookup lookup;
    lookup.developmentBuild = KSV_DEVELOPMENT_BUILD != 0;
    if (const char* dir = std::getenv(environmentVariable); dir && *dir) lookup.overrideDirectory = dir;
    std::error_code ec;
    // On failure this gives an empty path instead of throwing, and libraryFile then skips the
    // development directory.
    lookup.workingDirectory = fs::current_path(ec);
    lookup.applicationDirectory = applicationLibraryDirectory();
    return lookup;
}

fs::path InferCoreLookup::libraryFile() const {
    std::optional<fs::path> preferred;
    if (overrideDirectory) {
        fs::path dir(*overrideDirectory);
        if (!dir.is_absolute()) {
            throw InferCoreLoadError(std::string(environmentVariable) + " must name an absolute directory, not \"" +
                                     *overrideDirectory + "\"");
        }
        preferred = dir;
    } else if (developmentBuild && !workingDirectory.empty()) {
        preferred = workingDirectory / developmentDirectory;
    }
    if (preferred) {
        // A preferred directory without the file is no error, even when the environment named it;
        // the application directory is used next.
        fs::path candidate = *preferred / KSV_INFER_CORE_LIBRARY_NAME;
        if (isFile(candidate)) return candidate;
    }
    if (applicationDirectory.empty() || !applicationDirectory.is_absolute())
        throw InferCoreLoadError("Cannot find the directory of the application library to load " +
                                 std::string(KSV_INFER_CORE_LIBRARY_NAME) + " from");
    // Existence is not checked here, so a missing file shows up as the dlopen error in
    // InferCore::initialize.
    return applicationDirectory / KSV_INFER_CORE_LIBRARY_NAME;
}

}  // namespace ksv
