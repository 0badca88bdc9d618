/*
 * Puts a day's tasks in order by plan tree, start instant, tags, approximate times or banner. The
 * parent, tag and about-time orders first work out a list of indexes and move the tasks once at
 * the end, while the start-time order builds on the parent order and sorts whole groups. The last
 * two functions serve the stored day: one decides whether the order changes at all, the other
 * rewrites the order keys in a transaction.
 */
#include "engine/task_ordering.hpp"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "database/app_database.hpp"
#include "database/order_keys.hpp"
#include "database/task_order_dao.hpp"
#include "engine/time_placement.hpp"
#include "model/task_date_time.hpp"
#include "model/time_expression.hpp"
#include "model/zone_time.hpp"

namespace ksv {

namespace {

// The plans of a day by uuid, for the `at` of each task's plan.
class TaskOrderingPlans {
public:
    // Holds pointers into `plans`, so that vector must outlive this object and must not grow
    // meanwhile. When a uuid occurs twice the first plan is kept.
    explicit TaskOrderingPlans(const std::vector<Plan>& plans) {
        for (const Plan& p : plans) byUuid_.emplace(p.uuid, &p);
    }
    const Plan* of(const TaskModel& task) const {
        if (!task.planPk) return nullptr;
        auto it = byUuid_.find(*task.planPk);
        return it == byUuid_.end() ? nullptr : it->second;
    }

private:
    std::unordered_map<Uuid, const Plan*> byUuid_;
};

// The instant a task starts (its wall reading read in its own zone, or on the device).
DateTime taskStartInstant(const TaskModel& task) {
    if (!task.date) return *task.startTime;
    return TaskDateTime::of(task.date, task.startTime, task.timezone).toDateTime();
}

// Moves the tasks out of the input, so each index may appear in `order` only once; a second use
// would pick up an emptied task.
std::vector<TaskModel> taskOrderingPermute(std::vector<TaskModel>& tasks, const std::vector<std::size_t>& order) {
    std::vector<TaskModel> out;
    out.reserve(order.size());
    for (std::size_t i : order) out.push_back(std::move(tasks[i]));
    return out;
}

}  // namespace

// An empty zone keeps the value's own civil reading; a named zone converts the instant first, so
// noon UTC reads 14:00 in a zone two hours ahead.
DateTime wallReadingIn(const DateTime& resolved, std::string_view zone) {
    if (!zone.empty()) return wallDateTime(ZoneTime::named(zone).toCivil(resolved));
    return wallDateTime(resolved.civil());
}

// Places each parent directly before its subtree and keeps siblings in their incoming order: a
// child of A, then A, then B becomes A, child, B. A task whose parent is not in the list counts as
// a root.
std::vector<TaskModel> orderTasksByParent(std::vector<TaskModel> tasks) {
    if (tasks.empty()) return tasks;
    const std::size_t n = tasks.size();
    // When several tasks come from one plan, the last of them becomes the owner and receives the
    // children.
    std::unordered_map<Uuid, std::size_t> owner;
    for (std::size_t i = 0; i < n; ++i)
        if (tasks[i].planPk) owner[*tasks[i].planPk] = i;
    auto ownerOf = [&](const TaskModel& t) -> std::optional<std::size_t> {
        if (!t.link.parentId) return std::nullopt;
        auto it = owner.find(*t.link.parentId);
        if (it == owner.end()) return std::nullopt;
        return it->second;
    };

    std::vector<bool> visited(n, false);
    std::vector<std::size_t> order;
    order.reserve(n);
    // Depth first without recursion: a stored plan tree may be deep.
    auto visit = [&](std::size_t root) {
        if (visited[root]) return;
        std::vector<std::pair<std::size_t, std::size_t>> stack;  // (task, next child scan position)
        visited[root] = true;
        order.push_back(root);
        stack.emplace_back(root, 0);
        while (!stack.empty()) {
            auto& [node, scan] = stack.back();
            bool descended = false;
            while (scan < n) {
                // The position is stored in the stack entry, so when the walk returns to this task
                // it goes on after the child just finished instead of scanning from the start.
                const std::size_t k = scan++;
                if (visited[k]) continue;
                if (ownerOf(tasks[k]) != node) continue;
                visited[k] = true;
                order.push_back(k);
                // This push may move the stack's storage and leave `node` and `scan` dangling, so
                // the loop breaks at once and the next round takes fresh references.
                stack.emplace_back(k, 0);
                descended = true;
                break;
            }
            if (!descended) stack.pop_back();
        }
    };
    for (std::size_t i = 0; i < n; ++i)
        if (!visited[i] && !ownerOf(tasks[i])) visit(i);
    // Picks up tasks whose parents form a loop: none of them is a root, so the pass above never
    // reaches them and they would be lost from the result.
    for (std::size_t i = 0; i < n; ++i) visit(i);
    return taskOrderingPermute(tasks, order);
}

// A task without a start travels with the timed task before it, and those ahead of the first timed
// task stay in front. So x (none), 10:00, y (none), 9:00 becomes x, 9:00, 10:00, y. A sub-task
// with its own start opens its own group and can move away from its parent.
std::vector<TaskModel> orderTasksByStartTime(std::vector<TaskModel> tasks) {
    if (tasks.empty()) return tasks;
    tasks = orderTasksByParent(std::move(tasks));
    std::vector<TaskModel> out;
    out.reserve(tasks.size());
    std::size_t i = 0;
    while (i < tasks.size() && !tasks[i].startTime) out.push_back(std::move(tasks[i++]));

    struct Group {
        DateTime start;
        std::vector<TaskModel> members;
    };
    std::vector<Group> groups;
    for (; i < tasks.size(); ++i) {
        if (tasks[i].startTime) groups.push_back({taskStartInstant(tasks[i]), {}});
        // A group exists by now, because the loop above stopped at a task that has a start.
        groups.back().members.push_back(std::move(tasks[i]));
    }
    // Compares instants, so tasks from different zones sort by when they really begin; stability
    // keeps equal starts in parent order.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        return a.start.compareInstant(b.start) < 0;
    });
    for (Group& g : groups)
        for (TaskModel& t : g.members) out.push_back(std::move(t));
    return out;
}

// Ties each task to at most one anchor, the task that carries the tag its plan names, then lays
// the tasks out around the anchors. With b before L and a1, a2 after it, the result is b, L, a1,
// a2. Tasks without an anchor keep their order among themselves.
std::vector<TaskModel> orderTasksByTags(std::vector<TaskModel> tasks, const std::vector<Plan>& plans) {
    if (tasks.empty()) return tasks;
    const std::size_t n = tasks.size();
    const TaskOrderingPlans planOf(plans);

    struct TagNode {
        std::optional<std::string> after;
        std::optional<std::string> before;
        std::optional<std::size_t> anchor;
    };
    std::vector<TagNode> nodes(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Plan* plan = planOf.of(tasks[i]);
        if (!plan) continue;
        if (auto form = parseAtOrder(plan->model.at)) {
            if (form->order == AtOrder::after)
                nodes[i].after = form->tag;
            else
                nodes[i].before = form->tag;
        }
    }
    // try_emplace keeps the first task in the list that carries a tag as its anchor; later ones
    // with the same tag are passed over.
    std::unordered_map<std::string, std::size_t> tagOwner;
    for (std::size_t i = 0; i < n; ++i)
        for (const std::string& tag : tasks[i].tag) tagOwner.try_emplace(tag, i);
    for (TagNode& node : nodes) {
        const std::optional<std::string>& named = node.after ? node.after : node.before;
        if (!named) continue;
        auto it = tagOwner.find(*named);
        if (it == tagOwner.end()) {
            node.after.reset();
            node.before.reset();
        } else {
            node.anchor = it->second;
        }
    }

    // Follows the anchors from each task and cuts any loop, so that every chain ends at a task
    // without an anchor. If A hangs on B and B on A, the walk from A reaches B, finds A already on
    // the path and frees B, while A stays tied to B. A task naming its own tag is freed the same
    // way.
    std::vector<bool> visited(n, false);
    for (std::size_t start = 0; start < n; ++start) {
        if (visited[start]) continue;
        std::vector<std::size_t> path;
        std::unordered_set<std::size_t> onPath;
        std::size_t cur = start;
        while (true) {
            path.push_back(cur);
            onPath.insert(cur);
            if (!nodes[cur].anchor) break;
            const std::size_t next = *nodes[cur].anchor;
            if (onPath.count(next)) {
                nodes[cur] = TagNode{};
                break;
            }
            // The rest of this chain was walked earlier and holds no loop any more.
            if (visited[next]) break;
            cur = next;
        }
        for (std::size_t p : path) visited[p] = true;
    }

    std::vector<std::vector<std::size_t>> beforeOf(n), afterOf(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!nodes[i].anchor) continue;
        (nodes[i].before ? beforeOf : afterOf)[*nodes[i].anchor].push_back(i);
    }
    std::vector<bool> placed(n, false);
    std::vector<std::size_t> order;
    order.reserve(n);
    // Recursion goes as deep as the longest chain of anchors. Marking the task before its
    // neighbours are placed keeps it from being entered twice.
    std::function<void(std::size_t)> place = [&](std::size_t i) {
        if (placed[i]) return;
        placed[i] = true;
        for (std::size_t b : beforeOf[i]) place(b);
        order.push_back(i);
        for (std::size_t a : afterOf[i]) place(a);
    };
    for (std::size_t i = 0; i < n; ++i)
        if (!nodes[i].anchor) place(i);
    for (std::size_t i = 0; i < n; ++i) place(i);
    return taskOrderingPermute(tasks, order);
}

std::vector<TaskModel> placeAboutTimeTasks(const CivilDate& date, std::vector<TaskModel> tasks,
                                           const std::vector<Plan>& plans, const nlohmann::ordered_json* tables,
                                           std::string_view zone) {
    if (tasks.empty() || plans.empty()) return tasks;
    const TaskOrderingPlans planOf(plans);
    std::vector<FixedTimeEntry> fixed;
    // The index stored with each time is also the position in `items` below, since both loops walk
    // `tasks` in the same order.
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const Plan* plan = planOf.of(tasks[i]);
        if (!plan) continue;
        if (auto about = resolveAboutTime(date, plan->model.at, tables, zone))
            fixed.push_back({i, minutesOfDay(wallReadingIn(*about, zone))});
    }
    if (fixed.empty()) return tasks;

    std::vector<TaskWrapper> items;
    items.reserve(tasks.size());
    for (const TaskModel& t : tasks) items.push_back(TaskWrapper::task(t.seq, t));
    // True for sub-tasks and for tasks whose plan names a tag to come after; the "before" form
    // does not count here.
    auto skipped = [&](std::size_t, const TaskWrapper& w) {
        if (w.parentId()) return true;
        const Plan* plan = planOf.of(w.asTask()->task);
        if (!plan) return false;
        auto form = parseAtOrder(plan->model.at);
        return form && form->order == AtOrder::after;
    };
    return taskOrderingPermute(tasks, orderTaskWrappers(skipped, items, std::move(fixed)));
}

// Both halves keep their order; a task without a style or without the flag stays in the second
// half.
std::vector<TaskModel> bannerTasksFirst(std::vector<TaskModel> tasks) {
    std::stable_partition(tasks.begin(), tasks.end(), [](const TaskModel& t) {
        return t.style && t.style->showInBanner.value_or(false);
    });
    return tasks;
}

// None means there is nothing to write: fewer than two entries, or an order equal to the stored
// one.
std::optional<std::vector<Uuid>> reorderedDayEntries(const std::vector<TaskWrapper>& stored) {
    if (stored.size() < 2) return std::nullopt;
    const std::vector<std::size_t> order = fixedTimeOrder(stored);
    bool same = true;
    for (std::size_t i = 0; same && i < order.size(); ++i) same = order[i] == i;
    if (same) return std::nullopt;
    std::vector<Uuid> out;
    out.reserve(order.size());
    for (std::size_t i : order) out.push_back(stored[i].uuid());
    return out;
}

Task<void> reorderDayTasks(AppDatabase& db, CivilDate date, std::optional<std::string> zone) {
    auto body = [&db, date, zone](Tx& tx) {
        TaskOrderDao& orders = db.taskOrderDao();
        // Only the user's own top-level tasks move by their time: a day of plan tasks alone (most
        // generated days) keeps its order, and its tasks need not be read and built.
        if (!orders.dayHasOwnTopLevelTask(tx, date, zone)) return;
        const auto stored = orders.taskWrappersOfDate(tx, date, zone, false);
        const auto ordered = reorderedDayEntries(stored);
        if (!ordered) return;
        // Every entry gets a new key, not just those that moved. The loop runs over the keys and
        // indexes `ordered` by count, so it relies on spreadSeqs returning no more keys than it
        // was asked for.
        std::size_t k = 0;
        for (std::int64_t key : spreadSeqs(static_cast<std::int64_t>(ordered->size()), kRenumberJitter))
            orders.upsertOrder(tx, TaskType::task, (*ordered)[k++], key);
    };
    co_await db.transaction(body);
}

}  // namespace ksv
