#pragma once

// What the inspector shows of a scene selection: the primary prim, the
// entities behind the selected prims, the components and attributes all of
// them share, and the catalogue components still to add. Pure functions over
// the stage index, the component catalogue and the store items.

#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/model/document/client_document_snapshot.hpp"
#include "apps/usd_editor/model/stores/selection_stores.hpp"
#include "apps/usd_editor/model/stores/stage_prim_index.hpp"

namespace tovel::editor {

struct StageIndexView {
    const StagePrimIndex& primsByPath;
    const StagePrimIndex& primsByEntityPath;
    const std::vector<UsdComponent>& catalog;
    const TextMap<StoreCatalogItem>& storeItemsByURI;

    // By prim path, then by entity path.
    const UsdPrimDetail* prim(const std::string& path) const;
};

// The first "tovel-store://" value of a "MeshAsset" component that the
// catalogue lists; the prim path is the entity path when there is one.
std::optional<StoreScenePreview> storePreview(const UsdPrimDetail& prim, const TextMap<StoreCatalogItem>& storeItemsByURI);

std::vector<UsdComponent> commonInspectorComponents(const std::vector<UsdPrimDetail>& entities);
std::vector<UsdAttribute> commonSelectedAttributes(const StageIndexView& index, const std::string& primaryPath,
                                                   const std::vector<std::string>& paths);
EditorSelectionSnapshot selectionSnapshot(const StageIndexView& index, const std::string& primaryPath,
                                          const std::vector<std::string>& paths);

}  // namespace tovel::editor
