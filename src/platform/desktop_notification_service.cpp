/*
 * Joins a scheduler, which waits for a request's instant, to a notifier, which puts the
 * notification on screen. The coroutines finish without waiting for the desktop, so their
 * completion does not mean that anything is visible yet.
 */
#include "platform/desktop_notification_service.hpp"

namespace ksv {

DesktopNotificationService::DesktopNotificationService(std::string busAddress) : notifier_(std::move(busAddress)) {
    notifier_.onTap = [this](const std::string& payload) { onTap(payload); };
}

Task<void> DesktopNotificationService::arm(const ReminderRequest& request) {
    const std::int64_t id = request.id;
    // The callback has its own copies of the texts, since the request is only a reference.
    scheduler_.set(static_cast<int>(request.kind), request.key, request.at,
                   [this, id, title = request.title, body = request.body, payload = request.payload] {
                       fired(id);
                       notifier_.show(id, title, body, payload);
                   });
    co_return;
}

Task<void> DesktopNotificationService::disarm(std::int64_t notificationId) {
    const auto it = armed().find(notificationId);
    // The scheduler knows entries by kind and key, so the id is translated first. The close below
    // also runs without a match.
    if (it != armed().end()) scheduler_.remove(static_cast<int>(it->second.kind), it->second.key);
    notifier_.close(notificationId);
    co_return;
}

Task<void> DesktopNotificationService::show(std::int64_t notificationId, const std::string& title,
                                            const std::string& body, const std::string& payload) {
    notifier_.show(notificationId, title, body, payload);
    co_return;
}

}  // namespace ksv
