// The sync card of the account page: the account's sync figures, the key card, and the controls
// that bring this device into sync and work with it (Enable Sync and Decrypt Data while sync is
// closed; otherwise the manual pass, the dashboard entry, the actions panel), and the devices
// section. It renders the controller's state and the repositories'; it is redrawn when they change.
#pragma once

#include <memory>

namespace Gtk {
class Widget;
}

namespace ksv {

class AppDatabase;
class ProviderContainer;
class Router;
class SyncCardController;

class SyncCard {
public:
    SyncCard(ProviderContainer& container, Router& router, AppDatabase& database);
    ~SyncCard();
    SyncCard(const SyncCard&) = delete;
    SyncCard& operator=(const SyncCard&) = delete;

    Gtk::Widget& widget();
    SyncCardController& controller();
    void render();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ksv
