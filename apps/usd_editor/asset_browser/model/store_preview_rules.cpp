/*
 * Builds the texts and the overlay position for Store previews from the cart items. The toolbar
 * total and each row's count go through the same usageCount(), so the rows add up to the toolbar's
 * number.
 */
#include "apps/usd_editor/asset_browser/model/store_preview_rules.hpp"

#include <algorithm>

namespace tovel::editor {

namespace {

// An item without usages still counts as one: items with 0, 1 and 3 usages total 5.
int usageCount(const CartItem& item) { return std::max(1, static_cast<int>(item.usages.size())); }

}  // namespace

int storePreviewUsageCount(const std::vector<CartItem>& cartItems) {
    int count = 0;
    for (const CartItem& item : cartItems) count += usageCount(item);
    return count;
}

std::optional<std::string> storePreviewsToolbarLabel(const std::vector<CartItem>& cartItems) {
    if (cartItems.empty()) return std::nullopt;
    return "Store Previews " + std::to_string(storePreviewUsageCount(cartItems));
}

StorePreviewRowTexts storePreviewRowTexts(const CartItem& item) {
    StorePreviewRowTexts texts;
    texts.symbol = item.kind == "material" ? "paintbrush.fill" : "shippingbox.fill";
    texts.name = item.name;
    const int n = usageCount(item);
    texts.count = std::to_string(n) + (n == 1 ? " preview" : " previews");
    for (std::size_t i = 0; i < item.usages.size(); ++i) {
        if (i > 0) texts.usages += ", ";
        texts.usages += item.usages[i];
    }
    return texts;
}

double storePreviewOverlayCenterY(double viewportHeight) {
    // A height of 1000 gives 620. A height of 100 gives 92, because both terms are raised to 92.
    return std::min(std::max(92.0, 0.62 * viewportHeight), std::max(92.0, viewportHeight - 44.0));
}

}  // namespace tovel::editor
