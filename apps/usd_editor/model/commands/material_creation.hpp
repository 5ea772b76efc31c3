#pragma once

// Creating and removing material assets, and the free names new assets
// take. A scene material is an asset edit under "/World/TovelAssets/",
// shown from a pending record (for under a minute) until the stage lists
// it; a project material class is the server's descriptor operation (see
// ProjectAssetOperations), shown from a pending project asset.
//
// Names still pending count as taken: two materials created in a row are
// "Material" and "Material2", never one replacing the other. GUI thread only.

#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/records/asset_record.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

class EditorModel;

// The base made a prim name ("StoreAsset" when that is empty), then
// numbered from 2 without a separator past every stage asset path and
// pending path under "/World/TovelAssets/".
std::string uniqueTovelAssetName(std::string_view base, const std::vector<UsdAsset>& stageAssets,
                                 const std::vector<std::string>& pendingCreatedPaths);
// "<folder>/<stem>.usda", then "<folder>/<stem> 2.usda" and on, the first
// path no project asset has. Counting goes on past 999 until one is free.
std::string uniqueAssetClassURI(const std::vector<ProjectAssetItem>& projectAssets, std::string_view folder,
                                std::string_view stem);
// The record shown until the stage lists the material.
UsdAsset optimisticMaterialAsset(const std::string& name, std::size_t pendingBefore);

// The new asset's prim path, or "" when refused (a history preview, or a
// queue that refused the edit: its pending record goes with it).
std::string createMaterialAsset(EditorModel& model);
// Only a named material; anything else is ignored without a word.
void removeMaterialAsset(EditorModel& model, const UsdAsset& asset);
// The asset edit of the name failed or was refused.
void discardPendingCreatedAsset(EditorModel& model, const std::string& name);

}  // namespace tovel::editor
