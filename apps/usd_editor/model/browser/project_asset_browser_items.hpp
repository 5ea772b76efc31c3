#pragma once

// The project browser's list: catalog assets and uploads merged into one
// ordered list of tiles. An upload whose asset the catalog holds is shown on
// that asset's tile; any other upload gets a tile of its own, over a
// synthetic asset made from the upload. Rebuilt whenever the pane renders;
// never stored.

#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/model/browser/project_asset_uploads.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

struct ProjectAssetBrowserItem {
    ProjectAssetItem asset;
    std::optional<ProjectAssetUploadItem> upload;

    // "upload:" + the upload's id for a placeholder asset ("upload:" + the
    // asset path when there is no upload), else "asset:" + the asset path.
    std::string id() const;
    bool operator==(const ProjectAssetBrowserItem&) const = default;
};

// Browser order: within one folder (exact text) by name, then by path; across
// folders by folder. Texts compare localized and case-insensitive, so two
// folders that differ only in letter case leave their items unordered
// against each other. On a tie an asset tile comes before an upload tile.
std::vector<ProjectAssetBrowserItem> mergedProjectAssetBrowserItems(const std::vector<ProjectAssetItem>& assets,
                                                                    const std::vector<ProjectAssetUploadItem>& uploads);

}  // namespace tovel::editor
