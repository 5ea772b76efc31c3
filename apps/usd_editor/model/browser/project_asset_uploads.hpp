#pragma once

// Uploads into the project as the project pane and the status area show
// them: one record per upload, the single status-area state, and the two
// small observable stores that hold them. The upload code writes the stores,
// the model owns them, the pane reads them; all on the GUI thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

namespace tovel::editor {

// The path prefix of an upload (or a synthetic asset) whose real project path
// the server has not reported yet; the upload's id follows it.
inline constexpr std::string_view kUploadPlaceholderPathPrefix = "__upload:";

bool isUploadPlaceholderPath(std::string_view path);

struct ProjectAssetUploadItem {
    std::string id;
    bool active = false;
    std::string phase;  // "uploading", "processing"
    std::string filename;
    std::string path;  // the placeholder prefix and `id` until the server reports the path
    std::string name;
    std::string folder;
    std::string kind;
    double progress = 0.0;  // percent
    std::string message;
    std::string tone;  // "" neutral, "success", "error", ...
    std::optional<std::string> parentPath;

    bool operator==(const ProjectAssetUploadItem&) const = default;
};

struct ProjectUploadState {
    bool active = false;
    std::string phase;
    std::string filename;
    double progress = 0.0;
    std::string message;
    std::string tone;

    bool operator==(const ProjectUploadState&) const = default;
};

// The status area's upload line. Every assignment notifies, equal or not.
class ProjectUploadStateStore : public QObject {
    Q_OBJECT
public:
    explicit ProjectUploadStateStore(QObject* parent = nullptr) : QObject(parent) {}

    const ProjectUploadState& state() const { return state_; }
    void setState(ProjectUploadState state);

signals:
    void stateChanged();

private:
    ProjectUploadState state_;
};

// The uploads in flight or just finished, newest first. Every assignment
// notifies, except clear() of an empty list.
class ProjectAssetUploadStore : public QObject {
    Q_OBJECT
public:
    explicit ProjectAssetUploadStore(QObject* parent = nullptr) : QObject(parent) {}

    const std::vector<ProjectAssetUploadItem>& uploads() const { return uploads_; }
    void setUploads(std::vector<ProjectAssetUploadItem> uploads);
    // A new upload goes in front.
    void insertUpload(ProjectAssetUploadItem upload);
    void clear();

signals:
    void uploadsChanged();

private:
    std::vector<ProjectAssetUploadItem> uploads_;
};

}  // namespace tovel::editor
