#pragma once

// The open project: the configuration copy whose scope fields (project id,
// project folder, scene, workspace, server, remote stage URL, authoring
// address) name it, what the last project description said of it (its id,
// scene references, who works in it, the open workspace's comments), its
// asset list with the per-scope catalogs behind it, and the loading state of
// those catalogs. GUI thread only.
//
// Each published field signals only when its value changes; the asset list
// and the catalogs are plain (the client document rebuild shows the list).

#include <map>
#include <string>
#include <vector>

#include <QObject>

#include "apps/usd_editor/model/catalog/project_asset_catalog.hpp"
#include "apps/usd_editor/model/settings/editor_configuration.hpp"
#include "apps/usd_editor/records/project_response.hpp"

namespace tovel::editor {

class ProjectStore : public QObject {
    Q_OBJECT
public:
    explicit ProjectStore(EditorConfiguration configuration, QObject* parent = nullptr);

    const EditorConfiguration& configuration() const { return configuration_; }
    void setRemoteStageURL(std::string url) { configuration_.remoteStageURL = std::move(url); }
    void setAuthoringAddress(std::string address) { configuration_.address = std::move(address); }
    // The project server the editor works with, and its web editor.
    void setProjectServer(std::string serverURL, std::string webEditorURL) {
        configuration_.projectServerURL = std::move(serverURL);
        configuration_.webEditorURL = std::move(webEditorURL);
    }
    // The project the editor follows (an adopted server project).
    void setProjectPath(std::string path) { configuration_.projectPath = std::move(path); }
    void setScenePath(std::string path) { configuration_.scenePath = std::move(path); }
    // The workspace the configuration (and the tool watcher) names.
    void setConfiguredWorkspace(std::string workspace) { configuration_.workspace = std::move(workspace); }
    // The window title's project name: the project folder's name without
    // its extension (the configured folder, else the one the server named),
    // else a loading or no-project text, else the scene's file name.
    std::string projectLabel() const;

    const std::string& projectId() const { return projectId_; }
    void setProjectId(std::string id);
    const std::string& projectSceneRef() const { return projectSceneRef_; }
    const std::string& projectMainScene() const { return projectMainScene_; }
    void setProjectScenes(std::string sceneRef, std::string mainScene);
    // The project's folder as the project server names it (the last project
    // description's `path`); empty until one arrives. Signals
    // projectScenesChanged.
    const std::string& servedProjectPath() const { return servedProjectPath_; }
    void setServedProjectPath(std::string path);
    const std::map<std::string, std::vector<SceneClientSummary>>& activeSceneClients() const {
        return activeSceneClients_;
    }
    void setActiveSceneClients(std::map<std::string, std::vector<SceneClientSummary>> clients);
    const std::vector<SceneClientSummary>& activeAgents() const { return activeAgents_; }
    void setActiveAgents(std::vector<SceneClientSummary> agents);
    const std::vector<ProjectWorkspaceComment>& workspaceComments() const { return workspaceComments_; }
    void setWorkspaceComments(std::vector<ProjectWorkspaceComment> comments);

    const std::vector<ProjectAssetItem>& projectAssets() const { return projectAssets_; }
    // Whether the list changed.
    bool setProjectAssets(std::vector<ProjectAssetItem> assets);
    ProjectAssetCatalogStore& projectAssetCatalogStore() { return catalogStore_; }
    const ProjectAssetCatalogStore& projectAssetCatalogStore() const { return catalogStore_; }
    bool projectAssetCatalogLoading() const { return projectAssetCatalogLoading_; }
    void setProjectAssetCatalogLoading(bool loading);
    // Until the first workspace list (or its failure) arrives.
    bool workspaceCatalogLoading() const { return workspaceCatalogLoading_; }
    void setWorkspaceCatalogLoading(bool loading);
    const std::string& workspaceCatalogError() const { return workspaceCatalogError_; }
    void setWorkspaceCatalogError(std::string error) { workspaceCatalogError_ = std::move(error); }

signals:
    void projectIdChanged();
    void projectScenesChanged();
    void activeSceneClientsChanged();
    void activeAgentsChanged();
    void workspaceCommentsChanged();
    void projectAssetCatalogLoadingChanged();
    void workspaceCatalogLoadingChanged();

private:
    EditorConfiguration configuration_;
    std::string projectId_;
    std::string projectSceneRef_;
    std::string projectMainScene_;
    std::string servedProjectPath_;
    std::map<std::string, std::vector<SceneClientSummary>> activeSceneClients_;
    std::vector<SceneClientSummary> activeAgents_;
    std::vector<ProjectWorkspaceComment> workspaceComments_;
    std::vector<ProjectAssetItem> projectAssets_;
    ProjectAssetCatalogStore catalogStore_;
    // Both start true: nothing is known about the catalogs before the first
    // answer.
    bool projectAssetCatalogLoading_ = true;
    bool workspaceCatalogLoading_ = true;
    std::string workspaceCatalogError_;
};

}  // namespace tovel::editor
