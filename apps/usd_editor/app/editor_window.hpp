#pragma once

// The one editor window, identifier "editor": the content view (the panes,
// toolbar and overlay) as its central widget and the model's status line
// below. The window builds the hierarchy column and the viewport pane, puts
// them in the content view's slots, ties the content view's hooks and the
// model's questions to the real model and dialogs. The content's first show
// starts the initial refresh.

#include <memory>

#include <QMainWindow>

namespace tovel::editor {

class ContentView;
class EditorDialogs;
class EditorModel;
class AgentPromptBar;
class StorePreviewControls;
class GameViewPane;
class ViewportCommentOverlay;
class HierarchyPane;
class InspectorPane;
class ProjectPane;
struct ProjectPaneHooks;
class WindowPopovers;
class WindowScreenshot;

class EditorWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit EditorWindow(EditorModel& model);
    ~EditorWindow() override;

    ContentView& contentView() const { return *content_; }
    WindowScreenshot& screenshot() const { return *screenshot_; }
    HierarchyPane& hierarchyPane() const { return *hierarchy_; }
    InspectorPane& inspectorPane() const { return *inspector_; }
    GameViewPane& viewportPane() const { return *viewport_; }
    ViewportCommentOverlay& commentOverlay() const { return *commentOverlay_; }
    ProjectPane& projectPane() const { return *project_; }
    // The Vorn Intelligence bar over the viewport.
    AgentPromptBar& agentPromptBar() const { return *agentPromptBar_; }
    // The toolbar's Store previews button and the overlay over the viewport.
    StorePreviewControls& storePreviews() const { return *storePreviews_; }
    // The dialogs the model's questions go through; tests put their own.
    void setDialogs(std::unique_ptr<EditorDialogs> dialogs);
    EditorDialogs& dialogs() const { return *dialogs_; }
    // The history and profile popovers, the profile sheet, the restore overlay.
    WindowPopovers& popovers() const { return *popovers_; }

private:
    // The comment tool, pins and cards over the viewport.
    void installViewportComments();
    void connectContentHooks();
    ProjectPaneHooks projectPaneHooks();
    // With a project server: the project menu, connection row and share
    // button in the toolbar. Links go to the model's session either way.
    void placeHostedProjectControls();

    EditorModel& model_;
    ContentView* content_;
    WindowScreenshot* screenshot_;
    WindowPopovers* popovers_ = nullptr;
    HierarchyPane* hierarchy_ = nullptr;
    InspectorPane* inspector_ = nullptr;
    GameViewPane* viewport_ = nullptr;
    ViewportCommentOverlay* commentOverlay_ = nullptr;
    ProjectPane* project_ = nullptr;
    AgentPromptBar* agentPromptBar_ = nullptr;
    StorePreviewControls* storePreviews_ = nullptr;
    std::unique_ptr<EditorDialogs> dialogs_;
};

}  // namespace tovel::editor
