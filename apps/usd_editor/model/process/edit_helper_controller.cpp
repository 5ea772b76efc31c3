/*
 * Builds the launch settings afresh from the stores on every request and compares them with those
 * of the held client, so a new layer, workspace or token takes effect at the next request.
 * Start-up and the configured program both go through persistentEditClient(executable), the one
 * place a client is created.
 */
#include "apps/usd_editor/model/process/edit_helper_controller.hpp"

#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

void EditHelperController::prewarmAtStartup() {
    const EditorConfiguration& configuration = stores_.project.configuration();
    // With a project id, a blank folder and the scene "shots/a.usd" this returns early;
    // "/shots/a.usd" goes on to start the helper.
    if (!blank(stores_.project.projectId()) && blank(configuration.projectPath) &&
        (configuration.scenePath.empty() || configuration.scenePath.front() != '/')) {
        return;
    }
    persistentEditClientForConfiguration();
}

std::string EditHelperController::editHelperToken() const {
    return helperSessionToken(stores_.project, stores_.identity);
}

std::shared_ptr<PersistentEditClient> EditHelperController::persistentEditClient(const std::string& executable) {
    const EditorConfiguration& configuration = stores_.project.configuration();
    const std::string& workspace = stores_.workspaces.currentWorkspace();
    EditClientLaunchSettings settings{executable,
                                      configuration.address,
                                      stores_.identity.userId(),
                                      configuration.clientId,
                                      configuration.scenePath,
                                      workspace.empty() ? std::string("main") : workspace,
                                      stores_.stage.activeLayerIdentifier(),
                                      editHelperToken()};
    // The match is on settings alone: a client whose process has exited is still returned, and its
    // next submit starts the process again.
    if (client_ && client_->settings() == settings) return client_;
    retirePersistentEditClient();
    client_ = std::make_shared<PersistentEditClient>(std::move(settings), log_, replyLimit_, stopGrace_);
    client_->prewarm();
    return client_;
}

std::shared_ptr<PersistentEditClient> EditHelperController::persistentEditClientForConfiguration() {
    const EditorConfiguration& configuration = stores_.project.configuration();
    return persistentEditClient(configuration.resolvedHelperPath(configuration.editClientPath));
}

void EditHelperController::retirePersistentEditClient() {
    if (!client_) return;
    // The move empties client_ at once. If a caller still holds the old client, the last holder
    // destroys it instead of this worker.
    workers_.start([old = std::move(client_)]() mutable { old.reset(); });
}

}  // namespace tovel::editor
