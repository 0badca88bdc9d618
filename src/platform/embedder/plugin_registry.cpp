/*
 * Stores plugins by name and hands them out again as shared pointers. A registrar carries one name
 * and a reference to its registry, so the registry must outlive it; publishing writes straight
 * into the registry's map.
 */
#include "platform/embedder/plugin_registry.hpp"

#include "platform/errors.hpp"

namespace ksv {

Plugin::~Plugin() = default;

PluginRegistrar::PluginRegistrar(PluginRegistry& registry, View* view, std::string name)
    : registry_(registry), view_(view), name_(std::move(name)) {}

void PluginRegistrar::publish(std::shared_ptr<Plugin> plugin) {
    if (!plugin) throw ArgumentError("Plugin \"" + name_ + "\" published no implementation");
    // emplace leaves an existing entry untouched, so after the throw the first plugin is still the
    // registered one.
    auto [it, added] = registry_.plugins_.emplace(name_, std::move(plugin));
    if (!added) throw StateError("Plugin \"" + name_ + "\" is already registered");
}

std::unique_ptr<PluginRegistrar> PluginRegistry::registrarFor(const std::string& name) {
    return std::make_unique<PluginRegistrar>(*this, view_, name);
}

std::shared_ptr<Plugin> PluginRegistry::findPlugin(const std::string& name) const {
    auto it = plugins_.find(name);
    return it == plugins_.end() ? nullptr : it->second;
}

// Kept out of the header's templates, which therefore need no knowledge of the error type.
void PluginRegistry::throwWrongInterface(const std::string& name) {
    throw StateError("Plugin \"" + name + "\" does not have the interface it was asked for");
}

void PluginRegistry::throwMissing(const std::string& name) {
    throw StateError("Plugin \"" + name + "\" is not registered");
}

}  // namespace ksv
