#pragma once

// The built-in store: a fixed list of items that scenes name by URI
// ("tovel-store://" + kind + "/" + slug). Built anew on every call.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

struct StoreCatalogItem {
    std::string uri;
    std::string kind;
    std::string name;
    std::string description;
    std::string source;
    float price = 0.0f;
    std::array<float, 3> dimensions{0.75f, 0.75f, 0.75f};
};

// The 21 items in catalog order.
[[nodiscard]] std::vector<StoreCatalogItem> store_catalog();

// The item whose URI equals `uri` byte for byte.
[[nodiscard]] std::optional<StoreCatalogItem> store_catalog_item(std::string_view uri);

}  // namespace tovel
