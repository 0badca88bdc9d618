// Rows the day-data tests store: a potential task of a fresh every-day plan, and an entry's
// stored order key.
#pragma once

#include "database/p_task_dao.hpp"
#include "database/sql_condition.hpp"
#include "support/day_generation_fixture.hpp"

namespace ksv::test {

// A potential task "proposed" on the day with its order row at `seq`; its uuid.
inline Uuid insertDayPotentialTask(AppDatabase& db, CivilDate day, std::int64_t seq = 0) {
    DayPlanRow row;
    row.model = everyDayPlanModel("stretch");
    auto body = [&db, row](Tx& tx) { insertDayPlan(tx, db, row); };
    runSpinning(db.run(body));
    PTask p;
    p.planPk = row.uuid;
    p.whichDay = wallDate(day);
    p.content = "proposed";
    p.seq = seq;
    return runSpinning(db.pTaskDao().insertPTasks({p})).at(0);
}

// The key of the entry's order row (0 without one).
inline std::int64_t storedOrderKey(AppDatabase& db, const Uuid& u) {
    auto body = [u](Tx& tx) {
        std::int64_t key = 0;
        const SqlValue entity[] = {uuidValue(u)};
        tx.query("SELECT seq FROM global_orders WHERE entity_uuid = ?", entity,
                 [&](const ResultRow& r) { key = r.cellAt(0).integer; });
        return key;
    };
    return runSpinning(db.run(body));
}

}  // namespace ksv::test
