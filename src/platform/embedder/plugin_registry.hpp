// The registry of native plugins of one view. The runner registers each plugin under its name
// through a registrar; the application finds them by name and interface. The registry lives in
// the embedder library that the runner and the application library both link, so both sides see
// the same registry and the same interface types.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/embedder/plugin.hpp"

namespace ksv {

class View;
class PluginRegistry;

// What a plugin gets while it registers: the view it serves and the place to publish itself.
// A registrar is released once its plugin has registered.
class PluginRegistrar {
public:
    PluginRegistrar(PluginRegistry& registry, View* view, std::string name);
    View* view() const { return view_; }
    const std::string& name() const { return name_; }
    // Makes `plugin` the implementation of this registrar's name. Throws StateError when the
    // name already has one, since a second registration would silently swap a live plugin.
    void publish(std::shared_ptr<Plugin> plugin);

private:
    PluginRegistry& registry_;
    View* view_;
    std::string name_;
};

class PluginRegistry {
public:
    explicit PluginRegistry(View* view = nullptr) : view_(view) {}
    PluginRegistry(const PluginRegistry&) = delete;
    PluginRegistry& operator=(const PluginRegistry&) = delete;

    std::unique_ptr<PluginRegistrar> registrarFor(const std::string& name);

    // The plugin registered under `name` as interface T; null when there is none. Throws
    // StateError when the name holds a plugin of another interface.
    template <typename T>
    std::shared_ptr<T> find(const std::string& name) const {
        auto plugin = findPlugin(name);
        if (!plugin) return nullptr;
        auto typed = std::dynamic_pointer_cast<T>(plugin);
        if (!typed) throwWrongInterface(name);
        return typed;
    }
    // As find(), but a missing plugin is a StateError naming it.
    template <typename T>
    std::shared_ptr<T> require(const std::string& name) const {
        auto typed = find<T>(name);
        if (!typed) throwMissing(name);
        return typed;
    }
    bool contains(const std::string& name) const { return plugins_.contains(name); }

private:
    friend class PluginRegistrar;
    std::shared_ptr<Plugin> findPlugin(const std::string& name) const;
    [[noreturn]] static void throwWrongInterface(const std::string& name);
    [[noreturn]] static void throwMissing(const std::string& name);

    View* view_;
    std::map<std::string, std::shared_ptr<Plugin>> plugins_;
};

}  // namespace ksv
