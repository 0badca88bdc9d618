/*
 * Turns the database's pending-row stream into a counted one; the mapping callback owns the count,
 * so a rebuilt provider starts again at 1.
 */
#include "sync/sync_trigger_provider.hpp"

#include <memory>

#include "app/app_providers.hpp"
#include "database/app_database.hpp"
#include "database/sync_dao.hpp"

namespace ksv {

const StreamProvider<std::uint64_t> syncTriggerProvider("syncTriggerProvider", [](Ref ref) {
    auto serial = std::make_shared<std::uint64_t>(0);
    return mapStream(ref.watch(databaseProvider)->syncDao().watchHasPending(),
                     [serial](const std::monostate&) { return ++*serial; });
});

}  // namespace ksv
