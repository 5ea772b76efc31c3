/*
 * Holds what the editor knows of the open project and derives its title from that. Setters compare
 * first, so an equal value costs no signal, and assign before emitting, so observers read the new
 * state. setProjectAssets differs: it reports a change through its return value.
 */
#include "apps/usd_editor/model/stores/project_store.hpp"

#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

// projectId_ reads the member, since the parameter has been moved from by then. Members initialise
// in declaration order, so configuration_ has to be declared ahead of projectId_.
ProjectStore::ProjectStore(EditorConfiguration configuration, QObject* parent)
    : QObject(parent), configuration_(std::move(configuration)), projectId_(configuration_.projectId) {}

namespace {

// The folder's last component, cut before its last "." unless that is the
// first character.
std::string folderLabel(const std::string& folder) {
    std::string last(path_text::lastComponent(folder));
    const auto dot = last.rfind('.');
    // "Town.v2.proj" has its last dot at 7 and becomes "Town.v2"; ".proj" has it at 0 and stays
    // whole.
    if (dot != std::string::npos && dot != 0) last.resize(dot);
    return last;
}

}  // namespace

std::string ProjectStore::projectLabel() const {
    if (!blank(configuration_.projectPath)) return folderLabel(configuration_.projectPath);
    // A hosted project opened by id alone has no folder of its own in the
    // configuration; once the server has described it, its folder names it,
    // or the title would say "Loading project" for as long as it stays open.
    if (!blank(servedProjectPath_)) return folderLabel(servedProjectPath_);
    if (!blank(configuration_.remoteStageURL)) return "Loading project";
    if (blank(configuration_.scenePath)) return "No project";
    // The scene's file name keeps its extension, unlike a folder label.
    return std::string(path_text::lastComponent(configuration_.scenePath));
}

void ProjectStore::setProjectId(std::string id) {
    if (id == projectId_) return;
    projectId_ = std::move(id);
    emit projectIdChanged();
}

// One signal covers both texts, so observers never see a new reference beside the old main scene.
void ProjectStore::setProjectScenes(std::string sceneRef, std::string mainScene) {
    if (sceneRef == projectSceneRef_ && mainScene == projectMainScene_) return;
    projectSceneRef_ = std::move(sceneRef);
    projectMainScene_ = std::move(mainScene);
    emit projectScenesChanged();
}

void ProjectStore::setServedProjectPath(std::string path) {
    if (path == servedProjectPath_) return;
    servedProjectPath_ = std::move(path);
    // Shares the scenes' signal; projectLabel reads this path, so a shown title has to be
    // refreshed on it too.
    emit projectScenesChanged();
}

void ProjectStore::setActiveSceneClients(std::map<std::string, std::vector<SceneClientSummary>> clients) {
    if (clients == activeSceneClients_) return;
    activeSceneClients_ = std::move(clients);
    emit activeSceneClientsChanged();
}

void ProjectStore::setActiveAgents(std::vector<SceneClientSummary> agents) {
    if (agents == activeAgents_) return;
    activeAgents_ = std::move(agents);
    emit activeAgentsChanged();
}

void ProjectStore::setWorkspaceComments(std::vector<ProjectWorkspaceComment> comments) {
    if (comments == workspaceComments_) return;
    workspaceComments_ = std::move(comments);
    emit workspaceCommentsChanged();
}

bool ProjectStore::setProjectAssets(std::vector<ProjectAssetItem> assets) {
    // An equal list answers false. On true the caller has to tell observers, as no signal is
    // emitted here.
    if (assets == projectAssets_) return false;
    projectAssets_ = std::move(assets);
    return true;
}

void ProjectStore::setProjectAssetCatalogLoading(bool loading) {
    if (loading == projectAssetCatalogLoading_) return;
    projectAssetCatalogLoading_ = loading;
    emit projectAssetCatalogLoadingChanged();
}

void ProjectStore::setWorkspaceCatalogLoading(bool loading) {
    if (loading == workspaceCatalogLoading_) return;
    workspaceCatalogLoading_ = loading;
    emit workspaceCatalogLoadingChanged();
}

}  // namespace tovel::editor
