#pragma once

// The one list of a project's assets: every asset class becomes a project
// asset (taking over the catalog entry of its source file when the class
// authors that source itself), every other asset file stays a plain asset,
// and the class layers themselves never appear as files.

#include "pipeline/catalog/asset_descriptor_catalog.hpp"
#include "pipeline/catalog/project_asset_catalog.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

struct ComposedProjectAssetRecord : ProjectAssetRecord {
    std::string descriptor_path;  // the class layer's relative path; empty for a plain file
    std::string descriptor_identifier;
    std::string source_asset_path;
    std::string base_identifier;
    std::vector<std::string> lineage;
    std::string composition_identity;
    std::string cook_recipe_key;
    bool is_asset_class = false;
    bool abstract = false;
    bool double_sided = false;
    bool runtime_eligible = false;  // always true for a plain file
    std::vector<AssetDescriptorDiagnostic> diagnostics;
};

struct ComposedProjectAssetCatalog {
    std::vector<ComposedProjectAssetRecord> records;  // by asset_path

    // The first record with that asset path, or null.
    [[nodiscard]] const ComposedProjectAssetRecord* find_by_asset_path(std::string_view asset_path) const;
    // The records that may be used at run time, in catalog order.
    [[nodiscard]] std::vector<ComposedProjectAssetRecord> runtime_assets() const;
};

// Merges the project file catalog of `project_root` with `classes`.
[[nodiscard]] ComposedProjectAssetCatalog compose_project_asset_catalog(const std::filesystem::path& project_root,
                                                                      const AssetDescriptorCatalog& classes);

// Lists the class catalog of `project_root` and composes it.
[[nodiscard]] ComposedProjectAssetCatalog list_composed_project_asset_catalog(const std::filesystem::path& project_root);

}  // namespace tovel
