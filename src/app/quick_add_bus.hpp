// One main window per profile, and the desktop quick add between processes. Every start is a
// process of its own, so a main window owns a well-known name of ours on the user's session bus
// and exports an action group under kQuickAddObjectPath with two actions: "quick-add" (the small
// add window) and "open" (bring the window forward, with a route to show or ""). A later start of
// the same profile activates one of them and ends: `kestrova --quick-add` asks for the small
// window, any other start for "open" with its --route. The name is one per database file, so two
// profiles (and two test homes on one bus) run side by side and never reach each other's window.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.hpp"
#include "platform/task.hpp"

typedef struct _GDBusConnection GDBusConnection;

namespace ksv {

inline constexpr const char* kQuickAddObjectPath = "/app/kestrova/QuickAdd";
inline constexpr const char* kQuickAddActionName = "quick-add";
inline constexpr const char* kOpenActionName = "open";

// "app.kestrova.QuickAdd.p" and the first 32 hex digits of the SHA-256 of the database file's
// absolute, normalised path: a valid bus name whatever characters the path holds.
std::string quickAddBusName(const std::filesystem::path& databaseFile);

// The session bus of this process (GLib's shared connection), none when there is none or it
// does not answer within `limit`. The caller owns the returned reference (g_object_unref).
Task<GDBusConnection*> sessionBusConnection(Duration limit);

// The main window's side: exports the action group on `connection`, then asks for `busName`.
// A name another main window holds already is queued for, so the next window takes over when
// that one ends. `onQuickAdd` runs on the loop for each activation of "quick-add", `onOpen` with
// the route for each of "open" (no "open" action without it), while this object lives; the
// caller's activation is answered once it has run.
class QuickAddService {
public:
    QuickAddService(GDBusConnection* connection, std::string busName, std::function<void()> onQuickAdd,
                    std::function<void(const std::string& route)> onOpen = {});
    ~QuickAddService();
    QuickAddService(const QuickAddService&) = delete;
    QuickAddService& operator=(const QuickAddService&) = delete;

    const std::string& busName() const;
    // True while this process is the name's owner.
    bool ownsName() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The --quick-add side: activates "quick-add" of the window that owns `busName`. True only when
// that window answered the activation within `limit`; false when nobody owns the name (no
// service is started for it), the owner refused or did not answer in time.
Task<bool> requestQuickAdd(GDBusConnection* connection, std::string busName, Duration limit);

// Any other start: activates "open" with `route` ("" for none) of the window that owns
// `busName`; true only when that window answered within `limit`, as requestQuickAdd.
Task<bool> requestOpen(GDBusConnection* connection, std::string busName, std::string route, Duration limit);

}  // namespace ksv
