/*
 * Passes on the account query of the database's DAO, started anew with the current include-deleted
 * flag when the filter or database changes.
 */
#include "app/progress_providers.hpp"

#include "app/app_providers.hpp"
#include "app/filter_providers.hpp"
#include "database/app_database.hpp"
#include "database/progress_dao.hpp"

namespace ksv {

const StreamProvider<std::vector<ProgressDebtModel>> pgrsProvider("pgrsProvider", [](Ref ref) {
    const bool includeDeleted = ref.watch(filterProvider).includeDeleted;
    return ref.watch(databaseProvider)->progressDao().watchAccounts(includeDeleted);
});

}  // namespace ksv
