// The Store previews' counts and texts and the overlay's placement.

#include <gtest/gtest.h>

#include "apps/usd_editor/asset_browser/model/store_preview_rules.hpp"

namespace tovel::editor {
namespace {

// Pins down the numbers and strings of the Store preview rules by feeding small hand-made carts
// and heights to free functions. One set of three items serves both the totals and the per-row
// texts, so the expected rows must stay in the same order as the items.
CartItem cartItem(std::string kind, std::vector<std::string> usages) {
    // The braces evaluate left to right, so both strings are built from `kind` before it is moved;
    // moving it earlier would leave them without the kind.
    return {"store://" + kind, "Item " + kind, std::move(kind), 3.5, std::move(usages)};
}

TEST(StorePreviewRules, CountsEveryItemAtLeastOnce) {
    const std::vector<CartItem> items{cartItem("mesh", {}), cartItem("Material", {"/World/A"}),
                                      cartItem("material", {"/World/B", "/World/C", "/World/D"})};
    // An item without usages still counts as one: 1 + 1 + 3 = 5.
    EXPECT_EQ(storePreviewUsageCount(items), 5);
    EXPECT_EQ(storePreviewsToolbarLabel(items), "Store Previews 5");
    EXPECT_EQ(storePreviewUsageCount({}), 0);
    EXPECT_EQ(storePreviewsToolbarLabel({}), std::nullopt);

    struct Row {
        std::string symbol, count, usages;
    };
    // The kind is matched with its case: "Material" gets the box symbol, "material" the brush.
    const std::vector<Row> rows{{"shippingbox.fill", "1 preview", ""},
                                {"shippingbox.fill", "1 preview", "/World/A"},
                                {"paintbrush.fill", "3 previews", "/World/B, /World/C, /World/D"}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        const StorePreviewRowTexts texts = storePreviewRowTexts(items[i]);
        EXPECT_EQ(texts.symbol, rows[i].symbol) << i;
        EXPECT_EQ(texts.name, items[i].name);
        EXPECT_EQ(texts.count, rows[i].count) << i;
        EXPECT_EQ(texts.usages, rows[i].usages) << i;
    }
}

TEST(StorePreviewRules, OverlaySitsLowButNeverNearTheTop) {
    // The expected centre is 0.62 of the height but at least 92: 300 gives 186, while 110 would
    // give 68.2 and is raised to 92.
    const std::vector<std::pair<double, double>> cases{{300, 186}, {100, 92}, {0, 92}, {1000, 620}, {110, 92}, {200, 124}};
    for (const auto& [height, centre] : cases) EXPECT_DOUBLE_EQ(storePreviewOverlayCenterY(height), centre) << height;
}

}  // namespace
}  // namespace tovel::editor
