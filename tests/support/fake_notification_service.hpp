// A NotificationService that records what it is asked and answers with consecutive ids; it can
// be told to fail scheduling for given keys. Installed for the life of a scope.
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
    Task<std::optional<std::int64_t>> schedule(ReminderRequest request) override {
        if (failingKeys.count(request.key)) throw std::runtime_error("notification platform refused " + request.key);
        scheduled.push_back(request);
        co_return nextId++;
    }
    Task<void> cancel(std::int64_t notificationId) override {
        cancelled.push_back(notificationId);
        co_return;
    }

    std::vector<ReminderRequest> scheduled;
    std::vector<std::int64_t> cancelled;
    std::set<std::string> failingKeys;
    std::int64_t nextId = 1;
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
