// What a clipping category card shows and opens for each entry of the category list.
#include <gtest/gtest.h>

#include "app/widgets/clipping_category_card.hpp"
#include "platform/texts.hpp"

using namespace ksv;

// The uncategorised entry and a category: icon, name, count (0 too) and the route of the tap.
TEST(ClippingCategoryCardTest, ClippingCategoryCardContentOfEachEntry) {
    ClippingCatg uncategorized;
    uncategorized.itemCount = 3;
    ClippingCatg category;
    category.uuid = Uuid::parse("01890a5d-ac96-774b-bcce-b302099a8057");
    category.name = "Reading list";
    category.itemCount = 0;
    EXPECT_EQ(clippingCategoryCardContent(uncategorized),
              (ClippingCategoryCardContent{"mail-read-symbolic", "Uncategorized", 3, "/clippings/category/uncategorized"}));
    EXPECT_EQ(clippingCategoryCardContent(category),
              (ClippingCategoryCardContent{"folder-symbolic", "Reading list", 0,
                                           "/clippings/category/" + category.uuid->toBase64Url()}));
    AppLocalizations::setCurrent(Language::zh);
    const std::string zhName = clippingCategoryCardContent(uncategorized).name;
    AppLocalizations::setCurrent(Language::en);
    EXPECT_EQ(zhName, "未分类");
}
