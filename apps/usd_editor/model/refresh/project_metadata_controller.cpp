#include "apps/usd_editor/model/refresh/project_metadata_controller.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "apps/usd_editor/model/project_asset_folders.hpp"
#include "apps/usd_editor/model/project_asset_kinds.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

ProjectMetadataController::~ProjectMetadataController() {
    for (const auto& [path, task] : expiryTasks_) scheduler_.cancel(task);
}

void ProjectMetadataController::applyRemoteProjectResponse(const ProjectResponse& response) {
    const EditorConfiguration& configuration = stores_.project.configuration();
    const std::string workspace = response.currentWorkspace();
    std::string projectKey;
    if (response.id && !response.id->empty()) projectKey = *response.id;
    else if (response.path) projectKey = *response.path;
    else projectKey = configuration.projectPath;
    const std::string scopeKey = configuration.projectServerURL + "|" + projectKey + "|" + workspace;
    const bool complete = response.catalogComplete();
    const ProjectAssetCatalogReconciliation reconciled = stores_.project.projectAssetCatalogStore().reconcile(
        scopeKey, response.catalogHeadKey(), response.assets, complete);
    reconcilePendingCreatedProjectAssets(reconciled.assets);
    if (stores_.project.setProjectAssets(projectAssetsOverlayingPendingCreations(
            stores_.pending.pendingCreatedProjectAssetItems(), reconciled.assets))) {
        document_.scheduleClientDocumentRebuild(false, true);
    }
    stores_.project.setProjectAssetCatalogLoading(!complete);
    stores_.pending.reconcilePendingAssetDescriptorSettingEdits(stores_.project.projectAssets());
    applyProjectWorkspaceState(response);
    if (!complete) scheduleProjectMetadataRefresh(250'000'000);
}

void ProjectMetadataController::applyProjectWorkspaceState(const ProjectResponse& response) {
    ProjectStore& project = stores_.project;
    project.setProjectId(response.id.value_or(""));
    project.setProjectScenes(response.sceneRef.value_or(""), response.mainScene.value_or(""));
    project.setActiveSceneClients(
        response.activeSceneClients.value_or(std::map<std::string, std::vector<SceneClientSummary>>{}));
    project.setActiveAgents(response.activeAgents.value_or(std::vector<SceneClientSummary>{}));
    project.setWorkspaceComments(response.workspaceComments.value_or(std::vector<ProjectWorkspaceComment>{}));
    if (response.profiles) stores_.identity.applyUserProfiles(*response.profiles, random_);
    {
        const auto suppressed = stores_.workspaces.suppressPresentationUpdates();
        if (response.workspaces) stores_.workspaces.setWorkspaces(*response.workspaces);
        stores_.workspaces.setCurrentWorkspace(response.currentWorkspace());
    }
    stores_.workspaces.republish();
}

void ProjectMetadataController::publishProjectAssetsFromStage(const std::vector<UsdAsset>& assets) {
    const EditorConfiguration& configuration = stores_.project.configuration();
    if (blank(configuration.projectServerURL) && blank(configuration.remoteStageURL)) return;
    const std::vector<ProjectAssetItem>& listed = stores_.project.projectAssets();
    // What the server knows of a path survives the stage's view of it. A
    // repeated path is addressed by its first item, as the merges do.
    std::unordered_map<std::string_view, const ProjectAssetItem*> known;
    known.reserve(listed.size());
    for (const ProjectAssetItem& item : listed) known.try_emplace(item.path, &item);
    const std::string sceneReference = portableProjectSceneReference(
        stores_.project.projectSceneRef(), configuration.projectPath, configuration.scenePath);
    std::vector<ProjectAssetItem> items;
    items.reserve(std::min<std::size_t>(assets.size(), 512));
    std::unordered_set<std::string> produced;
    for (const UsdAsset& asset : assets) {
        if (asset.storeURI.starts_with("tovel-store://")) continue;
        std::optional<std::string> path =
            projectRelativeStageAssetPath(asset.source, configuration.projectPath, sceneReference);
        if (!path || !produced.insert(*path).second) continue;
        ProjectAssetItem item;
        item.path = std::move(*path);
        item.name = std::string(path_text::lastComponent(item.path));
        item.folder = canonicalProjectAssetFolder(item.path, "");
        item.kind = projectAssetKind(item.path);
        if (asset.hasBoundsMetadata) {
            item.boundsCenter = asset.boundsCenter;
            item.boundsDimensions = asset.boundsDimensions;
        }
        item.runtimeAssetId = asset.id;
        if (const auto found = known.find(item.path); found != known.end()) {
            const ProjectAssetItem& server = *found->second;
            item.cooked = server.cooked;
            item.sceneClients = server.sceneClients;
            item.contentHash = server.contentHash;
            item.contentUrl = server.contentUrl;
            item.sourceGeneration = server.sourceGeneration;
        }
        items.push_back(std::move(item));
    }
    if (stores_.project.setProjectAssets(projectAssetsMergingProgressiveStageAssets(items, listed))) {
        document_.scheduleClientDocumentRebuild(false, true);
    }
}

void ProjectMetadataController::insertPendingCreatedProjectAsset(ProjectAssetItem item) {
    const std::string path = item.path;
    cancelExpiry(path);
    stores_.pending.insertPendingCreatedProjectAsset(item);
    stores_.project.setProjectAssets(projectAssetsOverlayingPendingCreations({std::move(item)},
                                                                             stores_.project.projectAssets()));
    document_.scheduleClientDocumentRebuild(false, true);
    // The task is cancelled whenever its entry goes (confirmed, discarded,
    // replaced) and at teardown, so it never outlives the controller.
    expiryTasks_[path] = scheduler_.postAfter(kCreationConfirmationWindow, [this, path] {
        expiryTasks_.erase(path);
        if (!stores_.pending.discardPendingCreatedProjectAsset(path)) return;
        std::vector<ProjectAssetItem> assets = stores_.project.projectAssets();
        std::erase_if(assets, [&](const ProjectAssetItem& asset) { return asset.path == path; });
        stores_.project.setProjectAssets(std::move(assets));
        document_.scheduleClientDocumentRebuild(false, true);
        stores_.status.setStatus("Asset creation was not confirmed");
    });
}

void ProjectMetadataController::discardPendingCreatedProjectAsset(const std::string& path) {
    stores_.pending.discardPendingCreatedProjectAsset(path);
    cancelExpiry(path);
}

void ProjectMetadataController::discardAllPendingCreatedProjectAssets() {
    for (const auto& [path, task] : expiryTasks_) scheduler_.cancel(task);
    expiryTasks_.clear();
    stores_.pending.discardAllPendingCreatedProjectAssets();
}

void ProjectMetadataController::reconcilePendingCreatedProjectAssets(const std::vector<ProjectAssetItem>& catalog) {
    const auto& pending = stores_.pending.pendingCreatedProjectAssets();
    if (pending.empty()) return;
    for (const auto& entry : catalog) {
        const auto found = pending.find(entry.path);
        if (found != pending.end() && projectAssetAuthoritativelyConfirmsPendingCreation(found->second.asset, entry)) {
            discardPendingCreatedProjectAsset(entry.path);
        }
    }
}

void ProjectMetadataController::cancelExpiry(const std::string& path) {
    const auto task = expiryTasks_.find(path);
    if (task == expiryTasks_.end()) return;
    scheduler_.cancel(task->second);
    expiryTasks_.erase(task);
}

void ProjectMetadataController::refreshLocalProjectData() {
    const EditorConfiguration& configuration = stores_.project.configuration();
    if (blank(configuration.projectServerURL) && blank(configuration.remoteStageURL)) {
        stores_.project.setProjectAssetCatalogLoading(false);
    }
}

}  // namespace tovel::editor
