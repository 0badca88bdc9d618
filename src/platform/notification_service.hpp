// The desktop's notifications as the rest of the program sees them: arm one for an instant
// (`scheduleAt`), show one at once (`showNow`), cancel one by id, and route a tapped
// notification's payload to the task it names. The process has one service, installed by
// configure() at start-up (the desktop implementation) or by a test (a recording fake); callers
// that find none fail with the StateError below. It knows nothing of tasks: callers build the
// request, and a payload names its task only by the 22-character URL form of its uuid.
//
// Ids are namespaced per kind and built from the whole key (notificationIdOf), so no two tasks,
// and no reminder and countdown alarm of one task, share an id.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "platform/errors.hpp"
#include "platform/task.hpp"

namespace ksv {

class Router;

enum class NotificationKind { taskReminder = 1, countdownAlarm = 2 };

// A positive id: the kind in bits 56 to 62, a 56-bit hash of every byte of `key` below.
std::int64_t notificationIdOf(NotificationKind kind, std::string_view key);

struct ReminderRequest {
    NotificationKind kind = NotificationKind::taskReminder;
    std::string key;      // what it is for (a task's uuid bytes or text); with the kind, its identity
    std::int64_t id = 0;  // notificationIdOf(kind, key)
    std::string title;
    std::string body;
    std::string payload;  // handed back to onTap when the notification is clicked
    WallTime at;          // when it fires
    friend bool operator==(const ReminderRequest&, const ReminderRequest&) = default;
};

class NotificationService {
public:
    virtual ~NotificationService() = default;

    // None, and nothing armed, when `at` lies before the loop clock's now; else the request's id.
    // A request with the id of an armed one replaces it.
    Task<std::optional<std::int64_t>> scheduleAt(ReminderRequest request);
    // Disarms a pending one and closes a shown one.
    Task<void> cancel(std::int64_t notificationId);
    // Shows at once; the same id replaces a notification still shown.
    Task<void> showNow(std::int64_t notificationId, std::string title, std::string body, std::string payload);

    // The requests armed and not yet fired, by id.
    const std::map<std::int64_t, ReminderRequest>& armed() const { return armed_; }
    std::vector<ReminderRequest> armedOfKind(NotificationKind kind) const;

    // The task id text (URL-safe base64 of 16 bytes, no padding) of a payload
    // {"type":"task","id":...}; none for anything else.
    static std::optional<std::string> parsePayload(const std::optional<std::string>& payload);
    // A clicked notification: opens the task its payload names, else nothing.
    void onTap(const std::string& payload);
    // Pushes "/task/<id>/edit" on the router; without one keeps the id as the pending task
    // (replacing an earlier one).
    void openTask(const std::string& taskId);
    // Keeps the router (none detaches it); a pending task is opened on the next turn.
    void attachRouter(Router* router);
    const std::optional<std::string>& pendingTask() const { return pendingTask_; }

    // The zone name of entries without one of their own (the settings' zone); empty: the machine's.
    const std::string& defaultTimeZone() const { return defaultTimeZone_; }
    void setDefaultTimeZone(std::string zone) { defaultTimeZone_ = std::move(zone); }

    // Installs the process's service (none removes it).
    static void configure(std::shared_ptr<NotificationService> service) { slot() = std::move(service); }
    static bool isConfigured() { return slot() != nullptr; }
    // StateError when none is configured.
    static NotificationService& instance() {
        if (!slot()) throw StateError("NotificationService not configured. Call configure() first.");
        return *slot();
    }
    // Shared ownership, for work that may outlive a reconfiguration.
    static std::shared_ptr<NotificationService> shared() {
        instance();
        return slot();
    }

protected:
    // The platform's side. arm() is only called for an instant not yet past.
    virtual Task<void> arm(const ReminderRequest& request) = 0;
    virtual Task<void> disarm(std::int64_t notificationId) = 0;
    virtual Task<void> show(std::int64_t notificationId, const std::string& title, const std::string& body,
                            const std::string& payload) = 0;
    // The platform reports an armed request that fired (it is no longer armed).
    void fired(std::int64_t notificationId) { armed_.erase(notificationId); }

private:
    static std::shared_ptr<NotificationService>& slot() {
        static std::shared_ptr<NotificationService> service;
        return service;
    }
    std::map<std::int64_t, ReminderRequest> armed_;
    Router* router_ = nullptr;
    std::optional<std::string> pendingTask_;
    std::string defaultTimeZone_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ksv
