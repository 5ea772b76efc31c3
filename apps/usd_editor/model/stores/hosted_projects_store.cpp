/*
 * Moves the project list through request, reply and failure, writing every field before the one
 * signal so that observers see a finished state.
 */
#include "apps/usd_editor/model/stores/hosted_projects_store.hpp"

#include <utility>

namespace tovel::editor {

// Leaves the list and the error alone, and stays silent when the flag already has this value.
void HostedProjectsStore::setHostedProjectsLoading(bool loading) {
    if (loading_ == loading) return;
    loading_ = loading;
    emit hostedProjectsChanged();
}

void HostedProjectsStore::applyList(std::vector<HostedProject> projects) {
    projects_ = std::move(projects);
    loading_ = false;
    error_.clear();
    emit hostedProjectsChanged();
}

void HostedProjectsStore::beginLoading() {
    loading_ = true;
    error_.clear();
    emit hostedProjectsChanged();
}

void HostedProjectsStore::failLoading(std::string error) {
    loading_ = false;
    error_ = std::move(error);
    emit hostedProjectsChanged();
}

}  // namespace tovel::editor
