// Plans, tasks and list entries of a day written the way the ordering and generation tests read
// best: a plan with an `at`, tags and a parent; a task of a plan at a clock time; entries of a
// day list.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/plan.hpp"
#include "model/task_date_time.hpp"
#include "model/task_model.hpp"
#include "model/task_wrapper.hpp"
#include "support/test_times.hpp"

namespace ksv::test {

inline Uuid uuidOf(int n) {
    std::vector<std::uint8_t> b(16, 0);
    b[0] = 0x01;
    b[15] = static_cast<std::uint8_t>(n);
    b[14] = static_cast<std::uint8_t>(n >> 8);
    return Uuid::fromBytes(b);
}

struct DayPlanSpec {
    int id = 0;
    std::optional<std::string> at{};
    std::vector<std::string> tag{};
    std::optional<int> parent{};
    std::int64_t seq = 0;
};

inline Plan dayPlan(const DayPlanSpec& spec) {
    Plan p;
    p.uuid = uuidOf(spec.id);
    p.seq = spec.seq;
    p.model.desc = "plan " + std::to_string(spec.id);
    p.model.at = spec.at;
    p.model.tag = spec.tag;
    if (spec.parent) p.link.parentId = uuidOf(*spec.parent);
    return p;
}

struct DayTaskSpec {
    std::optional<int> plan{};
    std::string content{};
    std::optional<DateTime> start{};
    std::vector<std::string> tag{};
    std::optional<int> parentPlan{};
    std::optional<int> minutesTaken{};
    bool banner = false;
};

inline TaskModel dayTask(const DayTaskSpec& spec) {
    TaskCreation c;
    if (spec.plan) c.planPk = uuidOf(*spec.plan);
    if (spec.parentPlan) c.parentId = uuidOf(*spec.parentPlan);
    c.content = spec.content;
    c.startTime = spec.start;
    c.tag = spec.tag;
    if (spec.minutesTaken || spec.banner) {
        StyleModel style;
        if (spec.minutesTaken) style.timeTaken = std::chrono::minutes(*spec.minutesTaken);
        if (spec.banner) style.showInBanner = true;
        c.style = style;
    }
    return TaskModel::create(wallDate({2026, 3, 10}), std::move(c));
}

inline std::vector<std::string> contentsOf(const std::vector<TaskModel>& tasks) {
    std::vector<std::string> out;
    for (const auto& t : tasks) out.push_back(t.content);
    return out;
}

inline std::vector<std::string> contentsOf(const std::vector<TaskWrapper>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.content());
    return out;
}

}  // namespace ksv::test
