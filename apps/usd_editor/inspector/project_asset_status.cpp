/*
 * Turns an asset's uploads, cooked flag and preview flag into one status of label, detail,
 * progress, activity and tone. An upload that applies decides alone; otherwise the checks run from
 * a mesh not yet cooked, through a pending preview, to ready.
 */
#include "apps/usd_editor/inspector/project_asset_status.hpp"

#include <cmath>
#include <cstdio>

#include "apps/usd_editor/records/collation.hpp"

namespace tovel::editor {
namespace {

std::string uploadLabel(const ProjectAssetUploadItem& upload) {
    // The tone is tested before the phase, so an upload with an error tone reads "Failed" even
    // while its phase is "uploading".
    if (upload.tone == "error") return "Failed";
    if (upload.phase == "processing") return "Cooking";
    if (upload.phase == "uploading") return "Uploading";
    if (upload.tone == "success") return "Ready";
    return "Importing";
}

// The rounded percentage as written, with no conversion to an integer type
// (a progress of 1e300 must not overflow one); a progress that is not a
// finite number adds nothing.
std::string uploadDetail(const ProjectAssetUploadItem& upload) {
    if (!upload.active || upload.phase != "uploading" || !std::isfinite(upload.progress) || !(upload.progress > 0)) {
        return upload.message;
    }
    // Room for the longest finite double, 309 digits, with the percent sign and the terminator. A
    // progress of 42.6 gives "43%".
    char text[400];
    std::snprintf(text, sizeof text, "%.0f%%", std::round(upload.progress));
    return upload.message + " " + text;
}

}  // namespace

ProjectAssetImportStatus projectAssetImportStatus(const ProjectAssetItem& asset,
                                                  const std::vector<ProjectAssetUploadItem>& uploads,
                                                  bool previewPending) {
    // The first upload that applies wins, so the order of the list matters when several match.
    for (const ProjectAssetUploadItem& upload : uploads) {
        const bool applies =
            upload.path == asset.path || (upload.path.rfind("__upload:", 0) == 0 && upload.name == asset.name);
        if (!applies) continue;
        return {uploadLabel(upload), uploadDetail(upload), upload.progress, upload.active, upload.tone};
    }
    const bool mesh = caseInsensitiveEqual(asset.kind, "Mesh");
    // Tested before previewPending, so an uncooked mesh reads as waiting even while its preview is
    // being refreshed.
    if (mesh && asset.cooked == false) {
        return {"Waiting for cooked data", "The source asset is imported, but its runtime mesh is not ready yet.", 0,
                false, "warning"};
    }
    if (previewPending) {
        return {"Ready · Preview Updating", "The asset is available; its displayed preview is being refreshed.", 100,
                false, ""};
    }
    if (mesh && asset.cooked == true) return {"Ready", "Imported and cooked for the runtime.", 100, false, ""};
    return {"Ready", "Imported and available.", 100, false, ""};
}

}  // namespace tovel::editor
