// The sync status button (the sync page's "sync now" control too): follows the configured
// repository and the process's sync state, shows the pass's outcome as its icon, a busy circle
// while a pass runs, and starts a pass when pressed while idle and connected.
#pragma once

#include <functional>
#include <memory>

namespace Gtk {
class Widget;
}

namespace ksv {

class ProviderContainer;
struct SyncStatusLook;

class SyncStatusButton {
public:
    // `onPress` runs the manual pass (the owner's, so its message goes to the owner's page).
    SyncStatusButton(ProviderContainer& container, std::function<void()> onPress);
    ~SyncStatusButton();
    SyncStatusButton(const SyncStatusButton&) = delete;
    SyncStatusButton& operator=(const SyncStatusButton&) = delete;

    Gtk::Widget& widget();
    const SyncStatusLook& look() const;
    void refresh();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ksv
