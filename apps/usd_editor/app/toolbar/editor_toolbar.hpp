#pragma once

// The window's toolbar, leading to trailing: the project, workspace and
// scene with the viewport tool menu; a stretch; the simulation control; a
// stretch; the pane toggles, the full 3D view switch and the profile button.
// It belongs to ContentView, which places it at the top and, in focus mode,
// lets it float translucent over the viewport. Every control calls a
// ContentView or model operation; the toolbar keeps no state of its own.

#include <map>

#include <QToolBar>

class QMenu;
class QToolButton;

namespace tovel::editor {

class ContentView;
class EditorSimulationPlayControl;
class FocusScenePicker;
class ToolbarContextControls;
enum class FocusFloatingPane;
struct ViewportControls;

class EditorToolbar : public QToolBar {
    Q_OBJECT
public:
    // Trailing items that other parts of the editor build, in their order
    // between the pane toggles and the full 3D view switch.
    enum class TrailingItem { projectConnection, revisionHistory, storePreviews, share, agentPrompt };

    EditorToolbar(ContentView& view, QWidget* parent);

    // Focus mode: no background of its own, so the viewport shows through.
    void setFloating(bool floating);
    bool floating() const { return floating_; }

    QToolButton& viewportToolMenuButton() const { return *toolMenuButton_; }
    QMenu& viewportToolMenu() const { return *toolMenu_; }
    QToolButton& paneToggle(FocusFloatingPane pane) const;
    QToolButton& fullscreenToggle() const { return *fullscreenToggle_; }
    QToolButton& profileButton() const { return *profileButton_; }
    QToolButton& sceneButton() const { return *sceneButton_; }
    // The project, "LOCAL", workspace and scene controls.
    ToolbarContextControls& contextControls() const { return *contextControls_; }
    EditorSimulationPlayControl& playControl() const { return *playControl_; }
    FocusScenePicker& scenePicker() const { return *scenePicker_; }

    // Places `item` at its place in the trailing group (the toolbar owns it);
    // a second item of the same kind replaces the first.
    void setTrailingItem(TrailingItem kind, QWidget* item);
    // Shows or hides a placed item. A toolbar widget's own setVisible does
    // not reach the toolbar's layout: an item placed while hidden would stay
    // disabled and unplaced however often it showed itself.
    void setTrailingItemVisible(TrailingItem kind, bool visible);

    // Rebuilds the viewport tool menu's entries and label for these
    // controls (and the window's comment tool).
    void toolbarToolControls(const ViewportControls& viewportControls);

private:
    void addContextControls();
    void addToolMenu();
    void addTrailingGroup();
    void refreshStateControls();
    void refreshProfile();

    ContentView& view_;
    bool floating_ = false;
    ToolbarContextControls* contextControls_ = nullptr;
    QToolButton* sceneButton_ = nullptr;
    QToolButton* toolMenuButton_ = nullptr;
    QMenu* toolMenu_ = nullptr;
    EditorSimulationPlayControl* playControl_ = nullptr;
    QToolButton* hierarchyToggle_ = nullptr;
    QToolButton* projectToggle_ = nullptr;
    QToolButton* inspectorToggle_ = nullptr;
    QToolButton* fullscreenToggle_ = nullptr;
    QToolButton* profileButton_ = nullptr;
    FocusScenePicker* scenePicker_ = nullptr;
    QAction* fullscreenAction_ = nullptr;
    std::map<TrailingItem, QAction*> trailingItems_;
};

}  // namespace tovel::editor
