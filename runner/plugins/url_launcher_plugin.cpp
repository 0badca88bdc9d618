/*
 * Checks a link and hands an acceptable one to the desktop's default application. checkUrl()
 * returns an empty string for a link that may be opened and otherwise a message for the user;
 * launch() calls it first, so a refused link does not reach the desktop. Refusals are answered
 * from an idle and launches from GIO's completion callback, so in both cases the answer comes
 * after launch() has returned.
 */
#include "url_launcher_plugin.hpp"

#include <gtk/gtk.h>

namespace ksv {

namespace {

constexpr std::size_t maxUrlLength = 8192;

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The link as it may appear in a message: short, and without characters a terminal would act on.
std::string shown(const std::string& url) {
    std::string out;
    // The cast matters where char is signed: bytes of non-ASCII characters would be negative and
    // count as control characters. A text of 80 bytes is shown whole; one of 81 is cut to 80 and
    // gets "...".
    for (char c : url.substr(0, 80)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    return url.size() > 80 ? out + "..." : out;
}

class DesktopUrlLauncher final : public UrlLauncher {
public:
    std::string checkUrl(const std::string& url) override {
        if (url.empty()) return "The link is empty";
        if (url.size() > maxUrlLength) return "The link is too long to open";
        for (char c : url) {
            auto u = static_cast<unsigned char>(c);
            // Refuses spaces and control characters before parsing. Bytes above 0x7f pass, and
            // g_uri_parse() then decides on them.
            if (u <= 0x20 || u == 0x7f) return "\"" + shown(url) + "\" is not a valid link";
        }
        GError* error = nullptr;
        GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, &error);
        if (!uri) {
            g_clear_error(&error);
            return "\"" + shown(url) + "\" is not a valid link";
        }
        std::string scheme = lower(g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "");
        const char* host = g_uri_get_host(uri);
        const char* path = g_uri_get_path(uri);
        // Host and path point into the GUri, so they are reduced to flags before it is released;
        // the scheme is already a copy.
        bool hasHost = host && *host;
        bool hasPath = path && *path;
        g_uri_unref(uri);
        if (scheme != "http" && scheme != "https" && scheme != "mailto")
            return "Only http, https and mailto links are opened, not \"" + shown(scheme) + "\" links";
        if (scheme != "mailto" && !hasHost) return "\"" + shown(url) + "\" names no web site";
        // A mailto link carries its address in the path, not the host, so a bare "mailto:" is
        // refused here.
        if (scheme == "mailto" && !hasPath) return "\"" + shown(url) + "\" names no address";
        return {};
    }

    void launch(const std::string& url, PluginCallback<void> done) override {
        std::string refusal = checkUrl(url);
        if (!refusal.empty()) {
            answerLater(std::move(done), PluginResult<void>::fail(refusal));
            return;
        }
        // Stays null without a default display; the launch then goes ahead without a context.
        GAppLaunchContext* context = nullptr;
        if (GdkDisplay* display = gdk_display_get_default())
            context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
        auto* pending = new Pending{std::move(done), url};
        g_app_info_launch_default_for_uri_async(url.c_str(), context, nullptr, onLaunched, pending);
        // GIO holds its own reference for as long as the launch needs the context.
        if (context) g_object_unref(context);
    }

private:
    struct Pending {
        PluginCallback<void> done;
        std::string url;
    };

    static void onLaunched(GObject*, GAsyncResult* result, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        GError* error = nullptr;
        PluginResult<void> outcome = PluginResult<void>::ok();
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
            outcome = PluginResult<void>::fail("Cannot open \"" + shown(pending->url) + "\": " +
                                               (error ? error->message : "no application for it"));
            g_clear_error(&error);
        }
        // The outcome already has its own copy of the link's text, so the Pending can be freed
        // before the callback runs.
        auto done = std::move(pending->done);
        delete pending;
        done(std::move(outcome));
    }

    // Gives a refusal the same timing as a real launch. The destroy function frees the Answer
    // whether or not the idle got to run.
    static void answerLater(PluginCallback<void> done, PluginResult<void> result) {
        struct Answer {
            PluginCallback<void> done;
            PluginResult<void> result;
        };
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* a = static_cast<Answer*>(data);
                a->done(std::move(a->result));
                return G_SOURCE_REMOVE;
            },
            new Answer{std::move(done), std::move(result)}, [](gpointer data) { delete static_cast<Answer*>(data); });
    }
};

}  // namespace

std::shared_ptr<UrlLauncher> createDesktopUrlLauncher() { return std::make_shared<DesktopUrlLauncher>(); }

void registerUrlLauncherPlugin(PluginRegistrar& registrar) { registrar.publish(createDesktopUrlLauncher()); }

}  // namespace ksv
