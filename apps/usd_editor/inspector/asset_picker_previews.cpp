/*
 * Decides what a candidate's row or tile draws, as plain values that no widget is needed for. A
 * stage asset is tried as a material, then as its linked project file, then as its linked Store
 * item, and last as a bare symbol. The caller looks the links up beforehand and passes null where
 * there is none.
 */
#include "apps/usd_editor/inspector/asset_picker_previews.hpp"

#include "apps/usd_editor/inspector/asset_picker_rules.hpp"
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

AssetPickerPreview stageAssetPickerPreview(const UsdAsset& asset, const ProjectAssetItem* projectAsset,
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
    // With both links given, the project file wins. It is copied into the result, so the preview
    // does not depend on the pointer afterwards.
    if (projectAsset) return ProjectAssetPickerPreview{*projectAsset, cornerRadius, true};
    if (storeItem) return storeAssetPickerPreview(*storeItem, cornerRadius, scope);
    // Without a link there is no key or query to set, just the outline symbol in the placeholder
    // colour: a "mesh" gets "shippingbox". Materials have already returned above.
    AssetPreviewSpec spec;
    spec.systemName = assetPointerIcon(asset.kind, false);
    spec.tint = scope.palette.color(QPalette::PlaceholderText);
    spec.cornerRadius = cornerRadius;
    return spec;
}

}  // namespace tovel::editor
