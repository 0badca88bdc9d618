// The records a sync conflict can be resolved for, and the sync service's version of one of them:
// its wire entity name and route type, the conversion of the service's JSON into the domain
// record, and "cloud overrides local", which writes that record over the local row.
//
// The conversion reads the service's data into a row of the kind's table and then through the
// table's own row reader, so a record fetched from the cloud reads exactly as a stored one would.
// Keys that are absent or null take the kind's default; a present value of another JSON type is a
// JsonTypeError; a time beyond ±8,640,000,000,000,000 ms an ArgumentError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "model/clipping.hpp"
#include "model/plan.hpp"
#include "model/plan_category.hpp"
#include "model/plan_pack.hpp"
#include "model/progress_debt_model.hpp"
#include "model/task_model.hpp"
#include "platform/task.hpp"
#include "sync/sync_records.hpp"

namespace ksv {

class AppDatabase;

// In the order every operation tests them.
enum class SyncRecordType { planCatg, plan, task, progress, clipping, planPack };

// "planCategories", "planInfos", "independentTasks", "taskProgressSituations", "clippingItems",
// "planPackages".
std::string_view entityNameOf(SyncRecordType type);
// The table the kind is stored in.
std::string_view tableNameOf(SyncRecordType type);
// The route's type text ("catg", "plan", "task", "progress", "clipping", "planPack") and back;
// none for any other text.
std::string_view routeTypeOf(SyncRecordType type);
std::optional<SyncRecordType> syncRecordTypeFromRoute(std::string_view routeType);

using CloudRecord = std::variant<PlanCatg, Plan, TaskModel, ProgressDebtModel, Clipping, PlanPack>;

SyncRecordType recordTypeOf(const CloudRecord& record);

// The six readers of the service's data; `uuid` is the reply's. The sync status is always
// applied.
PlanCatg planCatgFromCloudJson(const SyncJson& data, const Uuid& uuid);
Plan planFromCloudJson(const SyncJson& data, const Uuid& uuid);
TaskModel taskFromCloudJson(const SyncJson& data, const Uuid& uuid);
ProgressDebtModel progressFromCloudJson(const SyncJson& data, const Uuid& uuid);
Clipping clippingFromCloudJson(const SyncJson& data, const Uuid& uuid);
PlanPack planPackFromCloudJson(const SyncJson& data, const Uuid& uuid);

CloudRecord cloudRecordFromJson(SyncRecordType type, const SyncJson& data, const Uuid& uuid);

// What the service holds for a record, as this device could read it: the record, how many of its
// encrypted text values are still envelopes (no key here, or another one), and the data as
// received. A record with sealed values must never be written over readable local text; the
// stored texts that the record reads leniently (a plan's definition, a package's lists, variables,
// a clipping's title info) are written from the data as received, so nothing the record could not
// hold is lost.
struct CloudEntity {
    CloudRecord record;
    std::size_t sealedValues = 0;
    SyncJson data = SyncJson::object();
};

// The number of values under the encrypted field names of `data` that still have the envelope's
// form.
std::size_t countSealedValues(const SyncJson& data);

// The message shown when the cloud version cannot be read on this device.
std::string sealedCloudDataText();
// The message shown when a resolve found no local row to write.
std::string nothingStoredLocallyText();

// Raised by applyCloudToLocal for a cloud version with sealed values; nothing is written.
class SealedCloudDataError : public std::runtime_error {
public:
    SealedCloudDataError() : std::runtime_error(sealedCloudDataText()) {}
};

// Cloud overrides local: one update of the record's row (by uuid) in one transaction, the row
// becoming applied with the cloud's sync fields. A task keeps its local notification id, a plan its
// seq; created_at is never written and no row is inserted. Returns the number of rows written (0
// when no local row has the uuid). SealedCloudDataError when `cloud` still holds envelopes.
Task<std::int64_t> applyCloudToLocal(CloudEntity cloud, AppDatabase& db);

}  // namespace ksv
