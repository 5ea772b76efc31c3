#pragma once

// The scenes focus mode's scene picker offers, and which one is open.

#include <string>
#include <vector>

#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

// The items of kind "USD" (exactly) whose class is prefab and whose path
// ends in ".usda" (any case), sorted by name, case-insensitively and stably.
std::vector<ProjectAssetItem> focusScenes(const std::vector<ProjectAssetItem>& projectAssets);

// Whether `item` is the scene at `scenePath`: the path ends in "/" and the
// item's path, or else the path's last component equals the item's name.
bool isCurrentFocusScene(const std::string& scenePath, const ProjectAssetItem& item);

}  // namespace tovel::editor
