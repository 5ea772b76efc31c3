/*
 * Builds the window's widgets once, then moves them between two arrangements: docked columns, and
 * a viewport filling the content with panes floating over it. Changes to sizes and pane sets are
 * written to state_ or the model first, and relayout() or a narrower column relayout then derives
 * geometry from them. The arrangement is settled before any geometry is set, because switching
 * modes changes widgets' parents and so their coordinates. Divider drags keep an anchor in state_
 * from their first change to their end. Showing the window runs the start-up steps and installs
 * the application-wide hotkeys; hiding or destroying it takes the hotkeys off again.
 */
#include "apps/usd_editor/app/window/content_view.hpp"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "apps/usd_editor/app/autoruns/timing_autoruns.hpp"
#include "apps/usd_editor/app/dividers/pane_divider.hpp"
#include "apps/usd_editor/app/focus/focus_scenes.hpp"
#include "apps/usd_editor/app/hotkeys/transform_tool_hotkeys.hpp"
#include "apps/usd_editor/app/link_handler.hpp"
#include "apps/usd_editor/app/overlay/startup_blocking_overlay.hpp"
#include "apps/usd_editor/app/toolbar/editor_toolbar.hpp"
#include "apps/usd_editor/app/window/floating_pane_transition.hpp"
#include "apps/usd_editor/app/window/glass_surface.hpp"
#include "apps/usd_editor/app/window/hierarchy_column.hpp"
#include "apps/usd_editor/app/window/main_workspace_column.hpp"
#include "apps/usd_editor/model/stores/selection_snapshot.hpp"
#include "apps/usd_editor/project_pane/store_preview_focus.hpp"
#include "apps/usd_editor/app/window/pane_slot.hpp"
#include "apps/usd_editor/app/window/reader_views.hpp"
#include "apps/usd_editor/app/window/top_workspace_pane.hpp"
#include "apps/usd_editor/app/window/window_layout.hpp"
#include "apps/usd_editor/app/window/window_title_setter.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {
namespace {

using C = WindowLayoutConstants;

// Rounds to the nearest pixel, halves away from zero: 299.5 becomes 300, where a plain cast would
// give 299.
int pixels(double value) { return static_cast<int>(std::lround(value)); }

// The panel starts hidden and empty; floatInto fills it on entering focus mode, and
// focusViewportPane decides when it shows. With zero margins the pane inside covers the whole
// panel.
FloatingGlassSurface* makeFloatingPane(const char* name, QWidget* parent) {
    auto* panel = floatingGlassSurface(C::focusCornerRadius, false, parent);
    panel->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    panel->hide();
    return panel;
}

// Moves `widget` into `panel`'s layout (focus mode) and shows it.
void floatInto(FloatingGlassSurface& panel, QWidget& widget) {
    // A widget already in this panel is left as it is, so it never enters the layout twice.
    if (widget.parentWidget() == &panel) return;
    widget.setParent(&panel);
    panel.layout()->addWidget(&widget);
    // Qt hides a widget when its parent changes, so it has to be shown again explicitly.
    widget.show();
}

// Takes `widget` out of a floating panel's layout before it goes home.
void releaseFrom(FloatingGlassSurface& panel, QWidget& widget) {
    // Removing the widget from the layout does not change its parent; the caller must still give
    // it a new one.
    if (widget.parentWidget() == &panel) panel.layout()->removeWidget(&widget);
}

}  // namespace

// The model is held by reference along with its session, scheduler and clock, so it must outlive
// this view. The order below matters: the closing relayout() uses the columns, slots, transitions,
// toolbar, overlay and title setter, so all of them must exist by then.
ContentView::ContentView(EditorModel& model, QWidget* parent)
    : QWidget(parent), model_(model), session_(model.session()), scheduler_(model.scheduler()), clock_(model.clock()) {
    setObjectName(QStringLiteral("contentView"));
    setFocusPolicy(Qt::StrongFocus);

    UserDefaults& defaults = model_.defaults();
    // With no stored choice the project section starts open and the store section closed.
    state_.projectSidebarProjectExpanded = defaults.flag(kProjectSidebarProjectExpandedKey).value_or(true);
    state_.projectSidebarStoreExpanded = defaults.flag(kProjectSidebarStoreExpandedKey).value_or(false);

    // The main column comes first because the top pane belongs to it, and the hierarchy column and
    // viewport slot are in turn created as children of that top pane.
    mainColumn_ = new MainWorkspaceColumn(*this, this);
    topPane_ = &mainColumn_->topWorkspacePane();
    hierarchyColumn_ = new HierarchyColumn(*this, topPane_);
    hierarchySlot_ = new PaneSlot(QStringLiteral("Hierarchy"), hierarchyColumn_);
    layersSlot_ = new PaneSlot(QStringLiteral("Layers"), hierarchyColumn_);
    viewportSlot_ = new PaneSlot(QStringLiteral("Viewport"), topPane_);
    projectSlot_ = new PaneSlot(QStringLiteral("Assets"), mainColumn_);
    inspectorSlot_ = new PaneSlot(QStringLiteral("Inspector"), this);
    inspectorSlot_->setAutoFillBackground(true);
    inspectorDivider_ = new PaneDivider(PaneDividerOrientation::vertical, this);
    inspectorDivider_->setObjectName(QStringLiteral("inspectorDivider"));
    inspectorResizeGesture(*inspectorDivider_);
    topPane_->adoptPanes();
    mainColumn_->adoptPanes();
    buildPlaceholders();

    floatingHierarchy_ = makeFloatingPane("focusHierarchyFloatingPane", this);
    floatingInspector_ = makeFloatingPane("focusInspectorFloatingPane", this);
    floatingProject_ = makeFloatingPane("focusProjectFloatingPane", this);
    // Handed to the three transitions so that they can have the panes placed again. Outside focus
    // mode it does nothing, since layoutNormal then owns the geometry.
    const auto placeFloatingPanes = [this] {
        if (model_.viewportFocusMode()) focusViewportPane(rect());
    };
    using Edge = FloatingPaneTransition::Edge;
    hierarchyTransition_ = std::make_unique<FloatingPaneTransition>(*floatingHierarchy_, Edge::leading, placeFloatingPanes);
    inspectorTransition_ = std::make_unique<FloatingPaneTransition>(*floatingInspector_, Edge::trailing, placeFloatingPanes);
    projectTransition_ = std::make_unique<FloatingPaneTransition>(*floatingProject_, Edge::bottom, placeFloatingPanes);

    toolbar_ = new EditorToolbar(*this, this);
    startupOverlay_ = new StartupBlockingOverlay(*this, this);
    titleSetter_ = new WindowTitleSetter(*this, this);
    hotkeys_ = std::make_unique<TransformToolHotkeys>(*this);
    autoruns_ = std::make_unique<TimingAutoruns>(*this);

    // The toolbar's height is added to the minimum, so the toolbar must already exist here. With a
    // content minimum of 720 and a toolbar of 52 the window cannot be made lower than 772.
    setMinimumSize(pixels(C::minContentWidth), pixels(C::minContentHeight + topSafeAreaInset()));

    // Copied before the signal below is connected, so the state agrees with the model from the
    // start.
    state_.viewportCommentsShown = model_.showViewportComments();
    connect(&model_, &EditorModel::viewOptionsChanged, this, [this] {
        viewportCommentsShownChanged();
        // Entering focus mode only sets the flag: the floating panes start hidden.
        relayout();
        emit viewStateChanged();
    });
    connect(&model_.hierarchyView(), &HierarchyViewStore::showLayerPaneChanged, this, [this] {
        relayout();
        emit viewStateChanged();
    });
    // A newly applied stage lays out only the hierarchy column again; the other panes keep their
    // geometry.
    connect(&model_, &EditorModel::stageApplied, this, [this] { hierarchyColumn_->relayout(); });
    // arrangedForFocus_ is still empty here, so this first pass builds a full arrangement
    // whichever mode the model is in.
    relayout();
}

// The event filter sits on the application object, which outlives this view, so it is taken off
// before hotkeys_ is destroyed with the other members.
ContentView::~ContentView() {
    removeTransformToolHotkeys();
}

void ContentView::buildPlaceholders() {
    // The empty hierarchy and inspector panels still follow the selection,
    // each through its one reader, so a person sees the window respond.
    auto* selection = new SceneSelectionReader(
        session_.sceneSelection(), [](const std::string& primaryPath, const std::vector<std::string>& paths) {
            auto* label = new QLabel;
            // Paths and asset keys are shown literally. A label's default format would render text
            // that looks like markup as rich text.
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            // Whether anything is selected is judged from the list of paths, not from the primary
            // path, which is only the text shown.
            label->setText(paths.empty() ? QStringLiteral("No selection")
                                         : QString::fromStdString(primaryPath));
            return label;
        });
    // Index 1 puts the reader second in the panel's body, after the item already at the top.
    hierarchySlot_->emptyPanelBody()->insertWidget(1, selection);
    auto* target = new InspectorTargetReader(
        session_.inspector(), [](const InspectorTarget& target, const EditorSelectionSnapshot& snapshot) {
            auto* label = new QLabel;
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            // A project asset takes precedence: while the target has one, its key is shown even if
            // an entity is selected too.
            if (target.projectAsset) {
                label->setText(QString::fromStdString(target.projectAsset->key));
            } else {
                label->setText(snapshot.entityPath.empty() ? QStringLiteral("Nothing selected")
                                                           : QString::fromStdString(snapshot.entityPath));
            }
            return label;
        });
    inspectorSlot_->emptyPanelBody()->insertWidget(1, target);
}

// Besides filling the slot, this lays out the column that the hierarchy and layers slots share.
// The viewport, inspector and project setters below only change a slot's content.
void ContentView::setHierarchyPane(QWidget* pane) {
    hierarchySlot_->setPane(pane);
    hierarchyColumn_->relayout();
}

void ContentView::setLayersPane(QWidget* pane) {
    layersSlot_->setPane(pane);
    hierarchyColumn_->relayout();
}
void ContentView::setViewportPane(QWidget* pane) { viewportSlot_->setPane(pane); }
void ContentView::setInspectorPane(QWidget* pane) { inspectorSlot_->setPane(pane); }
void ContentView::setProjectPane(QWidget* pane) { projectSlot_->setPane(pane); }

PaneDivider& ContentView::hierarchyDivider() const { return topPane_->hierarchyDivider(); }
PaneDivider& ContentView::projectDivider() const { return mainColumn_->projectDivider(); }
PaneDivider& ContentView::layerDivider() const { return hierarchyColumn_->layerDivider(); }
QWidget& ContentView::hierarchyColumn() const { return *hierarchyColumn_; }

// Takes the larger of the toolbar's preferred and minimum heights: a hint of 40 with a minimum of
// 52 gives 52. This one value sets the toolbar's own height, the top of the normal content and the
// insets of focus mode.
double ContentView::topSafeAreaInset() const {
    return std::max(toolbar_->sizeHint().height(), toolbar_->minimumHeight());
}

// ---- Layout ---------------------------------------------------------------

void ContentView::relayout() {
    // Must run before any geometry is set: a widget's geometry is relative to its parent, and this
    // call may change the parents.
    applyArrangement();
    const int inset = pixels(topSafeAreaInset());
    toolbar_->setGeometry(0, 0, width(), inset);
    if (model_.viewportFocusMode()) {
        // Focus mode gets the full rectangle, so the viewport runs under the toolbar and only the
        // floating panes are inset.
        focusViewportPane(rect());
    } else {
        // The content starts below the toolbar; a window shorter than the toolbar gives height 0,
        // not a negative one.
        layoutNormal(QRect(0, inset, width(), std::max(0, height() - inset)));
    }
    // Focus mode has just raised its floating panes, so the toolbar is raised after them to stay
    // on top.
    toolbar_->raise();
    startupOverlay_->setGeometry(rect());
    startupOverlay_->refresh();
    titleSetter_->update();
}

// Moves the panes between their docked parents and the floating panels, and only when the mode
// differs from the last arrangement. relayout() can therefore call it on every resize without
// reparenting anything.
void ContentView::applyArrangement() {
    const bool focus = model_.viewportFocusMode();
    // An empty optional equals neither true nor false, so the first call always goes on.
    if (arrangedForFocus_ == focus) return;
    arrangedForFocus_ = focus;
    // The constructor makes its arrangement before a caller can fill hooks(), so a hook set
    // afterwards hears of the next change of mode, not of that first one.
    if (hooks_.setHierarchyFloating) hooks_.setHierarchyFloating(focus);
    if (focus) {
        // The viewport, hierarchy and project panes are taken out from under the main column
        // below, so the column itself can be hidden whole.
        mainColumn_->hide();
        inspectorDivider_->hide();
        viewportSlot_->setParent(this);
        viewportSlot_->show();
        floatInto(*floatingHierarchy_, *hierarchyColumn_);
        floatInto(*floatingInspector_, *inspectorSlot_);
        floatInto(*floatingProject_, *projectSlot_);
        // A widget given a new parent lands on top of its siblings. Lowering the viewport puts it
        // beneath the floating panels, the toolbar and the start-up overlay.
        viewportSlot_->lower();
    } else {
        floatingHierarchy_->hide();
        floatingInspector_->hide();
        floatingProject_->hide();
        // The panes leave the panels' layouts first, while the panels are still their parents;
        // releaseFrom does nothing once a pane has been moved elsewhere.
        releaseFrom(*floatingHierarchy_, *hierarchyColumn_);
        releaseFrom(*floatingInspector_, *inspectorSlot_);
        releaseFrom(*floatingProject_, *projectSlot_);
        topPane_->adoptPanes();
        mainColumn_->adoptPanes();
        // The new parent leaves the inspector hidden; layoutNormal then shows it or not by the
        // model's flag.
        inspectorSlot_->setParent(this);
        mainColumn_->show();
    }
}

// Places the main column on the left, then the divider, then the inspector. With a main width of
// 1099 and a divider of 1, the divider stands at x 1099 and the inspector starts at x 1100.
void ContentView::layoutNormal(const QRect& content) {
    const double width = content.width();
    const bool inspectorShown = model_.showInspectorPane();
    // The clamped width is used but not written back. An inspector squeezed by a narrow window
    // therefore returns to its stored width when the window grows, unless a drag has stored a new
    // one meanwhile.
    const double inspector =
        inspectorShown ? clampedInspectorWidth(width, state_.inspectorWidth, model_.showHierarchyPane()) : 0;
    const double main = widthBesidePane(width, inspector, inspectorShown);
    const int mainWidth = pixels(main);
    mainColumn_->setGeometry(content.x(), content.y(), mainWidth, content.height());
    // The columns are laid out from the outside in, since each one works within the size its
    // container has just been given.
    mainColumn_->relayout();
    topPane_->relayout();
    hierarchyColumn_->relayout();
    if (inspectorShown) {
        const int divider = pixels(C::dividerThickness);
        inspectorSlot_->setGeometry(content.x() + mainWidth + divider, content.y(), pixels(inspector),
                                    content.height());
        inspectorSlot_->show();
        inspectorDivider_->placeOverSlot(QRect(content.x() + mainWidth, content.y(), divider, content.height()));
        inspectorDivider_->show();
    } else {
        inspectorSlot_->hide();
        inspectorDivider_->hide();
    }
}

// Works out every floating pane's place afresh from the set of chosen panes and the transitions'
// progress. It therefore serves an ordinary relayout and a step of an animation alike.
void ContentView::focusViewportPane(const QRect& content) {
    const auto& floating = state_.focusFloatingPanes;
    const bool projectFloating = floating.contains(FocusFloatingPane::project);
    const double topInset = topSafeAreaInset();
    const FocusInsets insets = focusInsets(topInset, projectFloating);
    // The side panes' bottom end is part of the project pane's toggle: while
    // that pane slides, the end moves with it, so they neither jump at the
    // start nor lie under the sliding pane.
    double sideBottom = insets.bottom;
    // Blends between the bottom insets without and with the project pane. With 16 and 216 and
    // progress 0.25 the side panes end 16 + 0.25 * 200 = 66 above the bottom.
    if (projectTransition_->moving()) {
        const double low = focusInsets(topInset, false).bottom;
        const double high = focusInsets(topInset, true).bottom;
        sideBottom = low + projectTransition_->progress() * (high - low);
    }
    const int margin = pixels(C::focusMargin);
    viewportSlot_->setGeometry(content);
    const int sideTop = content.y() + pixels(insets.top);
    // A window too low for both insets gives the side panes height 0 instead of a negative one.
    const int sideHeight = std::max(0, content.height() - pixels(insets.top) - pixels(sideBottom));
    // A pane in the set rests at its place; one sliding in or out stands
    // where its transition has got to.
    const auto place = [&](FloatingGlassSurface& panel, FloatingPaneTransition& transition, bool in,
                           const QRect& rest) {
        const bool moving = transition.moving();
        // A pane just removed from the set stays visible while it still slides, and is hidden only
        // once the transition has stopped.
        if (!in && !moving) {
            panel.hide();
            return;
        }
        panel.setGeometry(moving ? transition.place(rest, content) : rest);
        panel.show();
        panel.raise();
    };
    // Later panes draw above earlier ones: hierarchy, inspector, project.
    place(*floatingHierarchy_, *hierarchyTransition_, floating.contains(FocusFloatingPane::hierarchy),
          QRect(content.x() + margin, sideTop, pixels(C::focusHierarchyWidth), sideHeight));
    if (floatingHierarchy_->isVisible()) hierarchyColumn_->relayout();
    // QRect::right() is the last column inside the rectangle, so the edge is right() + 1. For a
    // content 1200 wide with margin 12 and inspector width 300, the pane starts at 1200 - 12 - 300
    // = 888.
    const int inspectorWidth = pixels(C::focusInspectorWidth);
    place(*floatingInspector_, *inspectorTransition_, floating.contains(FocusFloatingPane::inspector),
          QRect(content.right() + 1 - margin - inspectorWidth, sideTop, inspectorWidth, sideHeight));
    // The same rule holds for bottom(): a content 800 high, margin 12 and pane height 200 put the
    // top at 588.
    const int projectHeight = pixels(C::focusProjectHeight);
    place(*floatingProject_, *projectTransition_, projectFloating,
          QRect(content.x() + margin, content.bottom() + 1 - margin - projectHeight,
                std::max(0, content.width() - 2 * margin), projectHeight));
}

// The project case leaves the switch and shares the final return, so every path yields a
// transition.
FloatingPaneTransition& ContentView::floatingPaneTransition(FocusFloatingPane pane) const {
    switch (pane) {
    case FocusFloatingPane::hierarchy: return *hierarchyTransition_;
    case FocusFloatingPane::inspector: return *inspectorTransition_;
    case FocusFloatingPane::project: break;
    }
    return *projectTransition_;
}

void ContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Lays out before telling listeners, so that they read the new geometry.
void ContentView::noteViewStateChanged() {
    relayout();
    emit viewStateChanged();
}

// ---- Stored sizes and divider drags ---------------------------------------

void ContentView::setProjectSidebarProjectExpanded(bool expanded) {
    // The choice is kept in the window's state and in the user defaults, and then announced. No
    // relayout is made, since the window's panes keep their sizes.
    state_.projectSidebarProjectExpanded = expanded;
    model_.defaults().setFlag(kProjectSidebarProjectExpandedKey, expanded);
    emit viewStateChanged();
}

void ContentView::setProjectSidebarStoreExpanded(bool expanded) {
    state_.projectSidebarStoreExpanded = expanded;
    model_.defaults().setFlag(kProjectSidebarStoreExpandedKey, expanded);
    emit viewStateChanged();
}

void ContentView::setInspectorWidth(double width) {
    // Stored as given, because layoutNormal clamps it when it is used. The whole window is laid
    // out, since the main column gets what the inspector leaves.
    state_.inspectorWidth = width;
    relayout();
}

void ContentView::setHierarchyWidth(double width) {
    state_.hierarchyWidth = width;
    // Only the row changes: the rest of the window keeps its geometry.
    topPane_->relayout();
}

void ContentView::setProjectHeight(double height) {
    state_.projectHeight = height;
    // The main column divides its height anew first; the top pane then arranges its row inside its
    // new size.
    mainColumn_->relayout();
    topPane_->relayout();
}

void ContentView::setLayerPaneHeight(double height) {
    state_.layerPaneHeight = height;
    hierarchyColumn_->relayout();
}

// Every call adds connections, so a divider should be passed in once, as the constructor does.
void ContentView::inspectorResizeGesture(PaneDivider& divider) {
    connect(&divider, &PaneDivider::dragChanged, this, &ContentView::inspectorResizeChanged);
    connect(&divider, &PaneDivider::dragEnded, this, &ContentView::inspectorResizeEnded);
}

// Each change is computed from the anchor, not from the previous change, so rounding and clamping
// do not add up during a drag. With an anchor of width 300 at x 900, moving to x 860 gives 300 -
// (860 - 900) = 340 before clamping.
void ContentView::inspectorResizeChanged(QPointF start, QPointF current) {
    const double total = width();
    const bool hierarchyShown = model_.showHierarchyPane();
    if (!state_.inspectorDragStartWidth) {
        // Anchored at the clamped width, which is the one on screen. Starting from a larger stored
        // width would make the pane jump, or not follow the pointer at first.
        state_.inspectorDragStartWidth = clampedInspectorWidth(total, state_.inspectorWidth, hierarchyShown);
    }
    if (!state_.inspectorDragStartLocationX) state_.inspectorDragStartLocationX = start.x();
    // Dragging left widens the inspector.
    setInspectorWidth(clampedInspectorWidth(
        total, *state_.inspectorDragStartWidth - (current.x() - *state_.inspectorDragStartLocationX), hierarchyShown));
}

void ContentView::inspectorResizeEnded() {
    // The anchor must be cleared, or the next drag would continue from this one's start. The width
    // is then clamped once more against the window as it is now.
    state_.inspectorDragStartWidth.reset();
    state_.inspectorDragStartLocationX.reset();
    setInspectorWidth(clampedInspectorWidth(width(), state_.inspectorWidth, model_.showHierarchyPane()));
}

// The hierarchy lies left of its divider, so the sign is opposite to the inspector's: width 240 at
// x 240, dragged to x 300, gives 300. The limit comes from the top pane's width, not the window's.
void ContentView::hierarchyResizeChanged(QPointF start, QPointF current) {
    const double total = topPane_->width();
    if (!state_.hierarchyDragStartWidth) {
        // Width and pointer are anchored together under the one check, so one is never set without
        // the other.
        state_.hierarchyDragStartWidth = topPane_->shownHierarchyWidth();
        state_.hierarchyDragStartLocationX = start.x();
    }
    setHierarchyWidth(clampedHierarchyWidth(
        total, *state_.hierarchyDragStartWidth + (current.x() - *state_.hierarchyDragStartLocationX)));
}

void ContentView::hierarchyResizeEnded() {
    state_.hierarchyDragStartWidth.reset();
    state_.hierarchyDragStartLocationX.reset();
    setHierarchyWidth(clampedHierarchyWidth(topPane_->width(), state_.hierarchyWidth));
}

// The screen's y grows downwards, so the pointer's travel is subtracted: height 200 at y 700,
// dragged to y 650, gives 250 before clamping.
void ContentView::projectResizeChanged(QPointF start, QPointF current) {
    const double total = mainColumn_->height();
    if (!state_.projectDragStartHeight) {
        state_.projectDragStartHeight = mainColumn_->shownProjectHeight();
        state_.projectDragStartLocationY = start.y();
    }
    // Dragging up enlarges the project pane.
    setProjectHeight(clampedProjectHeight(
        total, *state_.projectDragStartHeight + (*state_.projectDragStartLocationY - current.y())));
}

void ContentView::projectResizeEnded() {
    state_.projectDragStartHeight.reset();
    state_.projectDragStartLocationY.reset();
    setProjectHeight(clampedProjectHeight(mainColumn_->height(), state_.projectHeight));
}

void ContentView::layerResizeChanged(QPointF, QPointF current) {
    // The drag is anchored at its first change, which the divider reports
    // at the press: the height then and the pointer then, taken together.
    if (!state_.layerPaneDragStartHeight) {
        // A height of 180 taken at y 300 becomes 220 when the pointer reaches y 340.
        state_.layerPaneDragStartHeight = state_.layerPaneHeight;
        state_.layerPaneDragStartLocationY = current.y();
    }
    // Dragging down makes the layers pane taller.
    setLayerPaneHeight(
        clampedLayerPaneHeight(*state_.layerPaneDragStartHeight + (current.y() - *state_.layerPaneDragStartLocationY)));
}

// Nothing is clamped again here: the layer clamp does not depend on the window's size, and each
// change has already stored a clamped height.
void ContentView::layerResizeEnded() {
    state_.layerPaneDragStartHeight.reset();
    state_.layerPaneDragStartLocationY.reset();
}

// ---- Toolbar operations ---------------------------------------------------

void ContentView::selectViewportTransformTool(EditorTransformTool tool) {
    // Comes before the early return, so picking the tool that is already in use still ends comment
    // mode.
    setViewportCommentToolActive(false);
    ViewportControlsState& viewport = session_.viewport();
    if (!viewport.setTransformTool(tool)) return;
    // The hook passes the tool on together with the current transform space, and only after the
    // controls have accepted the change.
    if (hooks_.sendTransformToolImmediately) {
        hooks_.sendTransformToolImmediately(tool, viewport.controls().transformSpace);
    }
}

// Turning the tool on while the viewport cannot launch counts as turning it off, so an active tool
// is switched off by such a call. An unset canLaunchViewport hook counts as able to launch.
void ContentView::setViewportCommentToolActive(bool active) {
    const bool canLaunch = !hooks_.canLaunchViewport || hooks_.canLaunchViewport();
    const bool value = active && canLaunch;
    const bool changed = state_.viewportCommentToolActive != value;
    // Stored before the model is changed below, so that anyone reacting to the model's signals
    // already sees the tool's new state.
    state_.viewportCommentToolActive = value;
    if (value) {
        // A tool without visible comments would be of no use, so comments are switched on with it.
        // This and the status text are repeated even when the tool was already active; only the
        // signal depends on a change.
        model_.setShowViewportComments(true);
        model_.setStatus("Click a scene object to comment");
    }
    if (changed) emit viewStateChanged();
}

bool ContentView::dockedPaneVisible(FocusFloatingPane pane) const {
    switch (pane) {
    case FocusFloatingPane::hierarchy: return model_.showHierarchyPane();
    case FocusFloatingPane::project: return model_.showProjectPane();
    case FocusFloatingPane::inspector: return model_.showInspectorPane();
    }
    return false;
}

void ContentView::setDockedPaneVisible(FocusFloatingPane pane, bool visible) {
    switch (pane) {
    case FocusFloatingPane::hierarchy: model_.setShowHierarchyPane(visible); break;
    case FocusFloatingPane::project: model_.setShowProjectPane(visible); break;
    case FocusFloatingPane::inspector: model_.setShowInspectorPane(visible); break;
    }
}

// The two modes keep separate answers: toggling a floating pane leaves the docked flags alone, so
// the docked layout comes back as it was after focus mode.
bool ContentView::paneToggleVisible(FocusFloatingPane pane) const {
    if (model_.viewportFocusMode()) return state_.focusFloatingPanes.contains(pane);
    return dockedPaneVisible(pane);
}

void ContentView::toolbarPaneToggle(FocusFloatingPane pane) {
    if (model_.viewportFocusMode()) {
        auto& floating = state_.focusFloatingPanes;
        // erase() returns how many entries it removed. A pane in the set is removed and stays out;
        // for one not in it the count is 0 and it is inserted.
        if (!floating.erase(pane)) floating.insert(pane);
        // The transition must start before the relayout. A pane that is out of the set and not
        // moving is hidden at once, so the other order would cut off the slide out.
        floatingPaneTransition(pane).animateTo(floating.contains(pane));
        noteViewStateChanged();
        return;
    }
    setDockedPaneVisible(pane, !dockedPaneVisible(pane));
}

void ContentView::toolbarFullscreenToggle() {
    if (model_.viewportFocusMode()) {
        // Leaving goes through the full clean-up, while entering needs only the flag because the
        // set of floating panes was emptied at the last exit.
        exitViewportFocusMode();
    } else {
        model_.setViewportFocusMode(true);
    }
}

void ContentView::exitViewportFocusMode() {
    // Written directly, not through the setter, so that the exit is announced once at the end,
    // when all of the state has changed.
    state_.viewportCommentToolActive = false;
    state_.focusFloatingPanes.clear();
    // No animation: a pane sliding in or out is gone at once.
    for (const FocusFloatingPane pane :
         {FocusFloatingPane::hierarchy, FocusFloatingPane::inspector, FocusFloatingPane::project}) {
        // Stops any slide before the flag changes, so that no pane counts as moving in the layout
        // that follows.
        floatingPaneTransition(pane).jumpTo(false);
    }
    if (model_.viewportFocusMode()) {
        model_.setViewportFocusMode(false);  // relays out through the flag's signal
    } else {
        // Outside focus mode no flag changes and so no signal follows, but the cleared state must
        // still be laid out and announced.
        noteViewStateChanged();
    }
}

// ---- Focus mode's scene picker --------------------------------------------

std::vector<ProjectAssetItem> ContentView::focusSceneAssets() const {
    return focusScenes(model_.projectAssets());
}

bool ContentView::focusSceneIsCurrent(const ProjectAssetItem& item) const {
    return isCurrentFocusScene(model_.configuration().scenePath, item);
}

void ContentView::setFocusScenePickerPresented(bool presented) {
    // An unchanged value sends no signal, so a listener that writes the same value back does not
    // start a loop.
    if (state_.focusScenePickerPresented == presented) return;
    state_.focusScenePickerPresented = presented;
    emit viewStateChanged();
}

void ContentView::chooseFocusScene(const ProjectAssetItem& item) {
    // The picker closes whichever scene was chosen; choosing the current one does nothing more, so
    // an open scene is not opened again.
    setFocusScenePickerPresented(false);
    if (focusSceneIsCurrent(item)) return;
    if (hooks_.openUsdAsset) hooks_.openUsdAsset(item);
}

// ---- Lifecycle and keys ---------------------------------------------------

// The window system's own hide and show around a minimise arrive as
// spontaneous events: the content stays, so they are no disappearance and
// no new appearance (which would hand the launch links over again).
void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) runAppearSteps();
}

void ContentView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The filter sees the whole application's events, so it must not stay while this content is
    // hidden. The next appearance installs it again.
    if (!event->spontaneous()) removeTransformToolHotkeys();
}

// Runs at each real appearance, with guards for the steps that may happen only once. hooks()
// should be filled before the first show, since the links are handed over here and the tool
// watcher is asked to start only that once.
void ContentView::runAppearSteps() {
    const auto handle = [this](const QUrl& url) {
        if (hooks_.handleIncomingURL) hooks_.handleIncomingURL(url);
    };
    const QStringList arguments = launchArguments_.value_or(QCoreApplication::arguments());
    for (const QUrl& url : VornEditorURLHandler::launchURLs(arguments)) handle(url);
    // Taking the list also empties it, so a later appearance does not meet the same links here
    // again.
    for (const QUrl& url : VornEditorURLHandler::shared().takePendingURLs()) handle(url);
    // From now on a link is handled as it arrives; one that came before the
    // first show waited in the pending list and was handled just above.
    if (!listeningForLinks_) {
        // Without this flag a second appearance would connect again, and each arriving link would
        // be handled twice.
        listeningForLinks_ = true;
        connect(&VornEditorURLHandler::shared(), &VornEditorURLHandler::openURL, this, &ContentView::handleOpenURL);
    }
    if (!state_.didInitialRefresh) {
        // Set before the refresh starts, so an appearance caused by the refresh itself could not
        // start another.
        state_.didInitialRefresh = true;
        model_.startInitialRefresh();
        if (hooks_.startToolWatcher) hooks_.startToolWatcher();
    }
    startSelectionTimingAutorunIfNeeded();
    startStructuralTimingAutorunIfNeeded();
    startPlayTimingAutorunIfNeeded();
    startHierarchyTimingAutorunIfNeeded();
    focusEditorWindow();
    installTransformToolHotkeys();
    // With the keyboard focus on the content itself, Escape reaches keyPressEvent even before a
    // person has clicked anywhere.
    setFocus(Qt::OtherFocusReason);
}

void ContentView::startSelectionTimingAutorunIfNeeded() { autoruns_->startSelectionTimingAutorunIfNeeded(); }
void ContentView::startStructuralTimingAutorunIfNeeded() { autoruns_->startStructuralTimingAutorunIfNeeded(); }
void ContentView::startPlayTimingAutorunIfNeeded() { autoruns_->startPlayTimingAutorunIfNeeded(); }
void ContentView::startHierarchyTimingAutorunIfNeeded() { autoruns_->startHierarchyTimingAutorunIfNeeded(); }

void ContentView::handleOpenURL(const QUrl& url) {
    if (hooks_.handleIncomingURL) hooks_.handleIncomingURL(url);
    // Handled here: the next appear must not hand it over again.
    VornEditorURLHandler::shared().takePendingURLs();
}

// Returns at once and does its work 100 ms later. The view is the timer's context object, so the
// callback is dropped if the view is destroyed first.
void ContentView::focusEditorWindow() {
    // The window manager decides activation; no policy is set here.
    QTimer::singleShot(100, this, [this] {
        QWidget* top = window();
        // The offscreen platform has no stacking to change.
        if (!top || !top->isVisible() || QGuiApplication::platformName() == QLatin1String("offscreen")) return;
        top->raise();
        // Without a window manager nothing keeps a dialog above the window it
        // belongs to: a sheet that opened during start-up would now be under
        // the window, unseen and still modal, and every click would land on
        // the blocked window. The window's own dialogs go back on top (the
        // modal one, the one a person must answer, last), and the modal one
        // keeps the focus.
        const auto ownedByTop = [top](const QWidget* widget) {
            // Follows the owners upwards across window borders, as a dialog's parentWidget() is
            // its owner even though it is a window itself. A sheet opened from a dialog of this
            // window is therefore found in two steps.
            for (const QWidget* owner = widget->parentWidget(); owner != nullptr; owner = owner->parentWidget()) {
                if (owner == top) return true;
            }
            return false;
        };
        QWidget* modal = QApplication::activeModalWidget();
        // A modal widget that is hidden or belongs to another window is treated as none, and the
        // focus then goes to this window.
        if (modal != nullptr && !(modal->isVisible() && ownedByTop(modal))) modal = nullptr;
        for (QWidget* dialog : QApplication::topLevelWidgets()) {
            if (dialog != top && dialog != modal && dialog->isVisible() && ownedByTop(dialog)) dialog->raise();
        }
        if (modal != nullptr) modal->raise();
        (modal != nullptr ? modal : top)->activateWindow();
    });
}

void ContentView::installTransformToolHotkeys() {
    // Appearances can repeat without a hide between them; the flag keeps installing and removing
    // in pairs.
    if (state_.transformToolHotkeysInstalled) return;
    qApp->installEventFilter(hotkeys_.get());
    state_.transformToolHotkeysInstalled = true;
}

void ContentView::removeTransformToolHotkeys() {
    if (!state_.transformToolHotkeysInstalled) return;
    qApp->removeEventFilter(hotkeys_.get());
    state_.transformToolHotkeysInstalled = false;
}

void ContentView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        handleExitCommand();
        // Accepted even when there was nothing to leave, so Escape never travels on to a parent
        // widget.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// One press undoes one thing, in a fixed order: a listening prompt is stopped, else a visible
// prompt is stopped and hidden, else focus mode ends. Unset hooks count as a prompt that is
// neither listening nor visible.
void ContentView::handleExitCommand() {
    const AgentPromptHooks& prompt = hooks_.agentPrompt;
    if (prompt.isListening && prompt.isListening()) {
        if (prompt.stopRecording) prompt.stopRecording();
        return;
    }
    if (prompt.isVisible && prompt.isVisible()) {
        if (prompt.stopRecording) prompt.stopRecording();
        if (prompt.hide) prompt.hide();
        return;
    }
    if (model_.viewportFocusMode()) exitViewportFocusMode();
}

std::optional<StoreScenePreview> ContentView::activeStorePreview() const {
    // Looks a path up in the current document each time, so a remembered preview whose prim has
    // since gone yields nothing. Both the prim and a snapshot are needed, as the store items come
    // from the snapshot.
    const auto previewAt = [this](const std::string& path) -> std::optional<StoreScenePreview> {
        const UsdPrimDetail* prim = model_.prim(path);
        const SnapshotPointer& snapshot = model_.clientDocument().snapshot();
        if (prim == nullptr || !snapshot) return std::nullopt;
        return storePreview(*prim, snapshot->storeItemsByURI);
    };
    // The qualified name is needed: inside this method the plain name would find the member
    // itself, which takes no arguments, and not the free function.
    return tovel::editor::activeStorePreview(state_.storePreviewFocusPath, previewAt, session_.selection());
}

}  // namespace tovel::editor
