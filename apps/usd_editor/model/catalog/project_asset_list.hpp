#pragma once

// A local project's asset list, read from its folder: one item per listed
// file (the shared project listing decides what is left out), sorted by path.

#include <filesystem>
#include <vector>

#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

// Items carry `path`, `name`, `folder` ("" at the top) and `kind` only,
// ordered by path with the localized case-insensitive comparison; equal
// paths keep the walk's order. An unreadable folder gives an empty list.
std::vector<ProjectAssetItem> projectAssetList(const std::filesystem::path& projectURL);

}  // namespace tovel::editor
