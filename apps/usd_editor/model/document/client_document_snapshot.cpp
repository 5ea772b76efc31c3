#include "apps/usd_editor/model/document/client_document_snapshot.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "apps/usd_editor/model/stage_normalisation.hpp"
#include "apps/usd_editor/records/collation.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

constexpr std::string_view kStorePrefix = "tovel-store://";

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool before(std::string_view a, std::string_view b) { return localizedCaseInsensitiveCompare(a, b) < 0; }

std::vector<std::string> pathSuffixes(std::string_view reference) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= reference.size()) {
        const auto slash = reference.find('/', start);
        const auto end = slash == std::string_view::npos ? reference.size() : slash;
        if (end > start) pieces.push_back(reference.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    std::vector<std::string> suffixes;
    for (std::size_t first = 0; first < pieces.size(); ++first) {
        std::string suffix;
        for (std::size_t i = first; i < pieces.size(); ++i) {
            if (i > first) suffix += '/';
            suffix += pieces[i];
        }
        suffixes.push_back(std::move(suffix));
    }
    return suffixes;
}

std::string nameStem(std::string_view name) {
    std::string_view last = name;
    std::size_t end = name.size();
    while (end > 0 && name[end - 1] == '/') --end;
    if (end > 0) {
        const auto slash = name.substr(0, end).rfind('/');
        last = name.substr(slash == std::string_view::npos ? 0 : slash + 1, end - (slash == std::string_view::npos ? 0 : slash + 1));
    }
    const auto dot = last.rfind('.');
    if (dot != std::string_view::npos && dot != 0) last = last.substr(0, dot);
    return path_text::asciiLowercased(last);
}

// Keys claimed by two different assets become ambiguous and match nothing.
struct ClaimIndex {
    TextMap<UsdAsset> assets;
    std::unordered_set<std::string> ambiguous;

    void claim(const UsdAsset& asset, const std::string& key) {
        if (key.empty() || ambiguous.count(key) != 0) return;
        const auto found = assets.find(key);
        if (found != assets.end() && found->second.id != asset.id) {
            assets.erase(found);
            ambiguous.insert(key);
            return;
        }
        assets.insert_or_assign(key, asset);
    }
    const UsdAsset* find(const std::string& key) const {
        const auto found = assets.find(key);
        return found == assets.end() ? nullptr : &found->second;
    }
};

bool validCenter(const std::vector<double>& values) {
    return values.size() >= 3 && std::isfinite(values[0]) && std::isfinite(values[1]) && std::isfinite(values[2]);
}

bool validDimensions(const std::vector<double>& values) {
    return validCenter(values) && values[0] > 0.0001 && values[1] > 0.0001 && values[2] > 0.0001;
}

std::array<double, 3> firstThree(const std::vector<double>& values) { return {values[0], values[1], values[2]}; }

bool isAudioAsset(const ProjectAssetItem& item) {
    const std::string kind = path_text::asciiLowercased(item.kind);
    if (kind == "audio" || kind == "sound") return true;
    const std::string extension = path_text::asciiLowercased(path_text::extension(item.path));
    for (const std::string_view audio : {"aac", "aif", "aiff", "caf", "m4a", "mp3", "wav", "wave"}) {
        if (extension == audio) return true;
    }
    return false;
}

}  // namespace

std::string normalizedAssetReference(std::string_view reference) {
    std::string text = path_text::normalizedSeparators(reference);
    std::size_t start = 0;
    for (;;) {
        if (text.compare(start, 2, "./") == 0) start += 2;
        else if (start < text.size() && text[start] == '/') start += 1;
        else break;
    }
    return text.substr(start);
}

std::string normalizedAssetKind(std::string_view kind) {
    std::string lowered = path_text::asciiLowercased(trimmedWhitespace(kind));
    if (lowered == "model" || lowered == "fbx") return "mesh";
    if (lowered == "audio") return "sound";
    return lowered;
}

std::vector<UsdAsset> sortedMaterialAssets(const std::vector<UsdAsset>& assets) {
    std::vector<UsdAsset> materials;
    for (const auto& asset : assets) {
        if (path_text::asciiLowercased(asset.kind) == "material") materials.push_back(asset);
    }
    std::stable_sort(materials.begin(), materials.end(),
                     [](const UsdAsset& a, const UsdAsset& b) { return before(a.name, b.name); });
    return materials;
}

ProjectAssetStageMatches projectAssetStageMatches(const std::vector<ProjectAssetItem>& projectAssets,
                                                  const std::vector<UsdAsset>& stageAssets) {
    ClaimIndex byPath, byReference, byName, byStore;
    for (const auto& asset : stageAssets) {
        const std::string kind = normalizedAssetKind(asset.kind);
        byPath.claim(asset, asset.path);
        const bool fromStore = startsWith(asset.storeURI, kStorePrefix);
        for (const auto& suffix : pathSuffixes(normalizedAssetReference(asset.source))) {
            if (fromStore) byStore.claim(asset, suffix);
            byReference.claim(asset, kind + "|" + suffix);
        }
        byName.claim(asset, kind + "|" + nameStem(asset.name));
    }
    ProjectAssetStageMatches result;
    for (const auto& item : projectAssets) {
        const std::string kind = normalizedAssetKind(item.kind);
        const std::string reference = normalizedAssetReference(item.path);
        const UsdAsset* match = byPath.find(std::string(trimmedWhitespace(item.assetPath.value_or(""))));
        if (match == nullptr) match = byReference.find(kind + "|" + reference);
        if (match == nullptr) match = byName.find(kind + "|" + nameStem(item.name));
        if (match != nullptr) result.matches.insert_or_assign(item.path, *match);
        if (const UsdAsset* linked = byStore.find(reference)) result.storeLinks.insert_or_assign(item.path, *linked);
    }
    return result;
}

TextMap<EditorViewportDropBounds> projectAssetDropBounds(const std::vector<ProjectAssetItem>& projectAssets,
                                                         const std::vector<UsdAsset>& stageAssets) {
    ClaimIndex byReference, byName;
    for (const auto& asset : stageAssets) {
        if (normalizedAssetKind(asset.kind) != "mesh") continue;
        for (const auto& suffix : pathSuffixes(normalizedAssetReference(asset.source))) {
            byReference.claim(asset, "mesh|" + suffix);
        }
        byName.claim(asset, "mesh|" + nameStem(asset.name));
    }
    TextMap<EditorViewportDropBounds> result;
    result.reserve(projectAssets.size());
    for (const auto& item : projectAssets) {
        EditorViewportDropBounds bounds;
        if (isAudioAsset(item)) {
            bounds.dimensions = {0.24, 0.24, 0.24};
        } else if (item.boundsCenter && item.boundsDimensions && validCenter(*item.boundsCenter) &&
                   validDimensions(*item.boundsDimensions)) {
            bounds.center = firstThree(*item.boundsCenter);
            bounds.dimensions = firstThree(*item.boundsDimensions);
            bounds.assetId = item.runtimeAssetId.value_or(0);
            bounds.contentHash = item.contentHash.value_or(0);
            bounds.contentURL = item.contentUrl.value_or("");
        } else {
            const std::string kind = normalizedAssetKind(item.kind);
            const std::string referenceKey = kind + "|" + normalizedAssetReference(item.path);
            const UsdAsset* stage = byReference.find(referenceKey);
            // Only an absent reference key falls back to the name; an ambiguous
            // one counts as absent too, since it is not in the map.
            if (stage == nullptr) stage = byName.find(kind + "|" + nameStem(item.name));
            if (stage != nullptr && stage->hasBoundsMetadata && validCenter(stage->boundsCenter) &&
                validDimensions(stage->boundsDimensions)) {
                bounds.center = firstThree(stage->boundsCenter);
                bounds.dimensions = firstThree(stage->boundsDimensions);
                bounds.assetId = stage->id;
            } else if (item.kind == "USD") {
                bounds.dimensions = {1.0, 1.0, 1.0};
            }
        }
        result.insert_or_assign(item.path, std::move(bounds));
    }
    return result;
}

void indexPrims(const std::vector<UsdPrimDetail>& prims, TextMap<UsdPrimDetail>& byPath,
                TextMap<UsdPrimDetail>& byEntityPath) {
    byPath.clear();
    byEntityPath.clear();
    byPath.reserve(prims.size());
    byEntityPath.reserve(prims.size());
    for (const auto& prim : prims) {
        byPath.insert_or_assign(prim.path, prim);
        if (!prim.entityPath.empty()) byEntityPath.insert_or_assign(prim.entityPath, prim);
    }
}

EditorClientDocumentSnapshot makeSnapshot(const StageInspection& stage,
                                          const std::vector<ProjectAssetItem>& projectAssets) {
    EditorClientDocumentSnapshot snapshot;
    snapshot.stage = stage;
    snapshot.projectAssets = projectAssets;
    std::stable_sort(snapshot.projectAssets.begin(), snapshot.projectAssets.end(),
                     [](const ProjectAssetItem& a, const ProjectAssetItem& b) {
                         if (a.folder != b.folder) return before(a.folder, b.folder);
                         return before(a.name, b.name);
                     });
    for (const auto& item : snapshot.projectAssets) {
        snapshot.projectAssetsByPath.try_emplace(item.path, item);  // a repeated path: the first wins
        snapshot.projectAssetsByFolder[item.folder].push_back(item);
    }
    for (auto& [folder, items] : snapshot.projectAssetsByFolder) {
        std::stable_sort(items.begin(), items.end(),
                         [](const ProjectAssetItem& a, const ProjectAssetItem& b) { return before(a.name, b.name); });
    }
    snapshot.projectAssetDropBoundsByPath = projectAssetDropBounds(snapshot.projectAssets, stage.assets);
    snapshot.projectFolders.clear();
    for (const auto& item : snapshot.projectAssets) {
        if (std::find(snapshot.projectFolders.begin(), snapshot.projectFolders.end(), item.folder) ==
            snapshot.projectFolders.end()) {
            snapshot.projectFolders.push_back(item.folder);
        }
    }
    std::stable_sort(snapshot.projectFolders.begin(), snapshot.projectFolders.end(),
                     [](const std::string& a, const std::string& b) {
                         return before(clientDocumentFolderDisplayName(a), clientDocumentFolderDisplayName(b));
                     });
    if (snapshot.projectFolders.empty()) snapshot.projectFolders.emplace_back();
    snapshot.materialAssets = sortedMaterialAssets(stage.assets);
    for (const auto& material : snapshot.materialAssets) snapshot.materialAssetsByPath.try_emplace(material.path, material);
    indexPrims(stage.prims, snapshot.primsByPath, snapshot.primsByEntityPath);
    indexHierarchy(stage.rootPrims, snapshot.hierarchyNodesByPath, snapshot.defaultCollapsedHierarchyPaths,
                   [](const std::string&) { return true; });
    auto matches = projectAssetStageMatches(snapshot.projectAssets, stage.assets);
    snapshot.stageAssetsByProjectAssetPath = std::move(matches.matches);
    snapshot.storeLinkedStageAssetsByProjectAssetPath = std::move(matches.storeLinks);
    snapshot.sortedStoreItems = stage.storeCatalog;
    std::stable_sort(snapshot.sortedStoreItems.begin(), snapshot.sortedStoreItems.end(),
                     [](const StoreCatalogItem& a, const StoreCatalogItem& b) { return before(a.name, b.name); });
    for (const auto& item : snapshot.sortedStoreItems) snapshot.storeItemsByURI.try_emplace(item.uri, item);
    return snapshot;
}

}  // namespace tovel::editor
