#include "apps/usd_editor/inspector/asset_picker_previews.hpp"

#include "apps/usd_editor/asset_browser/model/asset_preview_rules.hpp"
#include "apps/usd_editor/inspector/asset_picker_rules.hpp"
#include "apps/usd_editor/model/previews/asset_content_urls.hpp"
#include "apps/usd_editor/project_pane/project_browser_rules.hpp"
#include "apps/usd_editor/project_pane/project_symbols.hpp"
#include "apps/usd_editor/records/path_text.hpp"

namespace tovel::editor {

AssetPreviewSpec storeAssetPickerPreview(const StoreCatalogItem& item, double cornerRadius,
                                         const AssetPickerPreviewScope& scope) {
    AssetPreviewSpec spec;
    spec.previewKey = storeItemPreviewKey(scope.prefix, item.uri);
    spec.stateKey = spec.previewKey;
    spec.queryItems = previewQueryItems(storeItemPreviewQuery(item));
    spec.systemName = storeAssetIcon(item.kind);
    spec.tint = projectAssetTintColor(storeAssetTint(item.kind), scope.palette);
    spec.cornerRadius = cornerRadius;
    spec.previewEnabled = storeItemPreviewEnabled(item);
    return spec;
}

AssetPreviewSpec stageAssetPickerPreview(const UsdAsset& asset, const ProjectAssetItem* projectAsset,
                                         const StoreCatalogItem* storeItem, double cornerRadius,
                                         const AssetPickerPreviewScope& scope) {
    if (path_text::asciiLowercased(asset.kind) == "material") {
        AssetPreviewSpec spec;
        spec.previewKey = materialAssetPreviewKey(asset, std::string(scope.prefix));
        spec.stateKey = spec.previewKey;
        spec.queryItems = previewQueryItems(materialAssetPreviewQuery(asset));
        spec.systemName = "paintbrush.fill";
        spec.tint = colorFromMaterial(asset);
        spec.cornerRadius = cornerRadius;
        spec.previewEnabled = !scope.pendingCreatedPaths.contains(asset.path);
        return spec;
    }
    if (projectAsset) return projectAssetPickerPreview(*projectAsset, cornerRadius, true, scope);
    if (storeItem) return storeAssetPickerPreview(*storeItem, cornerRadius, scope);
    AssetPreviewSpec spec;
    spec.systemName = assetPointerIcon(asset.kind, false);
    spec.tint = scope.palette.color(QPalette::PlaceholderText);
    spec.cornerRadius = cornerRadius;
    return spec;
}

std::optional<ProjectAssetItem> pickerScriptPreview(const ProjectAssetItem* projectAsset, const UsdAsset* stageAsset) {
    if (!projectAsset || path_text::asciiLowercased(projectAsset->kind) != "script") return std::nullopt;
    if (stageAsset && path_text::asciiLowercased(stageAsset->kind) == "material") return std::nullopt;
    return *projectAsset;
}

AssetPreviewSpec projectAssetPickerPreview(const ProjectAssetItem& asset, double cornerRadius, bool previewEnabled,
                                           const AssetPickerPreviewScope& scope) {
    AssetPreviewSpec spec;
    spec.previewKey = projectAssetPreviewKey(scope.prefix, asset);
    // The pane's tile and the inspector hold this asset's picture under the
    // same state, so an edit that marks it stale refreshes the picker too.
    // That state is then filled under the pane's policy alone: a USD file's
    // picture is made from the stage, so it is never read from or written
    // to the disk copy (a stale one would land in the pane's tile) and it
    // is asked again when the stage's epoch moves.
    const ProjectAssetPreviewSpec pane = projectAssetPreviewSpec(asset, previewEnabled, scope.prefix, spec.previewKey,
                                                                 scope.composedRefreshEpoch, std::string());
    spec.stateKey = projectAssetPreviewStateKey(scope.prefix, asset.path);
    if (!pane.script) {
        spec.refreshEpoch = pane.refreshEpoch;
        spec.persistToDisk = pane.persistToDisk;
    }
    spec.queryItems = previewQueryItems(projectAssetPreviewQuery(asset));
    spec.systemName = projectAssetIcon(asset.kind);
    spec.tint = projectAssetTintColor(projectAssetTint(asset.kind), scope.palette);
    spec.cornerRadius = cornerRadius;
    spec.previewEnabled = previewEnabled && assetPreviewSupported(asset.kind) &&
                          path_text::asciiLowercased(asset.kind) != "script";
    return spec;
}

}  // namespace tovel::editor
