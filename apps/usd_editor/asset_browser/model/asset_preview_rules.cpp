/*
 * Decides how an asset's preview is keyed, requested and displayed. projectAssetPreviewSpec()
 * settles scripts first and returns early; for the rest it picks the tint kind, which then decides
 * preview support, and treats USD files apart from others for refreshing and disk storage. The
 * functions keep no state, so equal arguments give equal results.
 */
#include "apps/usd_editor/asset_browser/model/asset_preview_rules.hpp"

#include "apps/usd_editor/model/catalog/asset_classes.hpp"
#include "apps/usd_editor/model/previews/asset_content_urls.hpp"
#include "apps/usd_editor/model/project_asset_kinds.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

namespace {

// Looks at the end of the lowercased path, so "Scenes/Main.USDA" matches. A ".usdz" path does not,
// and is treated like an ordinary file.
bool isUsdFile(std::string_view path) {
    const std::string lower = path_text::asciiLowercased(path);
    for (const std::string_view extension : {".usd", ".usda", ".usdc"}) {
        if (lower.size() >= extension.size() && lower.compare(lower.size() - extension.size(), extension.size(), extension) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// A step in either epoch changes the text even when the preview key stays the same, and the
// address separates views that share a key but hold different states.
std::string assetPreviewRequestIdentity(const std::string& previewKey, std::int64_t viewEpoch,
                                        std::int64_t stateEpoch, std::uintptr_t stateAddress) {
    return previewKey + "|epoch:" + std::to_string(viewEpoch) + "|targeted:" + std::to_string(stateEpoch) + "|" +
           std::to_string(stateAddress);
}

AssetPreviewDisplay assetPreviewDisplay(bool previewEnabled, bool hasImage, bool pending) {
    if (!previewEnabled) return AssetPreviewDisplay::symbol;
    // Checked before pending, so a picture already held stays up while a newer one loads.
    if (hasImage) return AssetPreviewDisplay::image;
    return pending ? AssetPreviewDisplay::placeholder : AssetPreviewDisplay::symbol;
}

ProjectAssetPreviewSpec projectAssetPreviewSpec(const ProjectAssetItem& asset, bool previewEnabled,
                                                const std::string& scopePrefix, const std::string& cacheKey,
                                                std::int64_t composedRefreshEpoch, std::string symbol) {
    ProjectAssetPreviewSpec spec;
    spec.systemName = std::move(symbol);
    // A script leaves here with the defaults for the rest: preview disabled, no query, epoch 0.
    if (path_text::asciiLowercased(asset.kind) == "script") {
        spec.script = true;
        spec.tintKind = asset.kind;
        spec.stateKey = scriptAssetPreviewKey(asset, scopePrefix);
        spec.previewKey = spec.stateKey;
        return spec;
    }
    const std::optional<ProjectAssetClassType> type = projectAssetClassType(asset);
    // An asset without a class type keeps its own kind. A USD file of class material gets
    // "Material", so its tint and its support follow the class.
    if (!type) {
        spec.tintKind = asset.kind;
    } else if (*type == ProjectAssetClassType::material) {
        spec.tintKind = "Material";
    } else {
        spec.tintKind = projectAssetSourceKind(*type).value_or(asset.kind);
    }
    const bool usdFile = isUsdFile(asset.path);
    spec.previewKey = cacheKey;
    // Built from scope and path without the cache key, so the state stays the same when the cache
    // key changes.
    spec.stateKey = projectAssetPreviewStateKey(scopePrefix, asset.path);
    spec.query = projectAssetPreviewQuery(asset);
    spec.previewEnabled = previewEnabled && assetPreviewSupported(spec.tintKind);
    // A USD file can compose other layers, so its picture can go stale while the file is
    // unchanged. It therefore follows the composed epoch and is not kept on disk.
    spec.refreshEpoch = usdFile ? composedRefreshEpoch : 0;
    spec.persistToDisk = !usdFile;
    return spec;
}

std::string scriptAssetPreviewKey(const ProjectAssetItem& asset, const std::string& scopePrefix) {
    return scopePrefix + "|" + asset.path;
}

}  // namespace tovel::editor
