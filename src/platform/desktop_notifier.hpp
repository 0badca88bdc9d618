// Notifications of the desktop's notification server (org.freedesktop.Notifications), on a
// session-bus connection of the notifier's own: clicks come back to us whether or not the
// application owns a bus name. Every notification carries one default action, labelled "Task
// notification"; clicking it hands the notification's payload to `onTap`. Our ids map to the
// server's, so showing an id still shown replaces it, and closing works by our id.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace ksv {

class DesktopNotifier {
public:
    // `busAddress` empty: the session bus of the environment.
    explicit DesktopNotifier(std::string busAddress = {});
    ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    // Failures (no bus, no server) are logged; nothing is thrown.
    void show(std::int64_t id, const std::string& title, const std::string& body, const std::string& payload);
    void close(std::int64_t id);

    std::function<void(const std::string& payload)> onTap;

    struct State;

private:
    bool connect();
    std::string busAddress_;
    std::shared_ptr<State> state_;
};

}  // namespace ksv
