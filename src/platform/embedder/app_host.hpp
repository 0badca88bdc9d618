// What the engine offers the application library once it runs it: the plugins, the entry-point
// arguments, and the place of the application's root widget. The application's entry point is
// an extern "C" function of this signature exported under appEntryPointSymbol.
#pragma once

#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace ksv {

class PluginRegistry;

class AppHost {
public:
    virtual ~AppHost();

    virtual PluginRegistry& pluginRegistry() = 0;
    // The program's command-line arguments without the program name, in order.
    virtual const std::vector<std::string>& entrypointArguments() const = 0;
    // Makes `root` the content of the view, replacing an earlier root. The view's first frame
    // follows once the root has been laid out.
    virtual void runApp(GtkWidget* root) = 0;
    // Start-up failed beyond repair: the message is logged and the program ends with a failure
    // status instead of lingering without a window.
    virtual void fail(const std::string& message) = 0;
};

// Returns 0 when start-up is under way; any other value ends the program with that status.
// The arguments are entrypointArguments() in C form, for an entry point that prefers them.
using AppEntryPoint = int (*)(AppHost* host, int argc, const char* const* argv);
inline constexpr const char* appEntryPointSymbol = "kestrova_app_main";

}  // namespace ksv
