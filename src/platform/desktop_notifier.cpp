/*
 * Shows, replaces and closes desktop notifications over D-Bus, and passes clicks on them to a
 * handler. The connection is opened on first use, and calls to the notification server are
 * asynchronous, so their answers and signals need a running main loop. The caller's ids are mapped
 * to the server's, which are known only once a Notify call is answered; what is asked for an id
 * before then is held back and carried out by the answer handler. Callbacks reach the shared state
 * through weak pointers, so they may arrive after the notifier has gone.
 */
#include "platform/desktop_notifier.hpp"

#include <gio/gio.h>

#include <array>
#include <set>

#include "platform/logger.hpp"

namespace ksv {

namespace {
constexpr const char* kNotifyName = "org.freedesktop.Notifications";
constexpr const char* kNotifyPath = "/org/freedesktop/Notifications";
}  // namespace

struct DesktopNotifier::State {
    GDBusConnection* connection = nullptr;
    guint actionSignal = 0;
    guint closedSignal = 0;
    std::map<std::int64_t, guint32> serverIdOf;      // ours -> the server's
    std::map<guint32, std::string> payloadOf;        // the server's -> payload
    // Ours whose Notify the server has not answered yet. What is asked for them meanwhile waits
    // for the answer: a close, or the latest show (which must replace, not stack a copy).
    std::set<std::int64_t> inFlight;
    // An id is in at most one of this set and the map below, because show and close each clear the
    // other's entry: the latest wish wins.
    std::set<std::int64_t> closeWhenKnown;
    std::map<std::int64_t, std::array<std::string, 3>> showWhenKnown;  // title, body, payload
    std::function<void(const std::string&)>* onTap = nullptr;
    bool alive = true;
};

namespace {

// Carries what the answer handler needs across the asynchronous call. The payload travels along
// because it is stored under the server's id, which only the answer brings.
struct NotifyCall {
    std::weak_ptr<DesktopNotifier::State> state;
    std::int64_t id;
    std::string payload;
};

void desktopNotifierOnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                             GVariant* parameters, gpointer data) {
    auto* weak = static_cast<std::weak_ptr<DesktopNotifier::State>*>(data);
    auto state = weak->lock();
    if (!state || !state->alive) return;
    guint32 serverId = 0;
    if (g_strcmp0(signal, "ActionInvoked") == 0) {
        const gchar* action = nullptr;
        // The "&" borrows the string from the parameters, so it must not be freed.
        g_variant_get(parameters, "(u&s)", &serverId, &action);
        const auto it = state->payloadOf.find(serverId);
        // An id without a payload is none that was shown here. "default" is the action key that
        // desktopNotifierSend registers.
        if (it == state->payloadOf.end() || g_strcmp0(action, "default") != 0) return;
        const std::string payload = it->second;
        if (state->onTap && *state->onTap) (*state->onTap)(payload);
    } else if (g_strcmp0(signal, "NotificationClosed") == 0) {
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &serverId, &reason);
        // The payload stays: some servers report the click after the close.
        for (auto it = state->serverIdOf.begin(); it != state->serverIdOf.end(); ++it)
            if (it->second == serverId) {
                // Forgetting the id makes the next show open a new notification instead of
                // replacing a closed one. The loop must stop here, as the erase invalidates the
                // iterator.
                state->serverIdOf.erase(it);
                break;
            }
    }
}

// GLib calls this when a subscription is dropped; each subscription owns its own weak pointer.
void desktopNotifierFreeWeak(gpointer data) { delete static_cast<std::weak_ptr<DesktopNotifier::State>*>(data); }

void desktopNotifierNotified(GObject* source, GAsyncResult* result, gpointer data);

// Sends one Notify call and marks the id as in flight until desktopNotifierNotified runs. A
// replaces value of 0 asks for a new notification, any other for that one to be updated in place.
// Callers must first check that no call for the id is in flight.
void desktopNotifierSend(const std::shared_ptr<DesktopNotifier::State>& state, std::int64_t id, guint32 replaces,
                         const std::string& title, const std::string& body, const std::string& payload) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Task notification");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // Building the tuple consumes both builders, and the call takes over the floating result, so
    // nothing is released here. The final -1 leaves the display time to the server.
    GVariant* args = g_variant_new("(susssasa{sv}i)", "Kestrova", replaces, "", title.c_str(), body.c_str(), &actions,
                                   &hints, -1);
    state->inFlight.insert(id);
    g_dbus_connection_call(state->connection, kNotifyName, kNotifyPath, kNotifyName, "Notify", args,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, desktopNotifierNotified,
                           new NotifyCall{state, id, payload});
}

// Sent without a callback: the answer is not awaited and a failure goes unnoticed.
void desktopNotifierSendClose(const std::shared_ptr<DesktopNotifier::State>& state, guint32 serverId) {
    g_dbus_connection_call(state->connection, kNotifyName, kNotifyPath, kNotifyName, "CloseNotification",
                           g_variant_new("(u)", serverId), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                           nullptr);
}

// Runs once for each Notify call, whether it succeeded or failed. It records the server's id, then
// carries out the close or the latest show that was held back. For example, show A, show B and
// close in quick succession send only A, which is closed when its answer comes; without the close,
// B would replace A.
void desktopNotifierNotified(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes ownership at once, so the record is freed on each return path.
    std::unique_ptr<NotifyCall> call(static_cast<NotifyCall*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    auto state = call->state.lock();
    // Must come before any resend below, which marks the same id as in flight again.
    if (state && state->alive) state->inFlight.erase(call->id);
    if (!reply) {
        Logger::instance().warning("desktop notification not shown", error ? error->message : "");
        if (error) g_error_free(error);
        if (!state || !state->alive) return;
        // Nothing of this id is on screen: a close has nothing to do, a later show starts afresh.
        state->closeWhenKnown.erase(call->id);
        const auto later = state->showWhenKnown.find(call->id);
        if (later != state->showWhenKnown.end()) {
            // Copied out because the erase on the next line destroys the entry.
            const auto [title, body, payload] = later->second;
            state->showWhenKnown.erase(later);
            // An id still known from an earlier show is replaced; otherwise 0 starts a new
            // notification.
            const auto known = state->serverIdOf.find(call->id);
            desktopNotifierSend(state, call->id, known == state->serverIdOf.end() ? 0 : known->second, title, body,
                                payload);
        }
        return;
    }
    guint32 serverId = 0;
    g_variant_get(reply, "(u)", &serverId);
    g_variant_unref(reply);
    if (!state || !state->alive) return;
    state->serverIdOf[call->id] = serverId;
    state->payloadOf[serverId] = call->payload;
    // The erase tells whether a close was waiting and clears it in one step.
    if (state->closeWhenKnown.erase(call->id)) {
        desktopNotifierSendClose(state, serverId);
        state->serverIdOf.erase(call->id);
        return;
    }
    const auto later = state->showWhenKnown.find(call->id);
    if (later != state->showWhenKnown.end()) {
        const auto [title, body, payload] = later->second;
        state->showWhenKnown.erase(later);
        desktopNotifierSend(state, call->id, serverId, title, body, payload);
    }
}

}  // namespace

DesktopNotifier::DesktopNotifier(std::string busAddress)
    : busAddress_(std::move(busAddress)), state_(std::make_shared<State>()) {
    // Holds the address of the member, not a copy, so a handler assigned after construction is the
    // one called.
    state_->onTap = &onTap;
}

DesktopNotifier::~DesktopNotifier() {
    state_->alive = false;
    if (!state_->connection) return;
    if (state_->actionSignal) g_dbus_connection_signal_unsubscribe(state_->connection, state_->actionSignal);
    if (state_->closedSignal) g_dbus_connection_signal_unsubscribe(state_->connection, state_->closedSignal);
    g_object_unref(state_->connection);
}

// Opens the bus connection and subscribes to the server's signals, once. After a failure the
// connection stays null, so the next show tries again. The opening blocks the caller.
bool DesktopNotifier::connect() {
    if (state_->connection) return true;
    GError* error = nullptr;
    // Both branches yield a string of our own, so one g_free serves for either.
    gchar* address = busAddress_.empty() ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error)
                                         : g_strdup(busAddress_.c_str());
    if (address) {
        state_->connection = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
    }
    if (!state_->connection) {
        Logger::instance().warning("no session bus for desktop notifications", error ? error->message : "");
        if (error) g_error_free(error);
        return false;
    }
    for (const char* signal : {"ActionInvoked", "NotificationClosed"}) {
        // Matches signals by the server's name, path and interface, and hands GLib a fresh weak
        // pointer to free on unsubscribing.
        const guint sub = g_dbus_connection_signal_subscribe(
            state_->connection, kNotifyName, kNotifyName, signal, kNotifyPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            desktopNotifierOnSignal, new std::weak_ptr<State>(state_), desktopNotifierFreeWeak);
        (g_strcmp0(signal, "ActionInvoked") == 0 ? state_->actionSignal : state_->closedSignal) = sub;
    }
    return true;
}

void DesktopNotifier::show(std::int64_t id, const std::string& title, const std::string& body,
                           const std::string& payload) {
    if (!connect()) return;
    // A new show overrides a close still waiting for the answer.
    state_->closeWhenKnown.erase(id);
    if (state_->inFlight.count(id)) {
        // Sent now it would not know what to replace and would stack a second notification.
        state_->showWhenKnown[id] = {title, body, payload};
        return;
    }
    const auto known = state_->serverIdOf.find(id);
    desktopNotifierSend(state_, id, known == state_->serverIdOf.end() ? 0 : known->second, title, body, payload);
}

void DesktopNotifier::close(std::int64_t id) {
    // Left there, the held-back show could be sent after an answer and bring back what was just
    // closed.
    state_->showWhenKnown.erase(id);
    if (state_->inFlight.count(id)) {
        // On its way to the server: close it once its id is known.
        state_->closeWhenKnown.insert(id);
        return;
    }
    const auto known = state_->serverIdOf.find(id);
    if (known == state_->serverIdOf.end()) return;  // never shown, or already gone
    if (!connect()) return;
    desktopNotifierSendClose(state_, known->second);
    // Dropped at once without waiting for the server's closed signal, so a show right after this
    // opens a new notification.
    state_->serverIdOf.erase(known);
}

}  // namespace ksv
