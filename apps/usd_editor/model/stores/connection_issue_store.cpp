#include "apps/usd_editor/model/stores/connection_issue_store.hpp"

#include <utility>

namespace tovel::editor {

void ConnectionIssueStore::replaceIssue(VornConnectionIssue issue) {
    connectionIssue_ = std::move(issue);
    emit connectionIssueChanged();
}

void ConnectionIssueStore::clearIssue() {
    if (!connectionIssue_) return;
    connectionIssue_.reset();
    emit connectionIssueChanged();
}

void ConnectionIssueStore::settleByChoosingAnotherProject() {
    initialProjectResolved_ = true;
    initialProjectError_.clear();
    initialProjectNeedsSignIn_ = false;
    emit initialProjectStateChanged();
}

bool ConnectionIssueStore::viewportMayStart() const {
    if (initialProjectResolved_) return true;
    return startUpScopeNamed_ && !initialProjectNeedsSignIn_ && initialProjectError_.empty();
}

void ConnectionIssueStore::beginStartUp(bool settled, bool scopeNamed) {
    initialProjectResolved_ = settled;
    startUpScopeNamed_ = scopeNamed;
    initialProjectResponsive_ = false;
    initialProjectError_.clear();
    initialProjectNeedsSignIn_ = false;
    emit initialProjectStateChanged();
}

void ConnectionIssueStore::noteStartUpScopeNamed() {
    if (startUpScopeNamed_) return;
    startUpScopeNamed_ = true;
    emit initialProjectStateChanged();
}

void ConnectionIssueStore::registerIssue(const VornConnectionIssue& issue) {
    if (issue.blocksProject || issue.retryable) {
        connectionIssue_ = issue;
        emit connectionIssueChanged();
    }
    if (issue.primaryAction == VornConnectionAction::login && !initialProjectNeedsSignIn_) {
        initialProjectNeedsSignIn_ = true;
        emit initialProjectStateChanged();
    }
}

void ConnectionIssueStore::setInitialStageLoadInFlight(bool value) {
    initialStageLoadInFlight_ = value;
    emit initialStageLoadInFlightChanged();
}

void ConnectionIssueStore::markProjectResponsive() {
    initialProjectResponsive_ = true;
    initialProjectError_.clear();
    initialProjectNeedsSignIn_ = false;
    settleWhenLoaded();
    emit initialProjectStateChanged();
}

void ConnectionIssueStore::markProjectDocumentApplied() {
    projectDocumentApplied_ = true;
    if (settleWhenLoaded()) emit initialProjectStateChanged();
}

bool ConnectionIssueStore::settleWhenLoaded() {
    if (initialProjectResolved_ || !initialProjectResponsive_ || !projectDocumentApplied_) return false;
    initialProjectResolved_ = true;
    initialProjectError_.clear();
    return true;
}

void ConnectionIssueStore::setInitialProjectFailure(bool needsSignIn, std::string error) {
    initialProjectNeedsSignIn_ = needsSignIn;
    initialProjectError_ = std::move(error);
    emit initialProjectStateChanged();
}

void ConnectionIssueStore::requireSignIn(VornConnectionIssue issue) {
    // A signed-out project settles again only on data fetched after sign-in.
    initialProjectResolved_ = false;
    initialProjectResponsive_ = false;
    projectDocumentApplied_ = false;
    startUpScopeNamed_ = false;
    initialProjectError_.clear();
    initialProjectNeedsSignIn_ = true;
    emit initialProjectStateChanged();
    connectionIssue_ = std::move(issue);
    emit connectionIssueChanged();
    emit signedOut();
}

}  // namespace tovel::editor
