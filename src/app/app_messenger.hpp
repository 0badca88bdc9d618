// The application's message-bar host, reachable from code outside any page (background results,
// start-up jobs). The root window mounts its host while it is shown; a message sent while none is
// mounted is dropped, not queued, since it would come too late to mean anything.
#pragma once

#include <functional>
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

// A standing notice of the main window (the data file takes no writes): unlike a message bar it
// stays for the whole run. It is kept while no root is mounted, so a root built before or after
// it was set shows it.
class AppNoticeKey {
public:
    // Asked at each showing, so the text follows the interface's language.
    using Text = std::function<std::string()>;
    void set(Text text) {
        text_ = std::move(text);
        if (listener_) listener_();
    }
    // The notice now, empty when there is none.
    std::string text() const { return text_ ? text_() : std::string(); }
    // One listener, the root that shows it; none to stop.
    void listen(std::function<void()> listener) { listener_ = std::move(listener); }

private:
    Text text_;
    std::function<void()> listener_;
};

extern AppNoticeKey appNoticeKey;

}  // namespace ksv
