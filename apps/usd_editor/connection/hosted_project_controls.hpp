#pragma once

// The toolbar's project controls for an editor that opens its projects from
// a project server: the project menu (every project the server hosts, the
// open one checked; "New Project…", one "Delete" entry per other project, and
// "Sign In…"), then the open project's connection row and share button. It
// reads the model's project list and session and issues the session's
// commands ("New Project…" opens the project sheet's creation page); the
// delete confirmation goes through the function the window gives.

#include <functional>
#include <string>

#include <QWidget>

#include "apps/usd_editor/connection/project_share_button.hpp"
#include "apps/usd_editor/records/hosted_project_records.hpp"

class QMenu;
class QToolButton;

namespace tovel::editor {

class EditorModel;
class ProjectConnectionRow;
class ProjectConnectionBrowserSheet;
class ProjectInviteSheet;

class HostedProjectControls : public QWidget {
    Q_OBJECT
public:
    struct Questions {
        // True when the user confirmed deleting the project.
        std::function<bool(const HostedProject&)> confirmDelete;
    };

    HostedProjectControls(EditorModel& model, Questions questions, QWidget* parent = nullptr);

    QToolButton& projectMenuButton() const { return *menuButton_; }
    QMenu& projectMenu() const { return *menu_; }
    // The project menu's "Delete Project" list: every project but the open one.
    QMenu& deleteMenu() const { return *deleteMenu_; }
    // None until the open project is in the server's list.
    ProjectConnectionRow* connectionRow() const { return row_; }
    NativeProjectShareButton& shareButton() const { return *share_; }
    // The project sheet while the model shows it.
    ProjectConnectionBrowserSheet* projectSheet() const { return projectSheet_; }
    // The invite sheet while one is shown.
    ProjectInviteSheet* inviteSheet() const { return inviteSheet_; }

private:
    void refresh();
    void rebuildMenu();
    NativeProjectShareButton::Actions shareActions();
    // Fills the share button in: the link of the selection's primary path
    // and the actions, which read the selection when they run. The link
    // follows the selection; the button is enabled exactly while there is one.
    void projectShareToolbarButton();
    // Opens the sheet for the model's invite project, window-modal.
    void showInviteSheet();
    // Opens or closes the project sheet as the model's browser says.
    void followProjectBrowser();

    EditorModel& model_;
    Questions questions_;
    QToolButton* menuButton_;
    QMenu* menu_;
    QMenu* deleteMenu_;
    ProjectConnectionRow* row_ = nullptr;
    NativeProjectShareButton* share_;
    ProjectInviteSheet* inviteSheet_ = nullptr;
    ProjectConnectionBrowserSheet* projectSheet_ = nullptr;
};

}  // namespace tovel::editor
