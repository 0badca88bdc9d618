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

struct DayPlanValues {
    int id = 0;
    std::optional<std::string> at{};
    std::vector<std::string> tag{};
    std::optional<int> parent{};
    std::int64_t seq = 0;
};

inline Plan dayPlan(const DayPlanValues& given) {
    Plan p;
    p.uuid = uuidOf(given.id);
    p.seq = given.seq;
    p.model.desc = "plan " + std::to_string(given.id);
    p.model.at = given.at;
    p.model.tag = given.tag;
    if (given.parent) p.link.parentId = uuidOf(*given.parent);
    return p;
}

struct DayTaskValues {
    std::optional<int> plan{};
    std::string content{};
    std::optional<DateTime> start{};
    std::vector<std::string> tag{};
    std::optional<int> parentPlan{};
    std::optional<int> minutesTaken{};
    bool banner = false;
};

inline TaskModel dayTask(const DayTaskValues& given) {
    TaskCreation c;
    if (given.plan) c.planPk = uuidOf(*given.plan);
    if (given.parentPlan) c.parentId = uuidOf(*given.parentPlan);
    c.content = given.content;
    c.startTime = given.start;
    c.tag = given.tag;
    if (given.minutesTaken || given.banner) {
        StyleModel style;
        if (given.minutesTaken) style.timeTaken = std::chrono::minutes(*given.minutesTaken);
        if (given.banner) style.showInBanner = true;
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
