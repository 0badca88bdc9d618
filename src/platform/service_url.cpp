/*
 * Parses the configured URL with GLib, checks its scheme and host, and builds a fresh URL around
 * the given path.
 */
#include "platform/service_url.hpp"

#include <glib.h>

#include "platform/errors.hpp"

namespace ksv {

std::string serviceEndpointUrl(const std::string& url, const char* path, std::string_view what) {
    const std::string prefix = "Invalid " + std::string(what) + " URL \"" + url + "\": ";
    GError* error = nullptr;
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, &error);
    if (!uri) {
        std::string why = error ? error->message : "not a URL";
        g_clear_error(&error);
        throw FormatError(prefix + why);
    }
    // GLib returns the scheme in lower case, so "HTTPS" passes the comparison below.
    const std::string scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    if ((scheme != "http" && scheme != "https") || !host || !*host) {
        g_uri_unref(uri);
        throw FormatError(prefix + "not an http or https URL");
    }
    // A missing port is -1, which g_uri_build leaves out. `host` points into `uri`, so `uri` is
    // released only after this.
    GUri* target =
        g_uri_build(G_URI_FLAGS_NONE, scheme.c_str(), nullptr, host, g_uri_get_port(uri), path, nullptr, nullptr);
    char* text = g_uri_to_string(target);
    std::string out = text;
    g_free(text);
    g_uri_unref(target);
    g_uri_unref(uri);
    return out;
}

}  // namespace ksv
