// The main window's root in a real test window, as the program builds it on a finished profile:
// a preference store with the intro done, a database file, the router started at "/", the
// container with the root's overrides, and the root shown. Screen tests of pages push their
// route on `router` and find their widgets under `root`.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/intro_state.hpp"

typedef struct _GtkWidget GtkWidget;

namespace ksv {
class AppDatabase;
class PreferenceStore;
class ProviderContainer;
class Router;
}  // namespace ksv

namespace ksv::test {

class RootWindow {
public:
    // A fresh directory named after `name` holds the preferences and the database.
    explicit RootWindow(const std::string& name);
    ~RootWindow();
    RootWindow(const RootWindow&) = delete;
    RootWindow& operator=(const RootWindow&) = delete;

    // Builds the router, the container and the root, and shows the window; false when the root
    // was not mapped in time.
    bool open(int width, int height);

    std::filesystem::path dir;
    std::shared_ptr<PreferenceStore> store;
    std::unique_ptr<AppDatabase> db;
    IntroState intro;
    std::unique_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    GtkWidget* window = nullptr;
    GtkWidget* root = nullptr;
};

}  // namespace ksv::test
