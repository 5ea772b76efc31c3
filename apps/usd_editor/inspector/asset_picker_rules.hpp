#pragma once

// What the asset picker offers a pointer of a kind: which scene assets,
// project files and Store items can fill it, in which order, and how a scene
// asset is linked to the project file or Store item it came from. Pure: the
// lists are rebuilt from the model each time the picker opens or changes.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/model/document/client_document_snapshot.hpp"
#include "apps/usd_editor/records/asset_record.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"
#include "apps/usd_editor/records/store_records.hpp"

namespace tovel::editor {

// The symbol name of a pointer kind (compared without case); `store` gives
// the filled forms and "bag.fill" for an unknown kind.
std::string assetPointerIcon(std::string_view kind, bool store);
// Backslashes made "/", leading "../" dropped, then one "./"; from the last
// "/Assets/" on the part that begins "Assets/"; else a leading "/" dropped.
std::string normalizedPickerAssetPath(std::string_view path);
// The rule for project files (kind words compared exactly, as listed).
bool projectAssetMatchesPointerKind(const ProjectAssetItem& asset, std::string_view pointerKind);
// The rule for scene assets and Store items: equal without case, or both
// of texture/image, or both of sound/audio.
bool assetKindMatchesPointerKind(std::string_view entryKind, std::string_view pointerKind);

struct ProjectPickerCandidates {
    // Sorted by name, case-insensitive and stable; pointers into the inputs.
    std::vector<const UsdAsset*> scene;
    std::vector<const ProjectAssetItem*> project;
    // Normalised project path -> the first project candidate of it.
    std::map<std::string, const ProjectAssetItem*> projectByNormalizedPath;
    // Store URI -> the first Store item of it.
    std::map<std::string, const StoreCatalogItem*> storeByURI;

    // The project file a scene asset was imported from (by its source).
    const ProjectAssetItem* linkedProjectAsset(const UsdAsset& asset) const;
    // Only for a "tovel-store://" URI.
    const StoreCatalogItem* linkedStoreItem(const UsdAsset& asset) const;
};

// The inputs must outlive the result.
ProjectPickerCandidates projectPickerCandidates(const std::vector<UsdAsset>& stageAssets,
                                                const EditorClientDocumentSnapshot& snapshot,
                                                std::string_view pointerKind);
// In the snapshot's order.
std::vector<const StoreCatalogItem*> storePickerCandidates(const EditorClientDocumentSnapshot& snapshot,
                                                           std::string_view pointerKind);

// The tabs' texts when nothing can fill the pointer.
std::string emptyProjectPickerText(std::string_view kind);
std::string emptyStorePickerText(std::string_view kind);

// What picking a scene asset writes: its path, else its source ("" when both
// are empty: nothing can be written).
std::string scenePickValue(const UsdAsset& asset);

}  // namespace tovel::editor
