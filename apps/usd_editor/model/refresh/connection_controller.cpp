#include "apps/usd_editor/model/refresh/connection_controller.hpp"

#include "apps/usd_editor/model/process/editor_error.hpp"
#include "apps/usd_editor/model/refresh/connection_issues.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

std::shared_ptr<const std::exception> ConnectionController::registerConnectionFailureIfNeeded(const HttpGetResult& reply,
                                                                                   bool publishConnectionIssue) {
    std::optional<VornConnectionIssue> issue;
    if (reply.overCap) {
        issue = vornConnectionIssue(
            EditorError(EditorErrorCode::serverReplyTooLarge, replyTooLargeText(reply)));
    } else if (!reply.failure.empty()) {
        issue = vornConnectionIssue(NetworkTransportError(reply.failure));
    } else {
        issue = replyConnectionFailure(reply.status, reply.body);
    }
    if (!issue) return nullptr;
    if (publishConnectionIssue) stores_.connection.registerIssue(*issue);
    return std::make_shared<VornClientRequestError>(std::move(*issue));
}

void ConnectionController::handleConnectionFailure(const std::exception& error,
                                                   const std::optional<std::string>& prefix) {
    const VornConnectionIssue issue = vornConnectionIssue(error);
    log_.log("Vorn editor connection failure code=" + issue.code + " domain=" + errorDomain(error) +
             " nativeCode=" + std::to_string(errorNativeCode(error)) + " diagnostic=" + issue.diagnostic);
    stores_.connection.registerIssue(issue);
    stores_.status.setStatus(prefix ? *prefix + ": " + issue.message : issue.message);
    if (!blank(stores_.project.configuration().remoteStageURL) && stores_.stage.stage().rootPrims.empty()) {
        stores_.connection.setInitialProjectFailure(issue.primaryAction == VornConnectionAction::login,
                                                    issue.message);
    }
}

void ConnectionController::requireVornSignIn(const std::optional<std::string>& expectedSessionToken) {
    // A token replaced since the rejected request was sent is not discarded.
    if (expectedSessionToken && *expectedSessionToken != stores_.identity.vornSessionToken()) return;
    // Only a token the session held can have been refused. Without one,
    // what the store may hold is a token this run could not read (a keyring
    // left locked) or one another program saved since, and deleting it
    // would sign the user out of a session the server never turned down.
    if (forgetSessionToken_ && !blank(stores_.identity.vornSessionToken())) {
        forgetSessionToken_(stores_.project.configuration().projectServerURL);
    }
    stores_.identity.endVornSession();
    stores_.transitions.endForSignOut();
    stores_.project.setWorkspaceCatalogLoading(false);
    stores_.project.setWorkspaceCatalogError("Sign in to load workspaces.");
    stores_.project.projectAssetCatalogStore().removeAll();
    stores_.status.setStatus("Sign in to continue.");
    stores_.connection.requireSignIn(
        classifyConnectionIssue(401, std::string("login_required"), false, std::nullopt, ""));
}

}  // namespace tovel::editor
