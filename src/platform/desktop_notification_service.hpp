// The program's NotificationService on the Linux desktop: the desktop's notification server can
// only show at once, so armed requests wait in a ReminderScheduler on the main loop and are shown
// through the DesktopNotifier when their instant comes. Clicks go to NotificationService::onTap.
#pragma once

#include <memory>
#include <string>

#include "platform/desktop_notifier.hpp"
#include "platform/notification_service.hpp"
#include "platform/reminder_scheduler.hpp"

namespace ksv {

class DesktopNotificationService final : public NotificationService {
public:
    explicit DesktopNotificationService(std::string busAddress = {});
    const ReminderScheduler& scheduler() const { return scheduler_; }

protected:
    Task<void> arm(const ReminderRequest& request) override;
    Task<void> disarm(std::int64_t notificationId) override;
    Task<void> show(std::int64_t notificationId, const std::string& title, const std::string& body,
                    const std::string& payload) override;

private:
    DesktopNotifier notifier_;
    ReminderScheduler scheduler_;
};

}  // namespace ksv
