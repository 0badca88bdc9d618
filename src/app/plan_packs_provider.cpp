/*
 * Watches the filter and the database together, so switching the include-deleted choice replaces
 * the running package query with one using the new flag.
 */
#include "app/plan_packs_provider.hpp"

#include "app/app_providers.hpp"
#include "app/filter_providers.hpp"
#include "database/app_database.hpp"
#include "database/plan_pack_dao.hpp"

namespace ksv {

const StreamProvider<std::vector<PlanPack>> planPacksProvider("planPacksProvider", [](Ref ref) {
    const bool includeDeleted = ref.watch(filterProvider).includeDeleted;
    return ref.watch(databaseProvider)->planPackDao().watchPacks(includeDeleted);
});

}  // namespace ksv
