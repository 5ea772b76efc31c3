#pragma once

// The built-in store: a fixed list of items that scenes name by URI
// ("tovel-store://" + kind + "/" + slug). Built anew on every call.

#include "engine/core/mesh/mesh_geometry.hpp"
#include "engine/core/scene/material_payload.hpp"
#include "pipeline/prim/store_uri.hpp"
#include "pipeline/scene/source_scene.hpp"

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
    Material material;  // a material row's values; a default material for the others
    std::array<float, 3> dimensions{0.75f, 0.75f, 0.75f};
};

// The 21 items in catalog order (a mesh row that pointed at one machine's
// model file is left out).
[[nodiscard]] std::vector<StoreCatalogItem> store_catalog();

// The item whose URI equals `uri` byte for byte.
[[nodiscard]] std::optional<StoreCatalogItem> store_catalog_item(std::string_view uri);

// A box of the given full size: 24 vertices, 36 indices, faces counter-clockwise
// seen from outside.
[[nodiscard]] MeshGeometry make_store_box_geometry(const std::array<float, 3>& dimensions);

// The source asset of a material or mesh item, with its cooked payload.
[[nodiscard]] std::optional<SourceAsset> store_source_asset(std::string_view uri);

}  // namespace tovel
