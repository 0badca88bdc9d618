// The application's message-bar host, reachable from code outside any page (background results,
// start-up jobs). The root window mounts its host while it is shown; a message sent while none is
// mounted is dropped, not queued, since it would come too late to mean anything.
#pragma once

#include <string>

#include "platform/clock.hpp"

namespace ksv {

// How long a message bar of a background result stays.
inline constexpr Duration kAppMessageDuration = std::chrono::seconds(4);

class MessageBarHost {
public:
    virtual ~MessageBarHost() = default;
    // Shows `text` in place of whatever bar is shown, for `shownFor`.
    virtual void showMessageBar(const std::string& text, Duration shownFor) = 0;
};

class AppMessengerKey {
public:
    void mount(MessageBarHost* host) { host_ = host; }
    // Only the host that is mounted can unmount itself.
    void unmount(MessageBarHost* host) {
        if (host_ == host) host_ = nullptr;
    }
    MessageBarHost* host() const { return host_; }
    // True when a host showed it; false when none is mounted.
    bool showMessage(const std::string& text, Duration shownFor = kAppMessageDuration) {
        if (!host_) return false;
        host_->showMessageBar(text, shownFor);
        return true;
    }

private:
    MessageBarHost* host_ = nullptr;
};

extern AppMessengerKey appMessengerKey;

}  // namespace ksv
