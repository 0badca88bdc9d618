/*
 * Fills a database with fixed, known rows and reads a database file back as text, so that tests
 * can compare what is stored before and after an export or import. The rows are written through
 * the app's own table companions inside one batch, while the dump goes through the sqlite3 tool,
 * so a mistake in the app's reading code cannot hide one in its writing. Both sides are tied by
 * the same table list, which decides what a dump covers.
 */
#include "all_data_rows.hpp"

#include "database/app_database.hpp"
#include "platform/run.hpp"

#include "db_fixture.hpp"

namespace ksv::test {

namespace {
// The same `n` gives the same uuid on every run: 11 becomes 01000000-0000-7000-0000-00000000000b.
// Only the low eight bits of `n` are kept, so 257 would collide with 1.
Uuid rowsUuid(int n) {
    Uuid::Bytes b{};
    b[0] = 0x01;
    b[6] = 0x70;
    b[15] = static_cast<std::uint8_t>(n);
    return Uuid(b);
}
}  // namespace

const std::vector<std::string>& allDataTables() {
    static const std::vector<std::string> tables{
        "events_in_day", "plan_categories", "task_progress_situations", "task_progress_logs", "plan_infos",
        "independent_tasks", "global_orders", "clipping_categories", "clipping_items", "plan_packages"};
    return tables;
}

std::string logicalDump(const std::filesystem::path& file) {
    std::string out;
    // Tables are dumped one by one in list order. A table outside the list, such as
    // potential_tasks, never shows up as a difference and has to be checked separately.
    for (const auto& t : allDataTables()) out += sqliteCli(file, ".dump " + t);
    return out;
}

AllDataRows fillEveryTable(AppDatabase& db) {
    // Positional, in the order the struct declares its members: package gets 1, task 6, day 11.
    // Since the uuids are fixed, a second call on the same file would insert the same ones again.
    AllDataRows r{rowsUuid(1), rowsUuid(2), rowsUuid(3), rowsUuid(4), rowsUuid(5), rowsUuid(6),
                  rowsUuid(7), rowsUuid(8), rowsUuid(9), rowsUuid(10), rowsUuid(11)};
    // Rows that others refer to go in first: package before category, account and plan before the
    // tasks, task before its sub-task and log.
    auto fill = [&db, r](Tx& tx) {
        auto pkg = PlanPackagesCompanion::insert({.uuid = r.package, .name = "Morning", .description = "Routines",
                                                  .seq = 3});
        pkg.updatedAt = 1700000000001;
        pkg.createdAt = 1700000000000;
        pkg.version = 4;
        // The conflict test counts this row too: its total of 5 is the four rows it marks itself
        // plus this package.
        pkg.syncStatus = SyncStatus::conflict;
        pkg.lastModifiedBy = "laptop";
        pkg.enableSync = true;
        pkg.variablesJson = "[{\"name\":\"wake\"}]";
        db.planPackages().insert(tx, pkg);

        auto cat = PlanCategoriesCompanion::insert(
            {.uuid = r.category, .name = "Health", .desc = "", .seq = 1, .closed = false, .deleted = false});
        cat.planPackId = std::optional<Uuid>(r.package);
        cat.variablesJson = "{\"wake\":\"06:30\"}";
        db.planCategories().insert(tx, cat);

        auto acc = TaskProgressSituationsCompanion::insert({.uuid = r.account, .name = "Reading", .desc = "pages",
                                                            .duration = 3600, .times = 2, .mode = "custom_float",
                                                            .seq = 1, .deleted = true});
        acc.floatValue = std::optional<double>(2.0);
        acc.floatSum = 12.5;
        acc.unit = std::optional<std::string>("页");
        db.taskProgressSituations().insert(tx, acc);

        auto plan = PlanInfosCompanion::insert({.uuid = r.plan, .timezone = std::optional<std::string>("Europe/Berlin"),
                                                .seq = 2, .json = "{\"content\":\"Run\"}", .tagsJoined = "sport",
                                                .off = false, .deleted = true, .comment = "soft-deleted"});
        plan.category = std::optional<Uuid>(r.category);
        plan.progressId = std::optional<Uuid>(r.account);
        db.planInfos().insert(tx, plan);

        // Must be the first task inserted, because tests expect it at index 0 of the exported
        // section and at rowid 1. Its null timezone and local time check that the export leaves
        // such members out.
        auto task = IndependentTasksCompanion::insert(
            {.uuid = r.task, .timezone = std::nullopt, .timeType = "floating", .startAtUtc = -1,
             .localDate = std::optional<std::string>("2026-01-02"), .localTime = std::nullopt, .seq = 0,
             .content = "Read 20 pages", .assign = "{}", .tagsJoined = "", .done = true, .deleted = false});
        task.planPk = std::optional<Uuid>(r.plan);
        task.progressId = std::optional<Uuid>(r.account);
        // The document does not carry this number, so the round trip clears it in the source
        // before comparing dumps, and a re-import over the same file must leave 77 in place.
        task.notificationId = std::optional<std::int64_t>(77);
        task.completedAt = std::optional<std::int64_t>(1767312000000);
        task.style = std::optional<std::string>("{\"color\":1}");
        db.independentTasks().insert(tx, task);
        auto sub = IndependentTasksCompanion::insert(
            {.uuid = r.subTask, .timezone = std::optional<std::string>("Asia/Tokyo"), .timeType = "absolute",
             .startAtUtc = 0, .localDate = std::nullopt, .localTime = std::optional<std::string>("07:00"), .seq = 1,
             .content = "Chapter 2 — «notes» 📖", .assign = "{}", .tagsJoined = "a b", .done = false,
             .deleted = false});
        sub.parentId = std::optional<Uuid>(r.task);
        db.independentTasks().insert(tx, sub);

        auto log = TaskProgressLogsCompanion::insert(
            {.uuid = r.log, .progressId = r.account, .delta4duration = -60, .reason = "taskDurationChanged"});
        log.delta4float = std::optional<double>(1.5);
        log.relatedTaskId = std::optional<Uuid>(r.task);
        db.taskProgressLogs().insert(tx, log);

        // The seq is 2^32, one past the unsigned 32-bit range, so narrowing it anywhere on the way
        // would turn it into 0.
        db.globalOrders().insert(
            tx, GlobalOrdersCompanion::insert({.uuid = r.order, .entityType = TaskType::task, .entityUuid = r.task,
                                               .seq = 4294967296}));
        db.eventsInDay().insert(tx, EventsInDayCompanion::insert({.uuid = r.day, .timezone = std::nullopt,
                                                                   .date = "2026-01-02", .planIsUpdated = true}));
        auto clipCat = ClippingCategoriesCompanion::insert({.uuid = r.clippingCategory, .name = "Links", .rules = "[\"http\"]"});
        // The import fills in true when this member is absent, so false shows whether the stored
        // value was really carried.
        clipCat.dedup = false;
        db.clippingCategories().insert(tx, clipCat);
        auto clip = ClippingItemsCompanion::insert({.uuid = r.clipping, .content = "https://example.org"});
        clip.categoryId = std::optional<Uuid>(r.clippingCategory);
        clip.info = "{\"title\":\"Example\"}";
        db.clippingItems().insert(tx, clip);

        // Not part of the document.
        PotentialTask potential;
        // Number 12 is not in the returned rows. The row exists so that a test can see it stay
        // behind when the document is imported elsewhere.
        potential.uuid = rowsUuid(12);
        potential.planPk = r.plan;
        potential.timeType = "floating";
        potential.timezone = potential.localDate = potential.localTime = std::string();
        potential.content = "Maybe";
        db.potentialTasks().insertRow(tx, potential);
    };
    // Blocks until the batch has finished, which keeps the captured `db` reference valid and lets
    // callers dump the file straight away.
    runUntilComplete(db.batch(fill));
    return r;
}

}  // namespace ksv::test
