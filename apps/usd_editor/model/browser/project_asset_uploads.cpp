/*
 * Tests paths for the placeholder prefix and fills the two stores; each setter moves its by-value
 * argument into the member before it emits, so a directly connected slot that reads the store back
 * already sees the new content.
 */
#include "apps/usd_editor/model/browser/project_asset_uploads.hpp"

namespace tovel::editor {

bool isUploadPlaceholderPath(std::string_view path) { return path.starts_with(kUploadPlaceholderPathPrefix); }

void ProjectUploadStateStore::setState(ProjectUploadState state) {
    state_ = std::move(state);
    emit stateChanged();
}

void ProjectAssetUploadStore::setUploads(std::vector<ProjectAssetUploadItem> uploads) {
    uploads_ = std::move(uploads);
    emit uploadsChanged();
}

void ProjectAssetUploadStore::insertUpload(ProjectAssetUploadItem upload) {
    uploads_.insert(uploads_.begin(), std::move(upload));
    emit uploadsChanged();
}

void ProjectAssetUploadStore::clear() {
    if (uploads_.empty()) return;
    setUploads({});
}

}  // namespace tovel::editor
