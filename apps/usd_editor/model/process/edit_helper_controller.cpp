#include "apps/usd_editor/model/process/edit_helper_controller.hpp"

#include <QUrl>

#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "client/client_target.hpp"

namespace tovel::editor {

bool authoringAddressMatchesServer(std::string_view address, std::string_view serverURL) {
    client::ClientTarget target;
    client::set_target_address(target, std::string(address));
    const QUrl server(QString::fromUtf8(serverURL.data(), static_cast<qsizetype>(serverURL.size())), QUrl::StrictMode);
    if (!server.isValid() || server.host().isEmpty() || target.host.empty()) return false;
    const int serverPort = server.port(server.scheme().toLower() == QStringLiteral("https") ? 443 : 80);
    return server.host().toLower().toStdString() == path_text::asciiLowercased(target.host) && serverPort == target.port;
}

void EditHelperController::prewarmAtStartup() {
    const EditorConfiguration& configuration = stores_.project.configuration();
    if (!blank(stores_.project.projectId()) && blank(configuration.projectPath) &&
        (configuration.scenePath.empty() || configuration.scenePath.front() != '/')) {
        return;
    }
    persistentEditClientForConfiguration();
}

std::string EditHelperController::editHelperToken() const {
    const EditorConfiguration& configuration = stores_.project.configuration();
    return authoringAddressMatchesServer(configuration.address, configuration.projectServerURL)
               ? stores_.identity.vornSessionToken()
               : std::string();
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
    workers_.start([old = std::move(client_)]() mutable { old.reset(); });
}

}  // namespace tovel::editor
