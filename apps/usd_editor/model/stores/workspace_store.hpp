#pragma once

// The open project's workspaces: the current workspace's name and the list,
// and the presentation the views bind to, which shows both. GUI thread only.
//
// A change of either republishes the presentation (which itself publishes
// only a value that differs), except while a suppression is held: code that
// changes both in steps (a project description, a switch) holds one and
// republishes once at the end, so the views never see a half-updated pair.

#include <string>
#include <vector>

#include <QObject>

#include "apps/usd_editor/model/document/client_document_state.hpp"
#include "apps/usd_editor/records/workspace_records.hpp"

namespace tovel::editor {

class WorkspaceStore : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceStore(QObject* parent = nullptr);

    const std::string& currentWorkspace() const { return currentWorkspace_; }
    // Signals currentWorkspaceChanged on every assignment.
    void setCurrentWorkspace(std::string workspace);
    const std::vector<ProjectWorkspaceSummary>& workspaces() const { return workspaces_; }
    void setWorkspaces(std::vector<ProjectWorkspaceSummary> workspaces);

    WorkspacePresentationState& presentation() { return *presentation_; }
    // Shows the current pair, suppressed or not.
    void republish();

    // Holds back the republishing of changes while it lives; restores the
    // state it found when it goes, so suppressions nest.
    class [[nodiscard]] PresentationSuppression {
    public:
        explicit PresentationSuppression(WorkspaceStore& store)
            : store_(&store), previous_(store.presentationSuppressed_) {
            store.presentationSuppressed_ = true;
        }
        ~PresentationSuppression() {
            if (store_ != nullptr) store_->presentationSuppressed_ = previous_;
        }
        PresentationSuppression(PresentationSuppression&& other) noexcept
            : store_(other.store_), previous_(other.previous_) {
            other.store_ = nullptr;
        }
        PresentationSuppression(const PresentationSuppression&) = delete;
        PresentationSuppression& operator=(const PresentationSuppression&) = delete;
        PresentationSuppression& operator=(PresentationSuppression&&) = delete;

    private:
        WorkspaceStore* store_;
        bool previous_;
    };
    PresentationSuppression suppressPresentationUpdates() { return PresentationSuppression(*this); }
    bool presentationUpdatesSuppressed() const { return presentationSuppressed_; }

signals:
    void currentWorkspaceChanged();

private:
    std::string currentWorkspace_ = "main";
    std::vector<ProjectWorkspaceSummary> workspaces_;
    WorkspacePresentationState* presentation_;
    bool presentationSuppressed_ = false;
};

}  // namespace tovel::editor
