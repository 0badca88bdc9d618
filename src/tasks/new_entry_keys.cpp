#include "tasks/new_entry_keys.hpp"

#include <algorithm>
#include <functional>
#include <span>

#include "database/app_database.hpp"
#include "database/order_keys.hpp"
#include "database/task_order_dao.hpp"
#include "platform/errors.hpp"
#include "tasks/day_list_steps.hpp"

namespace ksv {

namespace {

// Computes a key over the day's entries; when its gap is used up, renumbers the day in the same
// transaction and computes it again over the new keys.
std::int64_t newEntryKeyWithRenumber(Tx& tx, AppDatabase& db, const std::optional<CivilDate>& day,
                                     const std::optional<std::string>& zone,
                                     const std::function<OrderKey()>& compute) {
    const OrderKey first = compute();
    if (!first.renumber) return first.key;
    db.taskOrderDao().renumberDay(tx, day, zone);
    return compute().key;
}

}  // namespace

std::vector<TaskWrapper> dayItemsBySeq(Tx& tx, AppDatabase& db, const std::optional<CivilDate>& day,
                                       const std::optional<std::string>& zone, DayItemsOptions options) {
    TaskOrderDao& orders = db.taskOrderDao();
    std::vector<TaskWrapper> items = orders.taskWrappersOfDate(tx, day, zone, options.includeDeleted);
    if (day)
        for (TaskWrapper& p : orders.pTaskWrappersOfDate(tx, *day, zone, options.includeDeleted))
            items.push_back(std::move(p));
    std::stable_sort(items.begin(), items.end(),
                     [](const TaskWrapper& a, const TaskWrapper& b) { return a.seq() < b.seq(); });
    if (!options.includeSubItems)
        std::erase_if(items, [](const TaskWrapper& w) { return w.parentId().has_value(); });
    return items;
}

std::int64_t nextDaySeq(Tx& tx, AppDatabase& db, const std::optional<CivilDate>& day,
                        const std::optional<std::string>& zone) {
    return newEntryKeyWithRenumber(tx, db, day, zone, [&]() -> OrderKey {
        const std::vector<TaskWrapper> items = dayItemsBySeq(tx, db, day, zone, {.includeSubItems = false});
        if (items.empty()) return {kFirstKeyOfEmptyDay, false};
        // Undated tasks have no done run to skip: a new one goes to the end.
        if (!day) return orderKeyForIndex(items, items.size());
        return orderKeyBeforeFirstOpen(items);
    });
}

Task<std::int64_t> nextDaySeq(AppDatabase& db, std::optional<CivilDate> day, std::optional<std::string> zone) {
    auto body = [&db, day, zone](Tx& tx) { return nextDaySeq(tx, db, day, zone); };
    co_return co_await db.transaction(body);
}

std::int64_t nextSeqUnderParent(Tx& tx, AppDatabase& db, const std::optional<CivilDate>& day,
                                const std::optional<std::string>& zone, const Uuid& parent) {
    return newEntryKeyWithRenumber(tx, db, day, zone, [&]() -> OrderKey {
        const std::vector<TaskWrapper> items = dayItemsBySeq(tx, db, day, zone);
        const auto parentAt =
            std::find_if(items.begin(), items.end(), [&](const TaskWrapper& w) { return w.uuid() == parent; });
        if (parentAt == items.end()) throw StateError("No element");
        const std::int64_t parentKey = parentAt->seq();
        std::vector<TaskWrapper> children;
        for (const TaskWrapper& w : items)
            if (w.parentId() == parent) children.push_back(w);
        OrderKey k{parentKey + kFirstKeyOfEmptyDay, false};
        // Halfway between the parent and its first open child, not between 0 and that child: the
        // clamp below would otherwise give every further sub-task the same key.
        if (!children.empty())
            k = orderKeyBeforeFirstOpen(children, children.front().seq() > parentKey ? std::optional(parentKey)
                                                                                     : std::nullopt);
        if (k.key < parentKey) k.key = parentKey + kFirstKeyOfEmptyDay / 2;
        return k;
    });
}

}  // namespace ksv
