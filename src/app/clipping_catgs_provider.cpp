/*
 * Ties the category DAO's live query to the database provider through watch, so the stream comes
 * from the database currently provided.
 */
#include "app/clipping_catgs_provider.hpp"

#include "app/app_providers.hpp"
#include "database/app_database.hpp"
#include "database/clipping_category_dao.hpp"

namespace ksv {

const StreamProvider<std::vector<ClippingCatg>> clippingCatgsProvider("clippingCatgsProvider", [](Ref ref) {
    return ref.watch(databaseProvider)->clippingCategoryDao().watchCategoriesWithCounts();
});

}  // namespace ksv
