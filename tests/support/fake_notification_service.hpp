// A NotificationService that records what it is asked; it can be told to fail arming for given
// keys. The past-time rule, the armed list and the tap routing are the real service's.
// Installed for the life of a scope.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/notification_service.hpp"

namespace ksv::test {

class FakeNotificationService : public NotificationService {
public:
    struct Shown {
        std::int64_t id;
        std::string title, body, payload;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    std::vector<ReminderRequest> scheduled;
    std::vector<std::int64_t> cancelled;
    std::vector<Shown> shown;
    std::set<std::string> failingKeys;

    // What the platform would do when an armed request's time comes.
    void fire(std::int64_t id) {
        const auto it = armed().find(id);
        if (it == armed().end()) return;
        shown.push_back({id, it->second.title, it->second.body, it->second.payload});
        fired(id);
    }

protected:
    Task<void> arm(const ReminderRequest& request) override {
        if (failingKeys.count(request.key)) throw std::runtime_error("notification platform refused " + request.key);
        scheduled.push_back(request);
        co_return;
    }
    Task<void> disarm(std::int64_t notificationId) override {
        cancelled.push_back(notificationId);
        co_return;
    }
    Task<void> show(std::int64_t id, const std::string& title, const std::string& body,
                    const std::string& payload) override {
        shown.push_back({id, title, body, payload});
        co_return;
    }
};

// Configures a fresh fake for the scope and removes it afterwards.
class FakeNotificationScope {
public:
    FakeNotificationScope() : service_(std::make_shared<FakeNotificationService>()) {
        NotificationService::configure(service_);
    }
    ~FakeNotificationScope() { NotificationService::configure(nullptr); }
    FakeNotificationService& service() { return *service_; }

private:
    std::shared_ptr<FakeNotificationService> service_;
};

}  // namespace ksv::test
