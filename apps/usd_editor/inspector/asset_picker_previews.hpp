#pragma once

// Which preview a picker entry shows: a stage asset, a Store item or a
// project file, each as the preview tile's key, request, fallback symbol
// and tint. A material is always drawn as a material (even when it came
// from a project file or the Store), and without a requested picture while
// its creation is still pending; a stage asset linked to a project file
// looks exactly like that file in the project pane, one linked to a Store
// item like the item.
// Keys carry the scope prefix, so projects and workspaces never share one.

#include <optional>
#include <set>
#include <string>
#include <variant>

#include <QPalette>

#include "apps/usd_editor/model/previews/asset_preview_specs.hpp"
#include "apps/usd_editor/records/asset_record.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"
#include "apps/usd_editor/records/store_records.hpp"

namespace tovel::editor {

// Rows round their previews by 5 points, tiles by 7.
inline constexpr double kPickerRowPreviewRadius = 5;
inline constexpr double kPickerTilePreviewRadius = 7;

struct AssetPickerPreviewScope {
    std::string prefix;
    // Stage assets whose creation is queued and not yet confirmed.
    std::set<std::string> pendingCreatedPaths;
    QPalette palette;
};

// A project file shown by its own preview, the one the project pane draws
// (a script's opening lines, else its picture with its symbol as
// fallback), with these corners.
struct ProjectAssetPickerPreview {
    ProjectAssetItem asset;
    double cornerRadius = 0;
    bool previewEnabled = true;

    bool operator==(const ProjectAssetPickerPreview&) const = default;
};
// What a picker entry shows: a picture of its own (a stage material, a
// Store item, a kind's symbol) or a project file's preview.
using AssetPickerPreview = std::variant<AssetPreviewSpec, ProjectAssetPickerPreview>;

AssetPreviewSpec storeAssetPickerPreview(const StoreCatalogItem& item, double cornerRadius,
                                         const AssetPickerPreviewScope& scope);
AssetPickerPreview stageAssetPickerPreview(const UsdAsset& asset, const ProjectAssetItem* projectAsset,
                                           const StoreCatalogItem* storeItem, double cornerRadius,
                                           const AssetPickerPreviewScope& scope);

}  // namespace tovel::editor
