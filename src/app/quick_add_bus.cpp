/*
 * Lets one process offer actions on the session bus under a name derived from its database file,
 * and lets another process activate them through that name. The service exports its action group
 * and then asks for the name; the request functions call the owner's group and report whether a
 * reply came. GLib's callbacks are joined to coroutines by Completer objects kept on the heap
 * until the callback runs. The service's own callbacks hold weak references to its state, so a
 * late one finds no state to act on.
 */
#include "app/quick_add_bus.hpp"

#include <gio/gio.h>

#include "platform/async.hpp"
#include "platform/g_ref.hpp"
#include "platform/logger.hpp"

namespace ksv {

namespace {

// The last element opens with a letter because an element of a well-known bus name may not begin
// with a digit, and a hex digest can.
constexpr const char* kQuickAddNamePrefix = "app.kestrova.QuickAdd.p";
constexpr gsize kQuickAddNameDigits = 32;

}  // namespace

// Two processes meet only if they derive the same name, so the path is made absolute and its links
// are resolved before hashing. The digest also turns arbitrary path characters into ones a bus
// name allows.
std::string quickAddBusName(const std::filesystem::path& databaseFile) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(databaseFile), ec);
    // When the path cannot be resolved on disk, "." and ".." are folded by text alone.
    if (ec) absolute = std::filesystem::absolute(databaseFile).lexically_normal();
    const std::string text = absolute.string();
    gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(text.data()),
                                                text.size());
    // A SHA-256 digest has 64 hex digits; the first 32 keep 128 bits of it, and the name stays
    // well under the bus's 255-character limit.
    std::string name = kQuickAddNamePrefix + std::string(digest, kQuickAddNameDigits);
    g_free(digest);
    return name;
}

namespace {

struct QuickAddSessionBusWait {
    Completer<GDBusConnection*> done;
    GRef<GCancellable> cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
};

void quickAddBusOnSessionBus(GObject*, GAsyncResult* result, gpointer data) {
    // The callback owns the heap-allocated shared_ptr passed as data, and the unique_ptr frees it
    // on each way out.
    std::unique_ptr<std::shared_ptr<QuickAddSessionBusWait>> wait(static_cast<std::shared_ptr<QuickAddSessionBusWait>*>(data));
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_finish(result, &error);
    if (!connection) {
        Logger::instance().debug(std::string("No session bus: ") + (error ? error->message : ""));
        if (error) g_error_free(error);
        (*wait)->done.complete(nullptr);
        return;
    }
    // g_bus_get_finish hands over a reference. If the timer has already answered, nobody will take
    // it and it is released here; otherwise it passes to whoever awaits the task.
    if ((*wait)->done.isCompleted()) {
        g_object_unref(connection);  // the waiter gave up
        return;
    }
    (*wait)->done.complete(connection);
}

}  // namespace

// Races the bus against a timer, and the future yields a null connection when there is no bus or
// the limit passes. The callback gets its own shared_ptr because it can run after this coroutine
// has returned.
Task<GDBusConnection*> sessionBusConnection(Duration limit) {
    auto wait = std::make_shared<QuickAddSessionBusWait>();
    g_bus_get(G_BUS_TYPE_SESSION, wait->cancellable.get(), quickAddBusOnSessionBus,
              new std::shared_ptr<QuickAddSessionBusWait>(wait));
    Timer giveUp = Timer::once(limit, [wait] {
        if (wait->done.isCompleted()) return;
        Logger::instance().debug("The session bus did not answer in time");
        wait->done.complete(nullptr);
        g_cancellable_cancel(wait->cancellable.get());
    });
    co_return co_await wait->done.future();
}

// Owned by the service and referred to weakly by the GLib callbacks. An exportId or ownerId of 0
// means that step was not reached or failed, and the destructor skips it.
struct QuickAddService::State {
    GRef<GDBusConnection> connection;
    std::string busName;
    std::function<void()> onQuickAdd;
    std::function<void(const std::string&)> onOpen;
    GRef<GSimpleActionGroup> actions;
    guint exportId = 0;
    guint ownerId = 0;
    bool owned = false;
};

namespace {

using QuickAddWeakState = std::weak_ptr<QuickAddService::State>;

void quickAddBusFreeWeak(gpointer data) { delete static_cast<QuickAddWeakState*>(data); }

void quickAddBusOnActivate(GSimpleAction*, GVariant*, gpointer data) {
    auto state = static_cast<QuickAddWeakState*>(data)->lock();
    if (!state || !state->onQuickAdd) return;
    Logger::instance().debug("Quick add asked for over the session bus");
    // GLib calls this from C code, which an exception must not unwind through, so it ends here as
    // a log entry.
    try {
        state->onQuickAdd();
    } catch (const std::exception& e) {
        Logger::instance().error("The quick-add window could not be opened", e.what());
    }
}

void quickAddBusOnOpen(GSimpleAction*, GVariant* parameter, gpointer data) {
    auto state = static_cast<QuickAddWeakState*>(data)->lock();
    if (!state || !state->onOpen) return;
    // An empty route asks only for the window to come forward.
    const std::string route = parameter ? g_variant_get_string(parameter, nullptr) : "";
    Logger::instance().debug("Asked over the session bus to come forward" + (route.empty() ? "" : " with " + route));
    try {
        state->onOpen(route);
    } catch (const std::exception& e) {
        Logger::instance().error("The window could not come forward", e.what());
    }
}

// Each action gets its own weak reference, freed together with the signal's closure. The group
// takes its own reference to the action, so the local one is dropped at the end.
void quickAddBusAddAction(GSimpleActionGroup* group, const char* name, const GVariantType* parameter,
                          GCallback callback, const std::shared_ptr<QuickAddService::State>& state) {
    GSimpleAction* action = g_simple_action_new(name, parameter);
    g_signal_connect_data(action, "activate", callback, new QuickAddWeakState(state),
                          +[](gpointer data, GClosure*) { quickAddBusFreeWeak(data); }, GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
    g_object_unref(action);
}

void quickAddBusOnAcquired(GDBusConnection*, const gchar* name, gpointer data) {
    if (auto state = static_cast<QuickAddWeakState*>(data)->lock()) state->owned = true;
    Logger::instance().debug(std::string("Owning the quick-add name ") + name);
}

// GLib also calls this when the name could not be had at first because another process owns it.
// The request then waits in the bus's queue, so owned can still turn true later.
void quickAddBusOnLost(GDBusConnection*, const gchar* name, gpointer data) {
    if (auto state = static_cast<QuickAddWeakState*>(data)->lock()) state->owned = false;
    Logger::instance().debug(std::string("Not owning the quick-add name ") + name);
}

}  // namespace

QuickAddService::QuickAddService(GDBusConnection* connection, std::string busName, std::function<void()> onQuickAdd,
                                 std::function<void(const std::string&)> onOpen)
    : state_(std::make_shared<State>()) {
    state_->connection = GRef<GDBusConnection>::retain(connection);
    state_->busName = std::move(busName);
    state_->onQuickAdd = std::move(onQuickAdd);
    state_->onOpen = std::move(onOpen);
    state_->actions = GRef<GSimpleActionGroup>::adopt(g_simple_action_group_new());
    quickAddBusAddAction(state_->actions.get(), kQuickAddActionName, nullptr, G_CALLBACK(quickAddBusOnActivate), state_);
    if (state_->onOpen)
        quickAddBusAddAction(state_->actions.get(), kOpenActionName, G_VARIANT_TYPE_STRING, G_CALLBACK(quickAddBusOnOpen),
                             state_);

    // The object is there before the name, so whoever finds the name finds the action too.
    GError* error = nullptr;
    state_->exportId = g_dbus_connection_export_action_group(connection, kQuickAddObjectPath,
                                                             G_ACTION_GROUP(state_->actions.get()), &error);
    if (state_->exportId == 0) {
        // Another part of this process exports there already; without the object the name is useless.
        Logger::instance().warning("The quick-add action could not be offered on the session bus",
                                   error ? error->message : "");
        if (error) g_error_free(error);
        // ownerId stays 0 here, so the service exists without a name and ownsName() keeps
        // returning false.
        return;
    }
    state_->ownerId = g_bus_own_name_on_connection(connection, state_->busName.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                                   quickAddBusOnAcquired, quickAddBusOnLost,
                                                   new QuickAddWeakState(state_), quickAddBusFreeWeak);
}

// The handlers are cleared first, so an activation arriving late calls nothing. The name then goes
// before the object, the reverse of the constructor, so the name is not left pointing at a process
// without the actions.
QuickAddService::~QuickAddService() {
    state_->onQuickAdd = nullptr;
    state_->onOpen = nullptr;
    if (state_->ownerId) g_bus_unown_name(state_->ownerId);
    if (state_->exportId) g_dbus_connection_unexport_action_group(state_->connection.get(), state_->exportId);
}

const std::string& QuickAddService::busName() const { return state_->busName; }

bool QuickAddService::ownsName() const { return state_->owned; }

namespace {

// Any reply counts as true, whatever it holds. It says that the owner took the call, not that its
// window opened: the owner's handlers catch their exceptions and only log them.
void quickAddBusOnActivated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Completer<bool>> done(static_cast<Completer<bool>*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        // No owner is the usual case: no main window runs.
        Logger::instance().debug(std::string("No main window of this profile answered: ") + (error ? error->message : ""));
        if (error) g_error_free(error);
        done->complete(false);
        return;
    }
    g_variant_unref(reply);
    done->complete(true);
}

}  // namespace

namespace {

// Activates `action` of the group that the owner of `busName` exports, with `parameter` (none or
// a floating variant, consumed) as its one argument.
Task<bool> activateOwnersAction(GDBusConnection* connection, const std::string& busName, const char* action,
                                GVariant* parameter, Duration limit) {
    if (!connection) {
        // A floating variant belongs to nobody yet. Sinking it and dropping that reference frees
        // it, which keeps the promise to consume the parameter on this path too.
        if (parameter) g_variant_unref(g_variant_ref_sink(parameter));
        co_return false;
    }
    Completer<bool> done;
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("av"));
    // The builder takes over the floating reference. Without a parameter the "av" array stays
    // empty, which is how the Activate method expresses no argument.
    if (parameter) g_variant_builder_add(&arguments, "v", parameter);
    GVariantBuilder platformData;
    g_variant_builder_init(&platformData, G_VARIANT_TYPE("a{sv}"));
    // The limit is cut to whole milliseconds and raised to at least 1: 400 microseconds become 0
    // and then 1. A timeout of -1 would mean GLib's default instead of the caller's limit.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
    // g_variant_new consumes both builders, so neither needs clearing. The no-auto-start flag
    // makes a missing owner an error reply instead of a request to launch one.
    g_dbus_connection_call(connection, busName.c_str(), kQuickAddObjectPath, "org.gtk.Actions", "Activate",
                           g_variant_new("(sava{sv})", action, &arguments, &platformData), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<gint>(std::max<std::int64_t>(ms, 1)), nullptr,
                           quickAddBusOnActivated, new Completer<bool>(done));
    co_return co_await done.future();
}

}  // namespace

// busName is taken by value so that it lives in this coroutine's frame while activateOwnersAction,
// which holds only a reference, is suspended.
Task<bool> requestQuickAdd(GDBusConnection* connection, std::string busName, Duration limit) {
    co_return co_await activateOwnersAction(connection, busName, kQuickAddActionName, nullptr, limit);
}

Task<bool> requestOpen(GDBusConnection* connection, std::string busName, std::string route, Duration limit) {
    co_return co_await activateOwnersAction(connection, busName, kOpenActionName, g_variant_new_string(route.c_str()),
                                            limit);
}

}  // namespace ksv
