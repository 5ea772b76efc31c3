#pragma once

// The invite sheet: "Invite to <name>", the e-mail field (focused when the
// sheet shows), the role (Editor, Viewer, Owner), and Cancel and Invite.
// Invite stays disabled while the address is blank; choosing it hands the
// address and role to the model and closes the sheet at once, without
// waiting for the server.

#include <QDialog>

#include "apps/usd_editor/records/hosted_project_records.hpp"

class QButtonGroup;
class QLineEdit;
class QPushButton;

namespace tovel::editor {

class ProjectInviteController;

class ProjectInviteSheet : public QDialog {
    Q_OBJECT
public:
    ProjectInviteSheet(ProjectInviteController& invites, HostedProject project, QWidget* parent = nullptr);

    QLineEdit& emailField() const { return *email_; }
    QPushButton& inviteButton() const { return *invite_; }
    // "Editor", "Viewer" or "Owner".
    QString role() const;
    void setRole(const QString& role);

protected:
    void showEvent(QShowEvent* event) override;

private:
    ProjectInviteController& invites_;
    HostedProject project_;
    QLineEdit* email_;
    QButtonGroup* roles_;
    QPushButton* invite_;
};

}  // namespace tovel::editor
