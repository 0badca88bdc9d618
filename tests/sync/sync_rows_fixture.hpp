// Helpers of the tests of the delta pass's row work: a database on a real file, pages of
// downloaded changes applied as the engine applies them, and the stored rows read back in their
// portable form (times as integers, uuids as base64, the status by name).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/app_database.hpp"
#include "database/device_dao.hpp"
#include "database/portable_row.hpp"
#include "database/sync_dao.hpp"
#include "platform/preference_store.hpp"
#include "platform/run.hpp"
#include "support/test_env.hpp"
#include "sync/change_batch.hpp"
#include "sync/sync_records.hpp"

namespace ksv::test {

class SyncRowsFixture : public ::testing::Test {
protected:
    static DownloadChange change(std::string entity, std::string operation, const Uuid& uuid, SyncJson data = SyncJson::object(),
                                 std::int64_t version = 1, std::string by = "peer") {
        DownloadChange c;
        c.entity = std::move(entity);
        c.operation = std::move(operation);
        c.uuid = uuid;
        c.data = std::move(data);
        c.version = version;
        c.lastModifiedBy = std::move(by);
        return c;
    }

    // One page in one transaction, with the cursor for the sync server row.
    void applyPage(const std::vector<DownloadChange>& changes, std::int64_t cursor = 7) {
        const std::string appId = syncServerAppId();
        runUntilComplete(db->transaction([&](Tx& tx) -> Task<void> {
            co_await applyChangeBatch(tx, *db, changes, cursor, appId, preferences.get());
        }));
    }

    std::string syncServerAppId() {
        auto row = runUntilComplete(db->deviceDao().syncServer());
        return row ? row->appId : std::string();
    }
    std::optional<std::int64_t> syncServerDownloadCursor() {
        auto row = runUntilComplete(db->deviceDao().syncServer());
        return row ? row->lastDownloadAt : std::nullopt;
    }

    void exec(const std::string& sql) {
        runUntilComplete(db->run([&](Tx& tx) { tx.execute(sql); }));
    }

    // Every row of a synced table in its portable form, in rowid order (a task without its
    // notification id).
    std::vector<SyncJson> rowsOf(std::string_view table) {
        return runUntilComplete(db->run([&](Tx& tx) {
            std::vector<SyncJson> out;
            const auto add = [&out](const auto& rows) {
                for (const auto& r : rows) out.push_back(rowToJson(r.toColumnMap()));
            };
            if (table == "task_progress_situations") add(db->taskProgressSituations().select(tx));
            if (table == "plan_packages") add(db->planPackages().select(tx));
            if (table == "plan_categories") add(db->planCategories().select(tx));
            if (table == "plan_infos") add(db->planInfos().select(tx));
            if (table == "independent_tasks") add(db->independentTasks().select(tx));
            if (table == "global_orders") add(db->globalOrders().select(tx));
            if (table == "events_in_day") add(db->eventsInDay().select(tx));
            if (table == "task_progress_logs") add(db->taskProgressLogs().select(tx));
            if (table == "clipping_categories") add(db->clippingCategories().select(tx));
            if (table == "clipping_items") add(db->clippingItems().select(tx));
            return out;
        }));
    }
    // The one row of `table` with this uuid; the test fails when there is none.
    SyncJson rowOf(std::string_view table, const Uuid& uuid) {
        for (auto& r : rowsOf(table))
            if (r.value("uuid", "") == uuid.toJson()) return r;
        ADD_FAILURE() << "no row " << uuid.toString() << " in " << table;
        return SyncJson::object();
    }

    static std::string entityOf(std::string_view table) {
        for (const auto& t : kChangeApplyOrder)
            if (t.table == table) return std::string(t.entity);
        return {};
    }

    test::FakeClockScope clock;
    std::filesystem::path dir = test::freshDir("sync-rows");
    std::unique_ptr<AppDatabase> db = AppDatabase::forPath(dir / "kestrova.db");
    std::shared_ptr<PreferenceStore> preferences = std::make_shared<PreferenceStore>(dir / "prefs.json");
};

}  // namespace ksv::test
