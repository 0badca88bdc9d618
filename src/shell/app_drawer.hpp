// The navigation drawer of the top-level pages: a header with the account's avatar, the
// program's name and a greeting (it leads to the account page), then the entries of
// drawerEntries with the current location's entry marked. It follows the account, the plan
// categories and the location while it lives; every tap closes it through `onClose`.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Widget;
}

namespace ksv {

class ProviderContainer;
class Router;

class AppDrawer {
public:
    AppDrawer(ProviderContainer& container, Router& router, std::function<void()> onClose);
    ~AppDrawer();
    AppDrawer(const AppDrawer&) = delete;
    AppDrawer& operator=(const AppDrawer&) = delete;

    Gtk::Widget& widget();
    // Renews every text and the marked entry.
    void render();
    // Gives the keyboard focus to the marked entry (else the first).
    void focusEntries();
    // The entries' labels top to bottom, and the marked one's (for tests and the screen reader).
    std::vector<std::string> entryLabels() const;
    std::string selectedLabel() const;
    // The header avatar's initial; none while it shows the person icon.
    const std::optional<std::string>& avatarInitialShown() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ksv
