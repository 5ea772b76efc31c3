#pragma once

// The four groupings of a catalog list: each group keeps the items in the
// order of the list; the map itself has no order.

#include <string>
#include <unordered_map>
#include <vector>

#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

using ProjectAssetGroups = std::unordered_map<std::string, std::vector<ProjectAssetItem>>;

// By `descriptor.assetType`; items without a descriptor under "unknown" (an
// empty class word is its own key).
ProjectAssetGroups projectAssetsByClassWord(const std::vector<ProjectAssetItem>& items);
ProjectAssetGroups projectAssetsByFolder(const std::vector<ProjectAssetItem>& items);
ProjectAssetGroups projectAssetsByPath(const std::vector<ProjectAssetItem>& items);
ProjectAssetGroups projectAssetsByKind(const std::vector<ProjectAssetItem>& items);

}  // namespace tovel::editor
