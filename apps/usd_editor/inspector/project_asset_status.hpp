#pragma once

// The import status the project asset inspector shows for one asset: the
// upload that applies to it (by path, or by name while its path is still a
// placeholder), else what the asset's own cooked flag and preview say.

#include <vector>

#include "apps/usd_editor/model/browser/project_asset_uploads.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

ProjectAssetImportStatus projectAssetImportStatus(const ProjectAssetItem& asset,
                                                  const std::vector<ProjectAssetUploadItem>& uploads,
                                                  bool previewPending);

}  // namespace tovel::editor
