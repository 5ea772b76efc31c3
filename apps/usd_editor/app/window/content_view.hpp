#pragma once

// The content of the editor's one window. It owns the window's own state
// (ContentViewState), the pane slots that the pane parts of the editor fill,
// the toolbar, the dividers and the start-up overlay, and lays them out
// itself from the window's size, the stored pane sizes and the model's pane
// flags: in the normal layout the main workspace column beside the optional
// inspector column; in focus mode (the full 3D view) the viewport over the
// whole content with the chosen panes floating over it.
//
// Sizes are clamped by the functions of window_layout.hpp, exactly, which is
// why no QSplitter is used. The minimum content is 1,080 × 720 below the
// toolbar. Everything runs on the GUI thread.
//
// Use: build it with the model (whose scheduler and clock it uses); hand the panes
// to the slot setters (`setHierarchyPane`, `setLayersPane`,
// `setViewportPane`, `setInspectorPane`, `setProjectPane`); fill `hooks()`
// with the operations the model offers; make it the central widget.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QStringList>
#include <QWidget>

#include "apps/usd_editor/app/window/content_view_hooks.hpp"
#include "apps/usd_editor/app/window/content_view_state.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/model/stores/viewport_controls.hpp"
#include "apps/usd_editor/model/stores/viewport_values.hpp"
#include "apps/usd_editor/records/scene_client_records.hpp"
#include "apps/usd_editor/records/store_records.hpp"

class QKeyEvent;

namespace tovel::editor {

class EditorModel;
class EditorSessionState;
class EditorToolbar;
class FloatingGlassSurface;
class FloatingPaneTransition;
class HierarchyColumn;
class MainWorkspaceColumn;
class PaneDivider;
class PaneSlot;
class StartupBlockingOverlay;
class TimingAutoruns;
class TopWorkspacePane;
class TransformToolHotkeys;
class WindowTitleSetter;

class ContentView : public QWidget {
    Q_OBJECT
public:
    explicit ContentView(EditorModel& model, QWidget* parent = nullptr);
    ~ContentView() override;

    EditorModel& model() { return model_; }
    const EditorModel& model() const { return model_; }
    EditorSessionState& session() { return session_; }
    Scheduler& scheduler() { return scheduler_; }
    MonotonicClock& clock() { return clock_; }
    const ContentViewState& state() const { return state_; }
    ContentViewHooks& hooks() { return hooks_; }

    // The pane slots. Each takes ownership; null shows the empty panel.
    void setHierarchyPane(QWidget* pane);
    void setLayersPane(QWidget* pane);
    void setViewportPane(QWidget* pane);
    void setInspectorPane(QWidget* pane);
    void setProjectPane(QWidget* pane);
    PaneSlot& hierarchySlot() const { return *hierarchySlot_; }
    PaneSlot& layersSlot() const { return *layersSlot_; }
    PaneSlot& viewportSlot() const { return *viewportSlot_; }
    PaneSlot& inspectorSlot() const { return *inspectorSlot_; }
    PaneSlot& projectSlot() const { return *projectSlot_; }
    // The hierarchy column: the layers pane (when shown) above the hierarchy.
    QWidget& hierarchyColumn() const;

    // The parts of the window.
    EditorToolbar& toolbar() const { return *toolbar_; }
    MainWorkspaceColumn& mainWorkspaceColumn() const { return *mainColumn_; }
    TopWorkspacePane& topWorkspacePane() const { return *topPane_; }
    PaneDivider& inspectorDivider() const { return *inspectorDivider_; }
    PaneDivider& hierarchyDivider() const;
    PaneDivider& projectDivider() const;
    PaneDivider& layerDivider() const;
    StartupBlockingOverlay& startupOverlay() const { return *startupOverlay_; }
    FloatingGlassSurface& focusHierarchyFloatingPane() const { return *floatingHierarchy_; }
    FloatingGlassSurface& focusInspectorFloatingPane() const { return *floatingInspector_; }
    FloatingGlassSurface& focusProjectFloatingPane() const { return *floatingProject_; }
    // The toolbar toggles' move-and-fade of each floating pane.
    FloatingPaneTransition& floatingPaneTransition(FocusFloatingPane pane) const;
    TimingAutoruns& autoruns() const { return *autoruns_; }

    // The Store preview the viewport treats as current (the last preview
    // drop's, while it is one; else the scene selection's), and the drop
    // that placed one.
    std::optional<StoreScenePreview> activeStorePreview() const;
    void noteStorePreviewPlaced(const StoreScenePreview& preview) { state_.storePreviewFocusPath = preview.primPath; }

    // The project browser sidebar's two sections, kept in the user defaults.
    void setProjectSidebarProjectExpanded(bool expanded);
    void setProjectSidebarStoreExpanded(bool expanded);

    // Stored sizes, as the dividers write them; the layout clamps again.
    void setInspectorWidth(double width);
    void setHierarchyWidth(double width);
    void setProjectHeight(double height);
    void setLayerPaneHeight(double height);

    // The inspector divider's drag: each change resizes the inspector from
    // the width and pointer position the drag began with, clamped to the
    // window's width at that moment; the end settles the clamped width.
    void inspectorResizeGesture(PaneDivider& divider);
    // Divider drags: the start and current global pointer positions.
    void inspectorResizeChanged(QPointF start, QPointF current);
    void inspectorResizeEnded();
    void hierarchyResizeChanged(QPointF start, QPointF current);
    void hierarchyResizeEnded();
    void projectResizeChanged(QPointF start, QPointF current);
    void projectResizeEnded();
    void layerResizeChanged(QPointF start, QPointF current);
    void layerResizeEnded();

    // The toolbar's operations.
    void selectViewportTransformTool(EditorTransformTool tool);
    void setViewportCommentToolActive(bool active);

    // Review comments over the viewport. A pick in comment mode opens the
    // picked object's card; the overlay shows while a card is open or an
    // "entity" comment exists; switching comments off closes everything.
    void handleViewportSelection(const std::vector<std::string>& paths);
    // Who the server lists in the scene at `scenePath` (the presence badges
    // of the hierarchy and the project rows); none for an unlisted scene.
    std::vector<SceneClientSummary> sceneClients(const std::string& scenePath) const;
    bool shouldPresentViewportCommentOverlay() const;
    std::vector<EditorReviewCommentAnchor> viewportReviewCommentAnchors() const;
    // A pin tap: that path's card, or none when it was already open.
    void tapViewportCommentPin(const std::string& path);
    void closeViewportCommentCard();
    void hoverViewportCommentPin(const std::string& path);
    // Ends that pin's preview 0.14 s later unless the pointer returns.
    void scheduleViewportCommentCollapse(const std::string& path);
    void cancelViewportCommentCollapse();
    void setViewportCommentDraft(std::string draft);
    // Posts the draft on the open card's path and empties the composer.
    void addViewportComment();
    bool dockedPaneVisible(FocusFloatingPane pane) const;
    void setDockedPaneVisible(FocusFloatingPane pane, bool visible);
    // A pane toggle: the floating pane in focus mode, else the docked flag.
    bool paneToggleVisible(FocusFloatingPane pane) const;
    void toolbarPaneToggle(FocusFloatingPane pane);
    // The full 3D view switch.
    void toolbarFullscreenToggle();
    void exitViewportFocusMode();

    // Focus mode's scene picker.
    std::vector<ProjectAssetItem> focusSceneAssets() const;
    bool focusSceneIsCurrent(const ProjectAssetItem& item) const;
    void setFocusScenePickerPresented(bool presented);
    // Closes the picker; opens the scene unless it is the current one.
    void chooseFocusScene(const ProjectAssetItem& item);

    // The timing runs' starters (each runs at most once per window content).
    void startSelectionTimingAutorunIfNeeded();
    void startStructuralTimingAutorunIfNeeded();
    void startPlayTimingAutorunIfNeeded();
    void startHierarchyTimingAutorunIfNeeded();

    // Lifecycle and keys.
    void focusEditorWindow();
    void installTransformToolHotkeys();
    void removeTransformToolHotkeys();
    bool transformToolHotkeysInstalled() const { return state_.transformToolHotkeysInstalled; }
    // Escape that no control took.
    void handleExitCommand();
    // Links: one arriving while the window is shown is handled at once.
    void handleOpenURL(const QUrl& url);
    // The command line whose links every appear hands to the model
    // (the application's arguments unless set).
    void setLaunchArguments(QStringList arguments) { launchArguments_ = std::move(arguments); }

    // The autoruns' started flags live in the window state.
    ContentViewState& mutableState() { return state_; }

    // The toolbar's height, which focus mode's content extends under.
    double topSafeAreaInset() const;
    // Lays everything out again from the current size and state.
    void relayout();

signals:
    // Any view state change the toolbar or a reader may show.
    void viewStateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildPlaceholders();
    void applyArrangement();
    void layoutNormal(const QRect& content);
    void focusViewportPane(const QRect& content);
    void runAppearSteps();
    void noteViewStateChanged();
    void viewportCommentsShownChanged();

    EditorModel& model_;
    EditorSessionState& session_;
    Scheduler& scheduler_;
    MonotonicClock& clock_;
    ContentViewState state_;
    ContentViewHooks hooks_;

    PaneSlot* hierarchySlot_;
    PaneSlot* layersSlot_;
    PaneSlot* viewportSlot_;
    PaneSlot* inspectorSlot_;
    PaneSlot* projectSlot_;
    HierarchyColumn* hierarchyColumn_;
    EditorToolbar* toolbar_;
    MainWorkspaceColumn* mainColumn_;
    TopWorkspacePane* topPane_;
    PaneDivider* inspectorDivider_;
    FloatingGlassSurface* floatingHierarchy_;
    FloatingGlassSurface* floatingInspector_;
    FloatingGlassSurface* floatingProject_;
    std::unique_ptr<FloatingPaneTransition> hierarchyTransition_;
    std::unique_ptr<FloatingPaneTransition> inspectorTransition_;
    std::unique_ptr<FloatingPaneTransition> projectTransition_;
    StartupBlockingOverlay* startupOverlay_;
    WindowTitleSetter* titleSetter_;
    std::unique_ptr<TransformToolHotkeys> hotkeys_;
    std::unique_ptr<TimingAutoruns> autoruns_;
    std::optional<bool> arrangedForFocus_;
    std::optional<QStringList> launchArguments_;
    bool listeningForLinks_ = false;
    // The model's selection as the docked hierarchy last saw it.
};

}  // namespace tovel::editor
