// The editor model's side of failed project server requests: the one
// connection issue shown, the failure path with its log line and status, and
// the forced sign-out.

#include "apps/usd_editor/model/stores/editor_model.hpp"

#include "apps/usd_editor/model/process/editor_error.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {

void EditorModel::registerConnectionIssue(const VornConnectionIssue& issue) {
    if (issue.blocksProject || issue.retryable) {
        connectionIssue_ = issue;
        emit connectionIssueChanged();
    }
    if (issue.primaryAction == VornConnectionAction::login && !initialProjectNeedsSignIn_) {
        initialProjectNeedsSignIn_ = true;
        emit initialProjectStateChanged();
    }
}

std::shared_ptr<const std::exception> EditorModel::authorizedReplyFailure(const HttpGetResult& reply,
                                                                          bool publishConnectionIssue) {
    std::optional<VornConnectionIssue> issue;
    if (reply.overCap) {
        issue = vornConnectionIssue(EditorError(9, "Project server reply exceeds 256 MiB"));
    } else if (!reply.failure.empty()) {
        issue = vornConnectionIssue(NetworkTransportError(reply.failure));
    } else {
        issue = replyConnectionFailure(reply.status, reply.body);
    }
    if (!issue) return nullptr;
    if (publishConnectionIssue) registerConnectionIssue(*issue);
    return std::make_shared<VornClientRequestError>(std::move(*issue));
}

void EditorModel::handleConnectionFailure(const std::exception& error, const std::optional<std::string>& prefix) {
    const VornConnectionIssue issue = vornConnectionIssue(error);
    log("Vorn editor connection failure code=" + issue.code + " domain=" + errorDomain(error) +
        " nativeCode=" + std::to_string(errorNativeCode(error)) + " diagnostic=" + issue.diagnostic);
    registerConnectionIssue(issue);
    setStatus(prefix ? *prefix + ": " + issue.message : issue.message);
    if (!blank(configuration_.remoteStageURL) && stage_.rootPrims.empty()) {
        initialProjectNeedsSignIn_ = issue.primaryAction == VornConnectionAction::login;
        initialProjectError_ = issue.message;
        emit initialProjectStateChanged();
    }
}

void EditorModel::requireVornSignIn(const std::optional<std::string>& expectedSessionToken) {
    // A token replaced since the rejected request was sent is not discarded.
    if (expectedSessionToken && *expectedSessionToken != vornSessionToken_) return;
    if (services_.forgetSessionToken) services_.forgetSessionToken(configuration_.projectServerURL);
    vornSessionToken_.clear();
    if (refreshCancellation_) refreshCancellation_->cancel();
    HttpGetter::abort(remoteReply_);
    if (stageChangedRefreshTask_) services_.scheduler->cancel(*stageChangedRefreshTask_);
    stageChangedRefreshTask_.reset();
    ++refreshGeneration_;
    ++projectDataGeneration_;
    projectConnectionInFlight_ = false;
    projectTransitionMessage_.clear();
    stageRefreshInFlight_ = false;
    viewportProjectTransitionInFlight_ = false;
    seamlessWorkspaceTransitionInFlight_ = false;
    retainedWorkspaceStageRefresh_.reset();
    retainedWorkspaceProjectRefresh_.reset();
    retainedWorkspaceActiveLayerIdentifier_.reset();
    emit transitionStateChanged();
    workspaceCatalogError_ = "Sign in to load workspaces.";
    projectAssetCatalogStore_.removeAll();
    initialProjectResolved_ = false;
    initialProjectResponsive_ = false;
    initialProjectError_.clear();
    initialProjectNeedsSignIn_ = true;
    emit initialProjectStateChanged();
    connectionIssue_ = classifyConnectionIssue(401, std::string("login_required"), false, std::nullopt, "");
    emit connectionIssueChanged();
    setStatus("Sign in to continue.");
    emit signedOut();
}

}  // namespace tovel::editor
