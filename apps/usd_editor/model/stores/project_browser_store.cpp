/*
 * Stores the sheet's state, with each setter returning early on an equal value so that only real
 * changes signal.
 */
#include "apps/usd_editor/model/stores/project_browser_store.hpp"

namespace tovel::editor {

void ProjectBrowserStore::setShowProjectBrowser(bool show) {
    if (show_ == show) return;
    show_ = show;
    emit changed();
}

void ProjectBrowserStore::setProjectBrowserMode(ProjectConnectionMode mode) {
    if (mode_ == mode) return;
    mode_ = mode;
    emit changed();
}

void ProjectBrowserStore::setNewHostedProjectName(std::string name) {
    if (name_ == name) return;
    name_ = std::move(name);
    emit changed();
}

void ProjectBrowserStore::proposeNewHostedProjectName(std::string name) {
    // Recorded before the name, so holdsProposedName already answers for the new proposal when
    // changed is emitted.
    proposed_ = name;
    setNewHostedProjectName(std::move(name));
}

}  // namespace tovel::editor
