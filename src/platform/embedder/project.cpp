/*
 * Finds the application's entry point, either given directly or looked up in a shared library on
 * the first request and then remembered. Failures are thrown as StateError, and a later call after
 * one tries again.
 */
#include "platform/embedder/project.hpp"

#include <dlfcn.h>

#include "platform/errors.hpp"

namespace ksv {

namespace fs = std::filesystem;

AppHost::~AppHost() = default;

std::shared_ptr<Project> Project::forInstalledApplication() {
    std::error_code ec;
    // The link names the running executable itself, so the result depends neither on the working
    // directory nor on how the program was called.
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) throw StateError("Cannot find the running program: " + ec.message());
    return std::make_shared<Project>(program.parent_path() / "lib" / applicationLibraryName);
}

Project::Project(fs::path library) : library_(std::move(library)) {}

Project::Project(AppEntryPoint entryPoint) : entryPoint_(entryPoint) {}

AppEntryPoint Project::entryPoint() {
    if (entryPoint_) return entryPoint_;
    // Given a name without a slash, dlopen would go through the system's search paths.
    if (!library_.is_absolute())
        throw StateError("The application library must be given by its full path, not \"" + library_.string() + "\"");
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
    // rather than a later call.
    handle_ = ::dlopen(library_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = ::dlerror();
        throw StateError("Cannot load the application library " + library_.string() + ": " + (why ? why : "unknown error"));
    }
    ::dlerror();
    void* symbol = ::dlsym(handle_, appEntryPointSymbol);
    if (!symbol) {
        throw StateError("The application library " + library_.string() + " has no entry point \"" +
                         appEntryPointSymbol + "\"");
    }
    entryPoint_ = reinterpret_cast<AppEntryPoint>(symbol);
    return entryPoint_;
}

}  // namespace ksv
