#pragma once

// Which preview a picker entry shows: a stage asset, a Store item or a
// project file, each as the preview tile's key, request, fallback symbol
// and tint. A material is always drawn as a material (even when it came
// from a project file or the Store), and without a requested picture while
// its creation is still pending; a stage asset linked to a project file
// looks exactly like that file, one linked to a Store item like the item.
// Keys carry the scope prefix, so projects and workspaces never share one.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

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
    // The model's composed-preview epoch when the picker was built: a USD
    // file's picture follows the stage, as in the project pane.
    std::int64_t composedRefreshEpoch = 0;
};

AssetPreviewSpec storeAssetPickerPreview(const StoreCatalogItem& item, double cornerRadius,
                                         const AssetPickerPreviewScope& scope);
AssetPreviewSpec stageAssetPickerPreview(const UsdAsset& asset, const ProjectAssetItem* projectAsset,
                                         const StoreCatalogItem* storeItem, double cornerRadius,
                                         const AssetPickerPreviewScope& scope);
// A project file's own preview: its kind's symbol and tint, a picture only
// when `previewEnabled` and the kind has previews (a script shows text
// elsewhere, never a requested picture).
// The project script whose opening lines an entry shows in place of a
// picture: the entry's own project asset, or the one its stage asset links
// to (a stage material keeps its swatch). None for anything but a script.
std::optional<ProjectAssetItem> pickerScriptPreview(const ProjectAssetItem* projectAsset,
                                                    const UsdAsset* stageAsset = nullptr);
AssetPreviewSpec projectAssetPickerPreview(const ProjectAssetItem& asset, double cornerRadius, bool previewEnabled,
                                           const AssetPickerPreviewScope& scope);

}  // namespace tovel::editor
