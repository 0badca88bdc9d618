// The common base of the native plugins that the runner registers with the view and the
// application calls, and the shape of their asynchronous answers. Plugins are written against
// GTK and GLib only and know nothing of the application's event loop, so asynchronous answers
// arrive through callbacks on the GTK main loop, never from inside the call that asked.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace ksv {

class Plugin {
public:
    virtual ~Plugin();
};

// The answer of an asynchronous plugin call: a value, or the text of the failure.
template <typename T>
struct PluginResult {
    std::optional<T> value;
    std::string error;

    static PluginResult ok(T v) { return PluginResult{std::move(v), {}}; }
    static PluginResult fail(std::string why) { return PluginResult{std::nullopt, std::move(why)}; }
    bool succeeded() const { return value.has_value(); }
};

template <>
struct PluginResult<void> {
    bool done = false;
    std::string error;

    static PluginResult ok() { return PluginResult{true, {}}; }
    static PluginResult fail(std::string why) { return PluginResult{false, std::move(why)}; }
    bool succeeded() const { return done; }
};

template <typename T>
using PluginCallback = std::function<void(PluginResult<T>)>;

}  // namespace ksv
