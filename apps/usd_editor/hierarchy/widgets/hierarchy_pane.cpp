/*
 * Shows the prim tree as a list below a header and the layer rows, and turns mouse, key, menu and
 * drop input into selection changes, expansion and edits. Input goes from the list view to the
 * pane, which alters collapse_ or selection_ or calls one of its actions; model signals and
 * selection changes come back through refresh(). rows_ points into the document's nodes, while
 * rowsSnapshot_ and rowsContext_ record what those rows were made from. refresh() compares both
 * records with the present state to choose between patching, reselecting and rebuilding, so code
 * that changes rows_ must keep them in step.
 */
#include "apps/usd_editor/hierarchy/widgets/hierarchy_pane.hpp"

#include <unordered_set>
#include <utility>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "apps/usd_editor/hierarchy/layer_rows.hpp"
#include "apps/usd_editor/model/drag/dropped_files.hpp"
#include "apps/usd_editor/model/drag/prim_drag_payload.hpp"
#include "apps/usd_editor/hierarchy/visible_hierarchy_nodes.hpp"
#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_delegate.hpp"
#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_patch.hpp"
#include "apps/usd_editor/hierarchy/widgets/layers_pane.hpp"
#include "apps/usd_editor/hierarchy/widgets/override_dot_menu.hpp"
#include "apps/usd_editor/model/settings/timing_switches.hpp"
#include "apps/usd_editor/model/stores/decimal_text.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

namespace {

HierarchySelectionMode modeFor(Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::ShiftModifier) return HierarchySelectionMode::range;
    // Desktops often take Super-click for themselves: Ctrl toggles too.
    if (modifiers & (Qt::MetaModifier | Qt::ControlModifier)) return HierarchySelectionMode::toggle;
    return HierarchySelectionMode::replace;
}

// "/a/b.usda" gives "b.usda", and a path without a slash is returned whole. One that ends in a
// slash gives an empty text, which refreshChrome replaces with "Scene".
std::string lastPathComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// --- HierarchyListView ---------------------------------------------------

HierarchyListView::HierarchyListView(HierarchyPane& pane) : QListView(&pane), pane_(pane) {
    setObjectName(QStringLiteral("hierarchyList"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFrameShape(QFrame::NoFrame);
    // Qt's own selection stays off: selection_ holds the selection, and each row carries its marks
    // as data.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt then measures one row and takes its height for the others, so the delegate must keep all
    // rows at one height.
    setUniformItemSizes(true);
    setMouseTracking(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    viewport()->setAcceptDrops(true);
}

// Chooses what a press does and records what mouseMoveEvent and mouseReleaseEvent need later: the
// row, the position, the payload of a drag and a selection put off until release. A pressRow_ of
// -1 means that no drag can start from this press.
void HierarchyListView::mousePressEvent(QMouseEvent* event) {
    // Comes before the row lookup: gaining the focus refreshes the rows, so an index taken earlier
    // could name another row.
    pane_.setHierarchyFocused(true);
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(event->position().toPoint());
    pressRow_ = index.isValid() ? index.row() : -1;
    pressPosition_ = event->position().toPoint();
    pressPayload_.clear();
    selectOnRelease_.reset();
    if (!index.isValid() || event->button() != Qt::LeftButton) return;
    // Taken before this press selects anything: a selected row carries the whole selection, any
    // other row only itself.
    pressPayload_ = tovelPrimDragPayload(pane_.dragPaths(index.row()));
    const HierarchyRow* row = pane_.rowModel().row(index.row());
    const QRect rect = visualRect(index);
    const QPoint local = event->position().toPoint() - rect.topLeft();
    switch (HierarchyRowDelegate::hit(row->depth, !row->node->children.empty(), local)) {
        case HierarchyRowDelegate::Part::disclosure:
            pane_.onToggleExpanded(row->node->path);
            // The toggle is complete on press, so moving on must not start a drag. The edit has
            // also replaced the row, so `row` is not read after it.
            pressRow_ = -1;
            return;
        case HierarchyRowDelegate::Part::overrideDot:
            if (index.data(HierarchyRowModel::OverrideResettableRole).toBool()) {
                const std::string path = row->node->path;
                const QRect dot = HierarchyRowDelegate::overrideDotRect(rect, row->depth);
                OverrideDotMenu::showActionsPopover(this, viewport()->mapToGlobal(QPoint(dot.right(), dot.center().y())),
                                                    index.data(HierarchyRowModel::OverrideHelpRole).toString(),
                                                    [this, path] { pane_.onResetOverride(path); });
                pressRow_ = -1;
                return;
            }
            // A dot with nothing to reset acts as part of the row.
            [[fallthrough]];
        case HierarchyRowDelegate::Part::content: {
            // An unselected row selects on press, so a drag that starts on
            // it has already applied the modifiers as a click would. A
            // selected row waits for the release: dragging it moves the
            // selection without changing it.
            if (row->selected) {
                selectOnRelease_.emplace(row->node->path, modeFor(event->modifiers()));
            } else {
                pane_.selectRowFromInput(row->node->path, modeFor(event->modifiers()), "rowClick");
            }
            return;
        }
        case HierarchyRowDelegate::Part::none:
            return;
    }
}

// Path of the prim whose resettable override dot lies under `point` (in viewport coordinates), or
// an empty text. The delegate's hit test wants a position within the row, hence the subtraction of
// the row's corner. Hover and the context menu both ask here, so they agree on what counts as the
// dot.
std::string HierarchyListView::actionableOverrideDotAt(QPoint point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || !index.data(HierarchyRowModel::OverrideResettableRole).toBool()) return {};
    const HierarchyRow* row = pane_.rowModel().row(index.row());
    if (!row) return {};
    const QPoint local = point - visualRect(index).topLeft();
    if (HierarchyRowDelegate::hit(row->depth, !row->node->children.empty(), local) !=
        HierarchyRowDelegate::Part::overrideDot) {
        return {};
    }
    return row->node->path;
}

void HierarchyListView::hoverOverrideDot(const std::string& path) {
    auto* delegate = qobject_cast<HierarchyRowDelegate*>(itemDelegate());
    if (delegate && delegate->setHoveredOverrideDot(path)) viewport()->update();
}

void HierarchyListView::leaveEvent(QEvent* event) {
    hoverOverrideDot({});
    QListView::leaveEvent(event);
}

void HierarchyListView::mouseMoveEvent(QMouseEvent* event) {
    hoverOverrideDot(event->buttons() == Qt::NoButton ? actionableOverrideDotAt(event->position().toPoint())
                                                      : std::string());
    // A drag needs a press on a row, the left button still down and the platform's minimum travel,
    // so a slightly shaky click remains a click.
    if (pressRow_ < 0 || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - pressPosition_).manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    // Cleared before exec, which returns only when the drag is over: a later release must not
    // select as a click would, and a later move must not start a second drag.
    pressRow_ = -1;
    selectOnRelease_.reset();
    // The press's selection reaches the model before anything is dropped:
    // the drop's edit selects what it moved, and a hand-over after it would
    // put back the rows as they were pressed, by paths the move has emptied.
    pane_.selectionState().handOverNow();
    auto* mime = new QMimeData();
    mime->setText(QString::fromStdString(pressPayload_));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction | Qt::CopyAction);
}

void HierarchyListView::mouseReleaseEvent(QMouseEvent* event) {
    pressRow_ = -1;
    // Emptied whichever button is released and used only for the left one, so a put-off selection
    // applies at most once.
    if (const auto select = std::exchange(selectOnRelease_, std::nullopt); select && event->button() == Qt::LeftButton) {
        pane_.selectRowFromInput(select->first, select->second, "rowClick");
    }
}

// Qt delivers the second press of a fast pair as a double click instead of a press. Swallowing it
// means that two quick clicks on a disclosure mark toggle the row once.
void HierarchyListView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void HierarchyListView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up: pane_.selectionState().handleHierarchyMove(AssetBrowserNavigationDirection::up); break;
        case Qt::Key_Down: pane_.selectionState().handleHierarchyMove(AssetBrowserNavigationDirection::down); break;
        case Qt::Key_Left: pane_.selectionState().handleHierarchyMove(AssetBrowserNavigationDirection::left); break;
        case Qt::Key_Right: pane_.selectionState().handleHierarchyMove(AssetBrowserNavigationDirection::right); break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: pane_.toggleCurrent(); break;
        default: return QListView::keyPressEvent(event);
    }
    event->accept();  // handled also when nothing changed
}

// The tests run from narrow to wide: a dot, then its row, then space beside the rows but not below
// the last one, which offers to create a prim under addPrimParentPath(). An empty list has no last
// row and so no menu.
void HierarchyListView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    QMenu menu(this);
    if (const std::string dot = actionableOverrideDotAt(event->pos()); !dot.empty()) {
        // The dot's own menu: its one action, not the row's.
        menu.addAction(QStringLiteral("Remove override"), [this, dot] { pane_.onResetOverride(dot); });
    } else if (index.isValid()) {
        pane_.fillRowMenu(menu, index.row());
    } else if (pane_.rowModel().rowCount() > 0 &&
               event->pos().y() <= visualRect(pane_.rowModel().index(pane_.rowModel().rowCount() - 1)).bottom()) {
        pane_.hierarchyCreationContextMenu(menu, pane_.actions().addPrimParentPath());
    } else {
        return;  // below the last row there is no menu
    }
    menu.exec(event->globalPos());
}

namespace {

bool droppable(const QMimeData& mime) { return mime.hasText() || !droppedLocalFiles(mime).empty(); }

}  // namespace

// Qt sends no move or drop events to a widget that has refused the enter, so this accepts before
// any row is known.
void HierarchyListView::dragEnterEvent(QDragEnterEvent* event) {
    if (droppable(*event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void HierarchyListView::dragMoveEvent(QDragMoveEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!droppable(*event->mimeData()) || !index.isValid()) {
        // Off a row the mark is taken away at once, so no row stays marked for a drop that would
        // be refused.
        pane_.rowModel().setDropTargetedPath("");
        event->ignore();
        return;
    }
    pane_.rowModel().setDropTargetedPath(pane_.rowModel().row(index.row())->node->path);
    event->acceptProposedAction();
}

void HierarchyListView::dragLeaveEvent(QDragLeaveEvent*) { pane_.rowModel().setDropTargetedPath(""); }

void HierarchyListView::dropEvent(QDropEvent* event) {
    pane_.rowModel().setDropTargetedPath("");
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!droppable(*event->mimeData()) || !index.isValid()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const std::string target = pane_.rowModel().row(index.row())->node->path;
    // Files are looked for first, because data that holds files can hold text as well.
    if (std::vector<std::string> files = droppedLocalFiles(*event->mimeData()); !files.empty()) {
        // Queued for the reason given below, and by path rather than row number, as rows can shift
        // before the call runs. Qt drops the call if the pane is gone by then.
        QMetaObject::invokeMethod(
            &pane_, [pane = &pane_, target, files = std::move(files)] { pane->onFileDrop(target, files); },
            Qt::QueuedConnection);
        return;
    }
    const std::string payload = event->mimeData()->text().toStdString();
    // Applied after the drop event returns: the edit changes the rows under it.
    QMetaObject::invokeMethod(&pane_, [pane = &pane_, target, payload] { pane->onDrop(target, payload); },
                              Qt::QueuedConnection);
}

// --- LayerPaneDivider ----------------------------------------------------

LayerPaneDivider::LayerPaneDivider(LayersPane& layers, QWidget* parent) : QWidget(parent), layers_(layers) {
    setObjectName(QStringLiteral("layerPaneDivider"));
    setFixedHeight(12);
    setCursor(Qt::SizeVerCursor);
}

void LayerPaneDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(0, height() / 2, width(), 1), palette().color(QPalette::Mid));
}

// The height and pointer position at the press stay fixed for the whole drag, and each move
// computes from them. Adding up small steps would go astray once the height hits its limit: from
// 156 at 300, a pointer that runs far down and comes back to 340 gives 196 again.
void LayerPaneDivider::mousePressEvent(QMouseEvent* event) {
    startHeight_ = layers_.layerPaneHeight();
    // Scene coordinates, because the divider moves with the pane it resizes and its own
    // coordinates would move along.
    startY_ = event->scenePosition().y();
}

void LayerPaneDivider::mouseMoveEvent(QMouseEvent* event) {
    if (!startHeight_) {
        startHeight_ = layers_.layerPaneHeight();
        startY_ = event->scenePosition().y();
    }
    layers_.setLayerPaneHeight(resizedLayerPaneHeight(*startHeight_, *startY_, event->scenePosition().y()));
}

void LayerPaneDivider::mouseReleaseEvent(QMouseEvent*) {
    startHeight_.reset();
    startY_.reset();
}

// --- HierarchyPane -------------------------------------------------------

HierarchyPane::HierarchyPane(EditorModel& model, Scheduler& scheduler, const MonotonicClock& clock,
                             HierarchyPaneActions actions, QWidget* parent)
    : QWidget(parent),
      model_(model),
      scheduler_(scheduler),
      clock_(clock),
      actions_(std::move(actions)),
      collapse_(scheduler, clock, tovelHierarchyTimingEnabled()) {
    setObjectName(QStringLiteral("hierarchyPane"));
    // The selection state reaches the pane through these callbacks. They ask for the projection,
    // the rows and the model's selection anew at each call, so nothing held here goes stale when
    // the document is replaced.
    HierarchySelectionHost host;
    host.visibleRows = [this] { return visibleHierarchyNodes(); };
    host.node = [this](const std::string& path) { return hierarchyNode(path); };
    host.isCollapsed = [this](const std::string& path) { return collapse_.isCollapsed(path, projection()); };
    host.setExpanded = [this](bool expanded, const std::string& path) { setHierarchyExpanded(expanded, path); };
    host.reveal = [this](const std::string& path) {
        collapse_.revealHierarchyPath(path, model_.clientDocument().snapshot()->hierarchyNodesByPath, projection());
    };
    host.modelPrimaryPath = [this] { return model_.session().sceneSelection().primaryPath(); };
    host.modelPaths = [this] { return model_.session().sceneSelection().paths(); };
    host.handOver = [this](const std::string& primary, const std::vector<std::string>& paths, bool reveal) {
        model_.selectFromHierarchy(primary, paths, reveal);
    };
    host.focusHierarchy = [this] { setHierarchyFocused(true); };
    host.changed = [this] { refresh(); };
    selection_ = std::make_unique<HierarchySelectionState>(std::move(host), scheduler, clock,
                                                           tovelSelectionTimingEnabled());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 0, 0);
    layout->setSpacing(10);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 12, 0);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("hierarchyTitle"));
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    header->addWidget(title_);
    header->addStretch(1);
    layersToggle_ = new QToolButton(this);
    layersToggle_->setObjectName(QStringLiteral("layersToggle"));
    layersToggle_->setProperty("symbol", QStringLiteral("square.3.layers.3d"));
    layersToggle_->setText(QStringLiteral("\u2630"));
    layersToggle_->setAutoRaise(true);
    layersToggle_->setFixedSize(22, 22);
    connect(layersToggle_, &QToolButton::clicked, this,
            [this] { model_.setShowLayerPane(!model_.showLayerPane() && model_.stage().usdLayersEnabled); });
    header->addWidget(layersToggle_);
    addPrim_ = new QToolButton(this);
    addPrim_->setObjectName(QStringLiteral("addPrimButton"));
    addPrim_->setProperty("symbol", QStringLiteral("plus"));
    addPrim_->setText(QStringLiteral("+"));
    addPrim_->setAutoRaise(true);
    addPrim_->setFixedSize(22, 22);
    addPrim_->setToolTip(QStringLiteral("Add prim"));
    addPrim_->setAccessibleName(QStringLiteral("Add prim"));
    addPrim_->setPopupMode(QToolButton::InstantPopup);
    auto* addMenu = new QMenu(addPrim_);
    addMenu->setObjectName(QStringLiteral("addPrimMenu"));
    // Filled again at each opening, because the parent for new prims is asked for at that moment.
    connect(addMenu, &QMenu::aboutToShow, this, [this, addMenu] {
        addMenu->clear();
        hierarchyCreationContextMenu(*addMenu, actions_.addPrimParentPath());
    });
    addPrim_->setMenu(addMenu);
    header->addWidget(addPrim_);
    layout->addLayout(header);

    layers_ = new LayersPane(model_, actions_, this);
    layout->addWidget(layers_);
    divider_ = new LayerPaneDivider(*layers_, this);
    layout->addWidget(divider_);

    list_ = new HierarchyListView(*this);
    list_->setModel(&rows_);
    list_->setItemDelegate(new HierarchyRowDelegate(list_));
    layout->addWidget(list_, 1);
    loading_ = new QLabel(this);
    loading_->setObjectName(QStringLiteral("hierarchyLoading"));
    loading_->setAlignment(Qt::AlignCenter);
    // Shares the space with the list: refreshChrome shows exactly one of the two.
    layout->addWidget(loading_, 1);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("hierarchyStatus"));
    status_->setWordWrap(true);
    layout->addWidget(status_);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(list_);

    auto& document = model_.clientDocument();
    connect(&document, &EditorClientDocumentState::snapshotChanged, this, &HierarchyPane::refresh);
    connect(&document.hierarchyProjection(), &EditorClientDocumentProjectionState::revisionChanged, this,
            &HierarchyPane::refresh);
    auto& selection = model_.session().sceneSelection();
    connect(&selection, &SceneSelectionState::primaryPathChanged, this, [this] {
        // While floating_ is set, the pane's selection does not follow the model's; the rows are
        // still refreshed.
        if (!floating_) selection_->modelPrimaryPathChanged();
        refresh();
    });
    connect(&selection, &SceneSelectionState::pathsChanged, this, [this] {
        if (!floating_) selection_->modelPathsChanged();
        refresh();
    });
    connect(&model_, &EditorModel::settingsChanged, this, &HierarchyPane::refresh);
    // These signals reach only the header, the layer pane's visibility, the loading text and the
    // status line; the rows are not compared.
    connect(&model_, &EditorModel::stageApplied, this, &HierarchyPane::refreshChrome);
    connect(&model_, &EditorModel::statusChanged, this, &HierarchyPane::refreshChrome);
    connect(&model_, &EditorModel::transitionStateChanged, this, &HierarchyPane::refreshChrome);
    connect(&model_, &EditorModel::initialStageLoadInFlightChanged, this, &HierarchyPane::refreshChrome);
    connect(&model_, &EditorModel::layerPaneLayersChanged, layers_, &LayersPane::refresh);
    // Other clients' selections and layers arrive between stage refreshes.
    connect(&model_.presenceStore(), &PresenceStore::remoteSelectionPresencesChanged, this, &HierarchyPane::refresh);
    connect(&model_.presenceStore(), &PresenceStore::remoteLayerPresencesChanged, layers_, &LayersPane::refresh);
    // The active layer is chosen after the layers arrive (the first stage
    // reconciles it): its mark follows on its own signal.
    connect(&model_.stageStore(), &StageStore::activeLayerIdentifierChanged, layers_, &LayersPane::refresh);
    connect(&model_.hierarchyView(), &HierarchyViewStore::showLayerPaneChanged, this, &HierarchyPane::refreshChrome);
    connect(&model_.hierarchyView(), &HierarchyViewStore::hierarchyRevealRequestChanged, this,
            &HierarchyPane::revealRequested);
    refresh();
}

HierarchyPane::~HierarchyPane() = default;

// A view to use at once: it holds a plain pointer to the current projection, so callers ask for a
// new one each time instead of storing it.
HierarchyProjectionView HierarchyPane::projection() const {
    auto& projection = model_.clientDocument().hierarchyProjection();
    return {projection.snapshot().get(), projection.revision()};
}

// Walks the whole visible tree at each call; siblingOrders_ spares it from sorting again the
// children of prims whose order is kept. The rows point into the snapshot and are valid only as
// long as it is. Without a document there are none.
std::vector<VisibleHierarchyNode> HierarchyPane::visibleHierarchyNodes() const {
    const SnapshotPointer& snapshot = model_.clientDocument().snapshot();
    if (!snapshot) return {};
    return editor::visibleHierarchyNodes(snapshot->stage.rootPrims,
                                         *collapse_.sharedEffectiveCollapsedHierarchyPaths(projection()),
                                         model_.hierarchyOrder(), &siblingOrders_);
}

const UsdPrimNode* HierarchyPane::hierarchyNode(const std::string& path) const {
    const SnapshotPointer& snapshot = model_.clientDocument().snapshot();
    return snapshot ? snapshot->hierarchyNodesByPath.find(path) : nullptr;
}

// Changes the collapsed state first, then edits only the rows under `path`. With the rows /World,
// B, Child, A, collapsing B (row 1) finds the subtree's end at 3 and removes 3 - 1 - 1 = 1 row at
// 2; expanding it walks B's descendants and puts them back there.
void HierarchyPane::setHierarchyExpanded(bool expanded, const std::string& path) {
    collapse_.setHierarchyExpanded(expanded, path, projection());
    const RowContext context = rowContext();
    // The rows stay those of their last update but for the prims collapsed,
    // which the edit below brings them to: the next update may patch them.
    if (rowsContext_ && rowsContext_->sameSelection(context) && rowsContext_->sameElse(context)) {
        rowsContext_->collapsed = context.collapsed;
    } else {
        // The rows were made from another context, and this edit mends only a part of them;
        // without a context the next refresh makes them all again.
        rowsContext_.reset();
    }
    // Only the row's subtree changes: its rows go in or out under it, so a
    // large tree is not walked again.
    const int at = rows_.indexOfPath(path);
    if (at < 0) return;  // hidden under a collapsed ancestor: no row changes
    // A copy, because replaceRow writes over the row in the model.
    const HierarchyRow current = *rows_.row(at);
    const VisibleHierarchyNode visible{current.node, current.depth};
    rows_.replaceRow(at, makeRow(visible, context));
    // Removed even when expanding: a row already open would otherwise show its children twice.
    rows_.removeRowsAt(at + 1, rows_.subtreeEnd(at) - at - 1);
    // The effective set decides, not `expanded`, so the rows agree with what later updates compare
    // against.
    if (context.collapsed->count(path) == 0) {
        std::vector<HierarchyRow> inserted;
        for (const VisibleHierarchyNode& row :
             visibleHierarchyDescendants(*current.node, current.depth, *context.collapsed, model_.hierarchyOrder(),
                                         &siblingOrders_)) {
            inserted.push_back(makeRow(row, context));
        }
        rows_.insertRowsAt(at + 1, std::move(inserted));
    }
}

void HierarchyPane::selectHierarchyPath(const std::string& path, HierarchySelectionMode mode, bool revealInHierarchy) {
    selection_->selectHierarchyPath(path, mode, revealInHierarchy);
}

void HierarchyPane::selectRowFromInput(const std::string& path, HierarchySelectionMode mode, const char* source) {
    const bool timed = tovelSelectionTimingEnabled();
    const std::uint64_t started = timed ? clock_.nowNanoseconds() : 0;
    selectHierarchyPath(path, mode, false);
    if (timed) {
        tovelSelectionTimingLog(std::string(source) + " path=" + path +
                                " elapsed_ms=" + millisecondsFixedText(clock_.nowNanoseconds() - started));
    }
}

// Called at each press and by the selection state, so an unchanged focus returns without a signal
// or a refresh. A real change has to refresh: selectionActive in the rows is made from it.
void HierarchyPane::setHierarchyFocused(bool focused) {
    if (focused_ == focused) return;
    focused_ = focused;
    if (focused) emit focusRequested();
    refresh();
}

void HierarchyPane::onFrame(const std::string& path) {
    // frameSelection takes no path, so the prim has to be selected before it.
    selectHierarchyPath(path, HierarchySelectionMode::replace, false);
    actions_.frameSelection();
}

void HierarchyPane::onToggleExpanded(const std::string& path) {
    setHierarchyFocused(true);
    setHierarchyExpanded(collapse_.isCollapsed(path, projection()), path);
}

void HierarchyPane::onResetOverride(const std::string& path) {
    const UsdPrimNode* node = hierarchyNode(path);
    actions_.resetOverride(path, node ? node->overrideLayer : std::nullopt);
}

// Text that yields prim paths moves those prims under `target`; anything else, such as
// "tovel-asset:Scenes/Lighting.usda", goes on unchanged as an asset drop.
void HierarchyPane::onDrop(const std::string& target, const std::string& payload) {
    const std::vector<std::string> paths = tovelPrimPaths(payload);
    if (!paths.empty()) {
        actions_.reparentPrims(paths, target);
    } else {
        actions_.assetDrop(target, payload);
    }
}

void HierarchyPane::onFileDrop(const std::string& target, const std::vector<std::string>& files) {
    if (actions_.fileDrop) actions_.fileDrop(target, files);
}

// Return, Enter and Space come here. A prim without children, or a path the document does not
// hold, is left alone, so these keys store no collapsed state for a leaf.
void HierarchyPane::toggleCurrent() {
    const std::string current = selection_->currentHierarchySelectionPath();
    const UsdPrimNode* node = hierarchyNode(current);
    if (!node || node->children.empty()) return;
    setHierarchyExpanded(collapse_.isCollapsed(current, projection()), current);
}

std::vector<std::string> HierarchyPane::dragPaths(int row) const {
    const HierarchyRow* r = rows_.row(row);
    return r ? r->dragPaths : std::vector<std::string>{};
}

// Fills the add button's menu, a row's Add Child menu and the menu beside the rows with the same
// items. The texts are copied into each action, as it runs after this function has returned.
void HierarchyPane::hierarchyCreationContextMenu(QMenu& menu, const std::string& parentPath) {
    for (const HierarchyCreationItem& item : kHierarchyCreationItems) {
        if (item.label.empty()) {
            menu.addSeparator();
            continue;
        }
        const std::string kind(item.primitiveKind);
        const std::string base(item.baseName);
        menu.addAction(QString::fromUtf8(item.label.data(), static_cast<int>(item.label.size())),
                       [this, kind, base, parentPath] { actions_.addPrim(kind, base, parentPath); });
    }
}

// What is enabled is decided once, from the row as it stands now, while the actions run later:
// they capture the path and not the row or node, which a refresh may replace in between.
void HierarchyPane::fillRowMenu(QMenu& menu, int rowIndex) {
    const HierarchyRow* row = rows_.row(rowIndex);
    if (!row) return;
    const UsdPrimNode& node = *row->node;
    const std::string path = node.path;
    const OverrideDotInputs dot = primOverrideDot(node, row->activeLayerIdentifier);
    // The menu state is told of an override only when it lies in the active layer, so one made in
    // another layer does not count for Remove Override.
    const PrimRowMenuState state = primRowMenuState(node, row->multipleSelection, dot.isOverridden && dot.inActiveLayer);
    menu.addAction(QStringLiteral("Frame Selection"), [this, path] { onFrame(path); });
    menu.addAction(QStringLiteral("Open on Web"), [this, path] { actions_.openOnWeb(path); });
    menu.addAction(QStringLiteral("Copy Link"), [this, path] { actions_.copyWebLink(path); });
    menu.addSeparator();
    QMenu* addChild = menu.addMenu(QStringLiteral("Add Child"));
    hierarchyCreationContextMenu(*addChild, path);
    addChild->menuAction()->setEnabled(state.addChildEnabled);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Rename..."), [this, path] { actions_.renamePrim(path); })->setEnabled(state.editable);
    menu.addAction(QString::fromStdString(state.duplicateLabel), [this, path] { actions_.duplicatePrim(path); })
        ->setEnabled(state.editable);
    menu.addAction(QStringLiteral("Remove Override"), [this, path] { onResetOverride(path); })
        ->setEnabled(state.removeOverrideEnabled);
    QAction* remove = menu.addAction(QString::fromStdString(state.deleteLabel), [this, path] { actions_.deletePrim(path); });
    remove->setEnabled(state.editable);
    remove->setProperty("destructive", true);
}

// Brings all that is not a row up to date. It reads the row count, so refresh() calls it after the
// rows are set.
void HierarchyPane::refreshChrome() {
    const std::string scene = lastPathComponent(model_.configuration().scenePath);
    title_->setText(QString::fromStdString(scene.empty() ? std::string("Scene") : scene));
    const bool layersEnabled = model_.stage().usdLayersEnabled;
    const bool showLayers = model_.showLayerPane() && layersEnabled;
    layersToggle_->setVisible(layersEnabled);
    const QString toggleText = showLayers ? QStringLiteral("Hide layers") : QStringLiteral("Show layers");
    layersToggle_->setToolTip(toggleText);
    layersToggle_->setAccessibleName(toggleText);
    layersToggle_->setProperty("tinted", showLayers);
    layers_->setVisible(showLayers);
    divider_->setVisible(showLayers);

    const bool seamless = model_.seamlessWorkspaceTransitionInFlight();
    const bool busy = model_.projectConnectionInFlight() || model_.stageRefreshInFlight();
    bool showTree = true;
    // A busy connection or refresh hides the tree behind its message, unless the transition is
    // seamless. When the tree may show, it gives way only to the first load with no rows yet: rows
    // already there stay visible.
    if (seamless || !busy) {
        if (rows_.rowCount() == 0 && model_.initialStageLoadInFlight()) {
            showTree = false;
            loading_->setText(QStringLiteral("Loading scene\u2026"));
        }
    } else {
        showTree = false;
        loading_->setText(QString::fromStdString(model_.projectTransitionMessage()));
    }
    list_->setVisible(showTree);
    loading_->setVisible(!showTree);
    status_->setVisible(model_.showHierarchyStatus());
    status_->setText(QString::fromStdString(model_.status()));
}

// Gathers the inputs a row is made from besides its node. Something new that a row shows belongs
// in here and in the comparisons of RowContext, or patchRows and reselectRows would keep rows made
// from the old value.
HierarchyPane::RowContext HierarchyPane::rowContext() const {
    RowContext context;
    context.selectionList = hierarchySelectionList(selection_->shownPrimaryPath(), selection_->shownPaths());
    // The list keeps the order that a drag carries; the set answers makeRow's lookups and counts
    // each path once for `multiple`.
    context.selected = {context.selectionList.begin(), context.selectionList.end()};
    context.ancestors = hierarchySelectionAncestorPaths(context.selectionList);
    context.collapsed = collapse_.sharedEffectiveCollapsedHierarchyPaths(projection());
    context.multiple = context.selected.size() > 1;
    context.presences = actions_.remoteSelectionPresencesByPath();
    const auto& retained = model_.retainedWorkspaceActiveLayerIdentifier();
    context.activeLayer = retained ? *retained : model_.activeLayerIdentifier();
    context.focused = focused_;
    context.order = model_.hierarchyOrder();
    return context;
}

// Depends on nothing but the node and the context, so a row made again from equal inputs is equal.
// patchRows and reselectRows rely on this when they leave rows standing.
HierarchyRow HierarchyPane::makeRow(const VisibleHierarchyNode& visible, const RowContext& context) const {
    const std::string& path = visible.node->path;
    HierarchyRow row;
    row.node = visible.node;
    row.depth = visible.depth;
    row.activeLayerIdentifier = context.activeLayer;
    row.selected = context.selected.count(path) != 0;
    row.containsSelection = context.ancestors.count(path) != 0;
    // The focus shows only on the selection's rows: the others do not
    // change with it.
    row.selectionActive = context.focused && (row.selected || row.containsSelection);
    row.expanded = context.collapsed->count(path) == 0;
    if (const auto found = context.presences.find(path); found != context.presences.end()) {
        row.presences = routedRemoteSelectionPresences(found->second);
        row.presenceKey = localRemotePresenceKey(found->second);
    }
    row.dragPaths = row.selected ? context.selectionList : std::vector<std::string>{path};
    row.multipleSelection = row.selected && context.multiple;
    return row;
}

// Brings the rows to `snapshot` and to the context's collapsed prims, provided that the selection
// and all else are those the rows show. False leaves rows_ untouched, and the caller tries another
// way.
bool HierarchyPane::patchRows(const SnapshotPointer& snapshot, const RowContext& context) {
    if (!snapshot || !rowsSnapshot_ || !rowsContext_) return false;
    if (!rowsContext_->sameSelection(context) || !rowsContext_->sameElse(context)) return false;
    // The prims collapsed may differ (a new document collapses the prims it
    // gave their first children): a row at or above one collapsed in one
    // set and not the other is not kept as it stands.
    const std::unordered_set<std::string> reaching =
        rowsContext_->collapsed == context.collapsed
            ? std::unordered_set<std::string>()
            : hierarchyRowsReachedByCollapse(*rowsContext_->collapsed, *context.collapsed);
    // Equal sets or not, the later one is kept: the next update then finds
    // the same object and compares nothing.
    rowsContext_->collapsed = context.collapsed;
    // `reaching` was worked out from the old set before that was replaced above; the reverse order
    // would find no difference.
    if (snapshot == rowsSnapshot_ && reaching.empty()) return true;
    patchHierarchyRows(
        rows_, snapshot, *context.collapsed, reaching, context.order,
        [this, &context](const VisibleHierarchyNode& visible) { return makeRow(visible, context); }, &siblingOrders_);
    rowsSnapshot_ = snapshot;
    return true;
}

// Changes only the selection marks: document, collapsed prims and all else must match those of the
// rows. The rows that can change are the selected prims and their ancestors, before and after.
// Going from /World/A to /World/B remakes those two rows and /World, and leaves the other prims
// alone.
bool HierarchyPane::reselectRows(const SnapshotPointer& snapshot, const RowContext& context) {
    if (!snapshot || snapshot != rowsSnapshot_ || !rowsContext_) return false;
    if (!rowsContext_->sameElse(context) || !rowsContext_->sameCollapsed(context)) return false;
    // A path's lookup names one of its rows only: a stage listing a prim
    // twice has its rows made again.
    if (rows_.repeatsPaths()) return false;
    // The old selection is moved out before takeSelection overwrites it; otherwise its rows would
    // keep their marks.
    std::unordered_set<std::string> reached = std::move(rowsContext_->selected);
    reached.insert(rowsContext_->ancestors.begin(), rowsContext_->ancestors.end());
    rowsContext_->takeSelection(context);
    reached.insert(context.selected.begin(), context.selected.end());
    reached.insert(context.ancestors.begin(), context.ancestors.end());
    // Each reached prim's row found by its path: the rows of a large scene
    // are not walked for a click.
    for (const std::string& path : reached) {
        const int at = rows_.indexOfPath(path);
        if (at < 0) continue;
        const HierarchyRow& row = *rows_.row(at);
        rows_.replaceRow(at, makeRow({row.node, row.depth}, context));
    }
    return true;
}

// Tries the cheapest way first: patchRows for an unchanged selection, reselectRows for an
// unchanged document, both in turn when each has changed, and a whole rebuild when none of these
// applies or there is no document.
void HierarchyPane::refresh() {
    const SnapshotPointer snapshot = model_.clientDocument().snapshot();
    // Read before patchRows moves rowsSnapshot_ on to the new document.
    const std::size_t primsBefore = rowsSnapshot_ ? rowsSnapshot_->hierarchyNodesByPath.size() : 0;
    RowContext context = rowContext();
    bool brought = patchRows(snapshot, context) || reselectRows(snapshot, context);
    if (!brought && rowsContext_ && snapshot != rowsSnapshot_) {
        // A new document and a new selection at once (an edit that selects
        // what it made): the rows are brought over to the document with the
        // selection they show, then to the new selection.
        RowContext shownSelection = context;
        shownSelection.takeSelection(*rowsContext_);
        // The first step sets rowsSnapshot_ to `snapshot`, which the second requires. If the
        // second fails, the rebuild below replaces the half-finished rows.
        brought = patchRows(snapshot, shownSelection) && reselectRows(snapshot, context);
    }
    if (!brought) {
        std::vector<HierarchyRow> rows;
        if (snapshot) {
            const std::vector<VisibleHierarchyNode> visible = editor::visibleHierarchyNodes(
                snapshot->stage.rootPrims, *context.collapsed, context.order, &siblingOrders_);
            rows.reserve(visible.size());
            for (const VisibleHierarchyNode& visibleRow : visible) rows.push_back(makeRow(visibleRow, context));
        }
        rows_.setRows(std::move(rows), snapshot);
        rowsSnapshot_ = snapshot;
        rowsContext_ = std::move(context);
    }
    // Prims removed, or a document replaced whole, leave orders kept for
    // nodes only they still hold.
    if (snapshot && (!brought || snapshot->hierarchyNodesByPath.size() < primsBefore)) siblingOrders_.dropUnheld();
    refreshChrome();
    if (!documentShown_ && rows_.rowCount() > 0) {
        // Set before the signal, so a refresh called from a slot does not emit it a second time.
        documentShown_ = true;
        emit firstDocumentShown();
    }
}

// Only scrolls, and expands nothing itself: a prim hidden under a collapsed ancestor has no row,
// and the request then does nothing. An empty path means there is nothing to reveal.
void HierarchyPane::revealRequested() {
    const std::string& path = model_.hierarchyRevealRequest().path;
    if (path.empty()) return;
    const int row = rows_.indexOfPath(path);
    if (row >= 0) list_->scrollTo(rows_.index(row), QAbstractItemView::EnsureVisible);
}

}  // namespace tovel::editor
