// The desktop's reminders as the rest of the program sees them: ask for a notification at an
// instant and get its id back, or cancel one by id. The process has one service, installed by
// configure() at start-up (the desktop implementation) or by a test (a recording fake); callers
// that find none fail with the StateError below. It knows nothing of tasks: callers turn a task
// into a ReminderRequest.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "platform/errors.hpp"
#include "platform/task.hpp"

namespace ksv {

struct ReminderRequest {
    std::string key;    // what the reminder is for (a task's uuid text), for the platform's grouping
    std::string title;  // the text shown
    WallTime at;        // when it fires
    std::string body;     // shown under the title; may be empty
    std::string payload;  // handed back when the notification is activated; may be empty
    friend bool operator==(const ReminderRequest&, const ReminderRequest&) = default;
};

class NotificationService {
public:
    virtual ~NotificationService() = default;

    // The id of the scheduled notification, or none when the platform gave none.
    virtual Task<std::optional<std::int64_t>> schedule(ReminderRequest request) = 0;
    virtual Task<void> cancel(std::int64_t notificationId) = 0;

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

private:
    static std::shared_ptr<NotificationService>& slot() {
        static std::shared_ptr<NotificationService> service;
        return service;
    }
};

}  // namespace ksv
