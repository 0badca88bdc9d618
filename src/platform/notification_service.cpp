/*
 * Keeps a record of armed reminders beside the platform's own and turns a tapped notification into
 * a page to open. Scheduling and cancelling await the platform step first and update the record
 * afterwards. A tap's payload is reduced to a task id, which goes to the router if one is attached
 * and otherwise waits until one is.
 */
#include "platform/notification_service.hpp"

#include <nlohmann/json.hpp>

#include "platform/base64.hpp"
#include "platform/event_loop.hpp"
#include "platform/json_text.hpp"
#include "platform/router.hpp"

namespace ksv {

// The kind fills the top byte and the key's hash the low 56 bits, so equal keys of different kinds
// get different ids. The hash's top eight bits are folded in by XOR rather than dropped. Kind 1
// with a folded hash of 0xab gives 0x01000000000000ab.
std::int64_t notificationIdOf(NotificationKind kind, std::string_view key) {
    // FNV-1a over every byte: stable across runs and builds, unlike std::hash.
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ull;
    }
    constexpr std::uint64_t low56 = (std::uint64_t{1} << 56) - 1;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(kind) << 56) | ((h ^ (h >> 56)) & low56));
}

Task<std::optional<std::int64_t>> NotificationService::scheduleAt(ReminderRequest request) {
    // A past instant arms nothing and yields no id; an instant equal to now is still armed.
    if (request.at < EventLoop::instance().clock().now()) co_return std::nullopt;
    const std::int64_t id = request.id;
    co_await arm(request);
    // Recorded only once arming has finished, so a failure there leaves no new entry. The id was
    // copied earlier because the request is moved from here.
    armed_[id] = std::move(request);
    co_return id;
}

Task<void> NotificationService::cancel(std::int64_t notificationId) {
    // If this throws, the entry stays in the record and the reminder still counts as armed.
    co_await disarm(notificationId);
    armed_.erase(notificationId);
}

Task<void> NotificationService::showNow(std::int64_t notificationId, std::string title, std::string body,
                                        std::string payload) {
    co_await show(notificationId, title, body, payload);
}

std::vector<ReminderRequest> NotificationService::armedOfKind(NotificationKind kind) const {
    std::vector<ReminderRequest> out;
    for (const auto& [id, r] : armed_)
        if (r.kind == kind) out.push_back(r);
    return out;
}

std::optional<std::string> NotificationService::parsePayload(const std::optional<std::string>& payload) {
    if (!payload || payload->empty()) return std::nullopt;
    try {
        const nlohmann::json j = parseJsonText(*payload);
        if (!j.is_object()) return std::nullopt;
        const auto type = j.find("type");
        if (type == j.end() || !type->is_string() || type->get<std::string>() != "task") return std::nullopt;
        const auto id = j.find("id");
        if (id == j.end() || !id->is_string()) return std::nullopt;
        std::string text = id->get<std::string>();
        if (text.empty()) return std::nullopt;
        // Padding is restored before decoding: 16 bytes make 22 digits, which need two "=" to
        // reach 24.
        std::string padded = text;
        while (padded.size() % 4 != 0) padded += '=';
        if (base64::decode(padded, base64::Alphabet::urlSafe).size() != 16) return std::nullopt;
        // The route takes the unpadded form.
        while (!text.empty() && text.back() == '=') text.pop_back();
        return text;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void NotificationService::onTap(const std::string& payload) {
    if (auto id = parsePayload(payload)) openTask(*id);
}

void NotificationService::openTask(const std::string& taskId) {
    if (router_) {
        router_->push("/task/" + taskId + "/edit");
        return;
    }
    // One task is held at a time, so a later tap replaces an earlier one.
    pendingTask_ = taskId;
}

void NotificationService::attachRouter(Router* router) {
    router_ = router;
    if (!router_ || !pendingTask_) return;
    // Emptied before posting, so attaching a router again does not open the same task twice.
    std::string id = *std::exchange(pendingTask_, std::nullopt);
    // After the first page is up, so the task's page lands on top of it.
    std::weak_ptr<bool> alive = alive_;
    EventLoop::instance().postWhenIdle([this, alive, id] {
        if (alive.lock()) openTask(id);
    });
}

}  // namespace ksv
