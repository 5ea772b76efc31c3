#pragma once

// The toolbar's leading controls, naming what is being edited: the project
// button (the project sheet; a spinner while a project connects or its
// stage reloads, except during a seamless workspace switch), "LOCAL" in
// local mode, the workspace button (its glyph turns into a spinner while the
// list loads or a switch runs; the current workspace's agents and its client
// count) with the workspace popover, and the scene button. No control is
// ever disabled. The popover lists the project's workspaces, nested under
// their parents, with create, retry and per-row copy-link, player and
// archive ("main" has none); it closes before each of its actions but retry,
// and every opening asks for the list again.

#include <QWidget>

class QLabel;
class QProgressBar;
class QToolButton;

#include "apps/player/picker/destination_menu_view.hpp"

namespace tovel::editor {

class ContentView;
class PopoverPresenter;
class WorkspaceClientCountBadge;
class WorkspacePresentationReader;

class ToolbarContextControls : public QWidget {
    Q_OBJECT
public:
    explicit ToolbarContextControls(ContentView& view, QWidget* parent = nullptr);

    QToolButton& projectButton() const { return *project_; }
    // None outside local mode.
    QLabel* localBadge() const { return local_; }
    QToolButton& workspaceButton() const { return *workspace_; }
    QLabel& workspaceTitle() const;
    QToolButton& sceneButton() const { return *scene_; }
    QLabel& sceneTitle() const { return *sceneTitle_; }
    bool projectSpinnerShown() const;
    bool workspaceSpinnerShown() const;
    // The popover's content while it is shown.
    picker::VornDestinationMenu* workspaceMenu() const;
    // The current workspace's agents and count in the workspace button.
    QWidget* workspaceClients() const;
    WorkspaceClientCountBadge& workspaceBadge() const;
    void refresh();

private:
    QWidget* makeWorkspacePopover();
    picker::VornDestinationMenuInputs workspaceMenuInputs();
    QWidget* rowActions(const picker::VornDestinationItem& item);
    void closeWorkspacePopover();

    ContentView& view_;
    QToolButton* project_;
    QProgressBar* projectSpinner_;
    QLabel* projectTitle_;
    QLabel* local_ = nullptr;
    QToolButton* workspace_;
    QLabel* workspaceGlyph_;
    QProgressBar* workspaceSpinner_;
    WorkspacePresentationReader* workspaceLabel_;
    QToolButton* scene_;
    QLabel* sceneTitle_;
    PopoverPresenter* workspacePopover_;
};

}  // namespace tovel::editor
