#pragma once

// The hierarchy column: a header (scene title, layers toggle, "Add prim"),
// the layers pane with its resize divider when shown, the prim tree and the
// status line. A plain widget built from the model, the scheduler and the
// clock, so the window can place it in its column.
//
// The tree is a QListView over HierarchyRowModel, painted by
// HierarchyRowDelegate; only rows on screen are laid out. The pane owns the
// collapse state and the selection override of the hierarchy, renders the
// override while it is active and the model's selection otherwise, and
// hands every edit to the actions.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include <QListView>
#include <QWidget>

#include "apps/usd_editor/hierarchy/hierarchy_collapse_state.hpp"
#include "apps/usd_editor/hierarchy/hierarchy_selection_state.hpp"
#include "apps/usd_editor/hierarchy/widgets/hierarchy_pane_actions.hpp"
#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_model.hpp"

class QLabel;
class QMenu;
class QToolButton;

namespace tovel::editor {

class EditorModel;
class HierarchyPane;
class LayersPane;

// The tree: routes clicks by the part of a row they hit, keys while it has
// focus, context menus, prim drags and drops onto rows.
class HierarchyListView : public QListView {
    Q_OBJECT
public:
    explicit HierarchyListView(HierarchyPane& pane);
    // What a drag from the row last pressed would carry: the paths the pane
    // gave that row before the press changed the selection.
    const std::string& pendingDragPayload() const { return pressPayload_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The path of the row whose actionable override dot is at `point`
    // (viewport coordinates), or "".
    std::string actionableOverrideDotAt(QPoint point) const;
    void hoverOverrideDot(const std::string& path);

    HierarchyPane& pane_;
    QPoint pressPosition_;
    int pressRow_ = -1;
    std::string pressPayload_;
    // A press on a row that is already selected selects on release, unless
    // a drag started: a drag of the selection leaves it as it is.
    std::optional<std::pair<std::string, HierarchySelectionMode>> selectOnRelease_;
};

// The divider under the layers pane: its drag resizes the pane, measured in
// window coordinates so the divider's own movement does not feed back.
class LayerPaneDivider : public QWidget {
    Q_OBJECT
public:
    LayerPaneDivider(LayersPane& layers, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    LayersPane& layers_;
    std::optional<double> startHeight_;
    std::optional<double> startY_;
};

class HierarchyPane : public QWidget {
    Q_OBJECT
public:
    HierarchyPane(EditorModel& model, Scheduler& scheduler, const MonotonicClock& clock, HierarchyPaneActions actions,
                  QWidget* parent = nullptr);
    ~HierarchyPane() override;

    HierarchyCollapseState& collapseState() { return collapse_; }
    HierarchySelectionState& selectionState() { return *selection_; }
    HierarchyRowModel& rowModel() { return rows_; }
    HierarchyListView& listView() { return *list_; }
    LayersPane& layersPane() { return *layers_; }
    HierarchyPaneActions& actions() { return actions_; }

    HierarchyProjectionView projection() const;
    std::vector<VisibleHierarchyNode> visibleHierarchyNodes() const;
    const UsdPrimNode* hierarchyNode(const std::string& path) const;
    void setHierarchyExpanded(bool expanded, const std::string& path);
    void selectHierarchyPath(const std::string& path, HierarchySelectionMode mode, bool revealInHierarchy);
    // A press on a row's content (source "rowClick"), timed when the
    // selection timing is on.
    void selectRowFromInput(const std::string& path, HierarchySelectionMode mode, const char* source);

    // Shown in focus mode's floating panel: the model's selection changes
    // then neither move the range anchor nor clear the override at once
    // (the override's own delayed clearing still runs); docked, they do.
    bool floating() const { return floating_; }
    void setFloating(bool floating) { floating_ = floating; }

    // The window's focus for this pane: the stronger selection colours.
    bool hierarchyFocused() const { return focused_; }
    void setHierarchyFocused(bool focused);

    // Row actions, as the rows' callbacks.
    void onFrame(const std::string& path);
    void onToggleExpanded(const std::string& path);
    void onResetOverride(const std::string& path);
    void onDrop(const std::string& target, const std::string& payload);
    void onFileDrop(const std::string& target, const std::vector<std::string>& files);
    // Return and Space: toggle the current prim when it has children.
    void toggleCurrent();

    void fillRowMenu(QMenu& menu, int row);
    void hierarchyCreationContextMenu(QMenu& menu, const std::string& parentPath);
    // The paths a drag from `row` carries.
    std::vector<std::string> dragPaths(int row) const;

    // Recomputes the rows and the header from the model and view state.
    void refresh();

signals:
    // The hierarchy became the focused pane.
    void focusRequested();
    // The first rows of a client document are on screen.
    void firstDocumentShown();

private:
    bool floating_ = false;
    // What every row's flags are computed from, once per update.
    struct RowContext {
        std::vector<std::string> selectionList;
        std::unordered_set<std::string> selected;
        std::unordered_set<std::string> ancestors;
        // Shared with the collapse state's own and with earlier contexts
        // while it is the same set.
        HierarchyCollapseState::SharedPaths collapsed;
        bool multiple = false;
        std::map<std::string, std::vector<RemoteSelectionPresence>> presences;
        std::string activeLayer;
        // Whether the pane had the focus, in the order shown.
        bool focused = false;
        HierarchyOrder order = HierarchyOrder::scene;

        bool sameCollapsed(const RowContext& other) const {
            return collapsed == other.collapsed || *collapsed == *other.collapsed;
        }
        // The selection's fields (the sets and `multiple` follow from the
        // list) and the focus, which show on the selection's rows alone.
        bool sameSelection(const RowContext& other) const {
            return selectionList == other.selectionList && focused == other.focused;
        }
        void takeSelection(const RowContext& other) {
            selectionList = other.selectionList;
            selected = other.selected;
            ancestors = other.ancestors;
            multiple = other.multiple;
            focused = other.focused;
        }
        // What every row shows the same way whatever the selection and the
        // prims collapsed.
        bool sameElse(const RowContext& other) const {
            return presences == other.presences && activeLayer == other.activeLayer && order == other.order;
        }
    };
    RowContext rowContext() const;
    HierarchyRow makeRow(const VisibleHierarchyNode& visible, const RowContext& context) const;
    // Brings the rows shown over to `snapshot`, a later document whose tree
    // shares the nodes an edit did not touch, when they show in the same
    // context as the last full update but for the prims collapsed: a node
    // the tree still shares keeps its row and its subtree's, unless a prim
    // collapsed in one context and not the other is at or below it. False,
    // with no row changed, otherwise.
    bool patchRows(const SnapshotPointer& snapshot, const RowContext& context);
    // The rows shown made again for a new selection or focus alone (same
    // document, same everything else): only the rows the old or the new
    // selection reaches, selected or above a selected prim. False, with no
    // row changed, otherwise.
    bool reselectRows(const SnapshotPointer& snapshot, const RowContext& context);
    void refreshChrome();
    void revealRequested();

    EditorModel& model_;
    Scheduler& scheduler_;
    const MonotonicClock& clock_;
    HierarchyPaneActions actions_;
    HierarchyCollapseState collapse_;
    std::unique_ptr<HierarchySelectionState> selection_;
    HierarchyRowModel rows_;
    // The document and context the rows were last made for as a whole (or
    // patched to, or expanded and collapsed in place to).
    SnapshotPointer rowsSnapshot_;
    std::optional<RowContext> rowsContext_;
    // Each prim's children in the alphabetical order, kept for the next walk.
    mutable HierarchySiblingOrders siblingOrders_;
    bool focused_ = false;
    bool documentShown_ = false;

    QLabel* title_ = nullptr;
    QToolButton* layersToggle_ = nullptr;
    QToolButton* addPrim_ = nullptr;
    LayersPane* layers_ = nullptr;
    LayerPaneDivider* divider_ = nullptr;
    HierarchyListView* list_ = nullptr;
    QLabel* loading_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace tovel::editor
