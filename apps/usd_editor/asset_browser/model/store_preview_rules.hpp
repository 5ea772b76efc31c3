#pragma once

// What the Store previews' toolbar button, sheet and viewport overlay show:
// a Store item placed in the scene before it was added to the project. No
// widgets.

#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/records/store_records.hpp"

namespace tovel::editor {

// Every cart item counts at least once, so the count never falls below the
// number of items shown.
int storePreviewUsageCount(const std::vector<CartItem>& cartItems);

// "Store Previews 5"; none while nothing is previewed (no button at all).
std::optional<std::string> storePreviewsToolbarLabel(const std::vector<CartItem>& cartItems);

// One sheet row's texts: "1 preview", "3 previews"; the usages joined.
struct StorePreviewRowTexts {
    std::string symbol;  // "paintbrush.fill" for a "material" (exactly), else "shippingbox.fill"
    std::string name;
    std::string count;
    std::string usages;
};
StorePreviewRowTexts storePreviewRowTexts(const CartItem& item);

// The overlay's centre from the viewport's top: low in the viewport, never
// nearer the top than 92.
double storePreviewOverlayCenterY(double viewportHeight);

}  // namespace tovel::editor
