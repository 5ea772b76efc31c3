#pragma once

// Inviting a collaborator to a hosted project: which project counts as the
// open one, who may invite, the request, and the one status line that tells
// how it went. The invite sheet opens while `inviteSheetProject` is set.
// Nothing waits in the model while an invite is on its way; each reply
// reports when it lands, the last one winning. GUI thread only.

#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "apps/usd_editor/records/hosted_project_records.hpp"

namespace tovel::editor {

class EditorModel;

// The project of `hostedProjects` marked current, else one made up from the
// configured project path (which may invite), else none.
std::optional<HostedProject> currentHostedProjectForInvite(EditorModel& model);
// canInvite, or a role of exactly "owner".
bool projectMayInvite(const HostedProject& project);
// The status an accepted invite reply reads as; `sentEmail` stands in for a
// reply that names no address.
std::string inviteOutcomeStatus(const HostedProjectInviteResponse& reply, const std::string& sentEmail);

class ProjectInviteController : public QObject {
    Q_OBJECT
public:
    explicit ProjectInviteController(EditorModel& model, QObject* parent = nullptr) : QObject(parent), model_(model) {}
    ~ProjectInviteController() override { *alive_ = false; }

    const std::optional<HostedProject>& inviteSheetProject() const { return sheetProject_; }
    void setInviteSheetProject(std::optional<HostedProject> project);

    // From the share menu (no project) or a project row.
    void inviteCollaborator(const std::optional<HostedProject>& project);
    // The sheet's "Invite": the address trimmed, the role in lower case.
    void submitProjectInvite(const HostedProject& project, const std::string& email, const std::string& role);
    void sendProjectInvite(const HostedProject& project, const std::string& email, const std::string& role);

signals:
    void inviteSheetProjectChanged();

private:
    EditorModel& model_;
    std::optional<HostedProject> sheetProject_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tovel::editor
