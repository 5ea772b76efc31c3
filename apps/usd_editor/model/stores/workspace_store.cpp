/*
 * Keeps the workspace name and list, and pushes both to the presentation when one really changed
 * and no suppression is held.
 */
#include "apps/usd_editor/model/stores/workspace_store.hpp"

namespace tovel::editor {

WorkspaceStore::WorkspaceStore(QObject* parent)
    : QObject(parent), presentation_(new WorkspacePresentationState(this)) {}

void WorkspaceStore::setCurrentWorkspace(std::string workspace) {
    // Compared before the move, which leaves the argument's content unspecified.
    const bool changed = workspace != currentWorkspace_;
    currentWorkspace_ = std::move(workspace);
    // Directly connected slots run before the presentation is republished, so they can still find
    // the old pair there.
    emit currentWorkspaceChanged();
    if (changed && !presentationSuppressed_) republish();
}

void WorkspaceStore::setWorkspaces(std::vector<ProjectWorkspaceSummary> workspaces) {
    const bool changed = workspaces != workspaces_;
    workspaces_ = std::move(workspaces);
    if (changed && !presentationSuppressed_) republish();
}

void WorkspaceStore::republish() { presentation_->update(currentWorkspace_, workspaces_); }

}  // namespace tovel::editor
