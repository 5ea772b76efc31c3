#pragma once

// A file sent to a hosted project: the upload row from the first moment
// (predicted destination, "uploading"), the raw body streamed from the file
// to "/api/project-asset", the reply applied (catalog entry, revision,
// placement of a USD file the server did not place), and, for what the
// server still processes, the backing-off wait until the catalog says it is
// ready. Rows end "Ready: <name>" and are dismissed once the catalog lists
// the file; a failed or refused upload keeps its row with the error.
//
// Waits and dismissals run on the model's scheduler, so tests drive them
// with a manual clock; each is kept under its upload id and a newer one
// cancels the older. GUI thread only.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "apps/usd_editor/model/browser/project_asset_uploads.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/model/write/project_asset_writes.hpp"
#include "apps/usd_editor/records/server_replies.hpp"

namespace tovel::editor {

class EditorModel;

struct PredictedUploadDestination {
    std::string path;
    std::string name;
    std::string folder;
    bool operator==(const PredictedUploadDestination&) const = default;
};

// Where the server is expected to store the file: the class's own name and
// folder for a class source, else the folder of its kind under the base
// name, numbered from 2 past every taken path.
PredictedUploadDestination predictedHostedUploadDestination(const std::filesystem::path& source,
                                                            const std::optional<std::string>& targetDescriptorURI,
                                                            bool isModel, bool isUsd,
                                                            const std::vector<std::string>& takenPaths);

// The upload's progress in percent: the sent fraction scaled to 80, at
// least 1 once sending began.
double uploadProgressPercent(std::int64_t sent, std::int64_t total);

// The processing polls' delays after the first (0.5 s), in seconds.
inline constexpr double kProcessingPollDelays[] = {0.5, 1, 1.5, 2.5, 4, 6, 8, 10, 12, 15};

class HostedAssetUploads {
public:
    explicit HostedAssetUploads(EditorModel& model) : model_(model) {}
    ~HostedAssetUploads();
    HostedAssetUploads(const HostedAssetUploads&) = delete;
    HostedAssetUploads& operator=(const HostedAssetUploads&) = delete;

    // Builds the upload's address from the file and the request (a refused
    // address is said in the status line and nothing starts), then starts it.
    void importHostedProjectAssetFile(const std::filesystem::path& file, const ImportRequest& request, bool isModel,
                                      bool isUsd);
    // Sends `file` to the address already built: the row in the upload list
    // (and a new variant's pending entry) at once, the bytes streamed, the
    // reply handled by handleHostedAssetUpload.
    void beginHostedAssetUpload(const std::filesystem::path& file, const std::string& uploadURL,
                                const ImportRequest& request, bool isModel, bool isUsd);
    void handleHostedAssetUpload(const HostedAssetUploadResponse& reply, const std::string& fallbackName,
                                 const std::optional<std::string>& onto, bool isModel, bool isUsd,
                                 const std::string& uploadId, const std::optional<ProjectAssetItem>& optimistic,
                                 const ImportCompletion& completion);
    void upsertUploadedProjectAsset(const ProjectAssetItem& item);
    void waitForHostedAssetProcessing(const HostedAssetUploadResponse& reply, const std::string& displayName,
                                      const std::string& uploadId, bool refreshesStage);
    bool hostedUploadAssetReady(const HostedAssetUploadResponse& reply) const;
    void completeProjectAssetUpload(const std::string& id, const std::string& message);
    // The project is left: every wait and dismissal ends, and replies still
    // on their way are dropped when they land (they would name the old
    // project's files in the new one's catalog).
    void dropAllUploads();

private:
    void updateRow(const std::string& id, const std::function<void(ProjectAssetUploadItem&)>& change);
    void removeRows(const std::string& id);
    void failUpload(const std::string& id, const std::string& rowMessage, const std::string& status,
                    const std::optional<ProjectAssetItem>& optimistic);
    void poll(std::shared_ptr<struct ProcessingWait> wait);
    void refreshAfterUpload(bool refreshesStage);
    void dismissCheck(const std::string& id, int checks);
    void cancelTask(std::map<std::string, Scheduler::TaskId>& tasks, const std::string& id);

    EditorModel& model_;
    std::map<std::string, Scheduler::TaskId> processingTasks_;
    std::map<std::string, Scheduler::TaskId> dismissTasks_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tovel::editor
