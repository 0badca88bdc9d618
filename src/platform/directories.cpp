#include "platform/directories.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include <glib.h>

#include "platform/errors.hpp"

namespace ksv::dirs {

namespace fs = std::filesystem;

namespace {
const char* appId = "app.kestrova";

std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

fs::path home() {
    std::string h = envOr("HOME");
    return h.empty() ? fs::path(g_get_home_dir()) : fs::path(h);
}

fs::path ensure(fs::path p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec && !fs::is_directory(p)) throw StateError("Cannot create directory " + p.string() + ": " + ec.message());
    return p;
}

// GLib reads user-dirs.dirs once per process and caches it, so the environment override is
// checked first on every call.
fs::path special(const char* envName, GUserDirectory which, const char* fallback) {
    if (auto v = envOr(envName); !v.empty()) return ensure(v);
    const char* d = g_get_user_special_dir(which);
    // With no user-dirs configured GLib answers with the home directory itself; that is not a
    // documents directory.
    if (d && *d && fs::path(d) != home()) return ensure(d);
    return ensure(home() / fallback);
}

fs::path xdgBase(const char* envName, const char* xdgName, const char* homeRelative) {
    if (auto v = envOr(envName); !v.empty()) return ensure(v);
    if (auto v = envOr(xdgName); !v.empty()) return ensure(fs::path(v) / appId);
    return ensure(home() / homeRelative / appId);
}
}  // namespace

fs::path documents() { return special("KESTROVA_DOCUMENTS_DIR", G_USER_DIRECTORY_DOCUMENTS, "Documents"); }
fs::path downloads() { return special("KESTROVA_DOWNLOADS_DIR", G_USER_DIRECTORY_DOWNLOAD, "Downloads"); }
fs::path cache() { return xdgBase("KESTROVA_CACHE_DIR", "XDG_CACHE_HOME", ".cache"); }
fs::path data() { return xdgBase("KESTROVA_DATA_DIR", "XDG_DATA_HOME", ".local/share"); }

fs::path installRoot() {
    Dl_info info{};
    // The library that holds this function lies in <root>/lib/.
    if (dladdr(reinterpret_cast<void*>(&installRoot), &info) && info.dli_fname) {
        std::error_code ec;
        fs::path library = fs::canonical(info.dli_fname, ec);
        if (!ec) return library.parent_path().parent_path();
    }
    return fs::current_path();
}

}  // namespace ksv::dirs
