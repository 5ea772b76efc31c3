#pragma once

// The controls of one project's row in the project connection sheet: the
// connect button ("Current" for the open project) and the project actions
// menu (invite, for owners and those who may invite; delete). The rest of the
// row (icon, name, scene, source, members) is the sheet's.

#include <functional>

#include <QWidget>

#include "apps/usd_editor/records/hosted_project_records.hpp"

class QAction;
class QPushButton;
class QToolButton;

namespace tovel::editor {

class ProjectConnectionRow : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onConnect;
        std::function<void()> onInvite;
        std::function<void()> onDelete;
    };

    ProjectConnectionRow(HostedProject project, bool inFlight, Actions actions, QWidget* parent = nullptr);

    const HostedProject& project() const { return project_; }
    // A connection or project operation is under way: nothing may start.
    void setInFlight(bool inFlight);

    QPushButton& connectButton() { return *connect_; }
    QToolButton& actionsButton() { return *actionsButton_; }
    // None when the project may not be shared by this user.
    QAction* inviteAction() { return invite_; }
    QAction& deleteAction() { return *delete_; }

private:
    void refresh();

    HostedProject project_;
    bool inFlight_;
    Actions actions_;
    QPushButton* connect_;
    QToolButton* actionsButton_;
    QAction* invite_ = nullptr;
    QAction* delete_;
};

}  // namespace tovel::editor
