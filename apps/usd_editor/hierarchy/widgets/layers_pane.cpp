/*
 * Shows the stage's layers as rows and turns clicks, menu picks and drops on them into calls on
 * the actions object. A row is a snapshot: refresh() discards the whole set and builds a new one,
 * so a change shows only after the next refresh. Drag state is shared through the pane: a move
 * past the start distance calls beginRowDrag, the row under the pointer asks dropAccepted, and
 * dropOnRow queues the move. The model and the actions are held by reference and must outlive the
 * pane.
 */
#include "apps/usd_editor/hierarchy/widgets/layers_pane.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>

#include "apps/usd_editor/hierarchy/layer_rows.hpp"
#include "apps/usd_editor/hierarchy/widgets/remote_selection_dots.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

namespace {

QString symbolText(const std::string& symbol) {
    if (symbol == "pencil.and.outline") return QStringLiteral("\u270E");
    if (symbol == "line.3.horizontal") return QStringLiteral("\u2261");
    if (symbol == "smallcircle.filled.circle") return QStringLiteral("\u25C9");
    if (symbol == "circle") return QStringLiteral("\u25CB");
    if (symbol == "plus") return QStringLiteral("+");
    if (symbol == "minus") return QStringLiteral("\u2212");
    return QString::fromStdString(symbol);
}

QToolButton* symbolButton(const std::string& symbol, int size, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(size, size);
    button->setText(symbolText(symbol));
    button->setProperty("symbol", QString::fromStdString(symbol));
    return button;
}

}  // namespace

LayersPane::LayersPane(EditorModel& model, const HierarchyPaneActions& actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(actions) {
    setObjectName(QStringLiteral("layersPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    draft_ = new QLineEdit(QStringLiteral("Gameplay"), this);
    draft_->setObjectName(QStringLiteral("layerDraftName"));
    draft_->setPlaceholderText(QStringLiteral("Layer name"));
    header->addWidget(draft_);
    auto* add = symbolButton("plus", 20, this);
    add->setObjectName(QStringLiteral("addLayerButton"));
    add->setToolTip(QStringLiteral("Add layer"));
    add->setAccessibleName(QStringLiteral("Add layer"));
    connect(add, &QToolButton::clicked, this, [this] { actions_.addLayer(draft_->text().toStdString()); });
    header->addWidget(add);
    layout->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    rowsLayout_ = new QVBoxLayout(list);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(3);
    empty_ = new QLabel(QStringLiteral("No layers"), list);
    empty_->setObjectName(QStringLiteral("noLayers"));
    rowsLayout_->addWidget(empty_);
    // The stretch must stay the last item: refresh() inserts rows just before it, and it takes the
    // spare height so that the rows stay at the top.
    rowsLayout_->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
    setFixedHeight(static_cast<int>(height_));
    refresh();
}

QString LayersPane::layerDraftName() const { return draft_->text(); }

// The widget height drops the fraction while height_ keeps it: 180.7 gives a pane 180 pixels high
// and a layerPaneHeight() of 180.7.
void LayersPane::setLayerPaneHeight(double height) {
    height_ = height;
    setFixedHeight(static_cast<int>(height));
}

// A retained workspace identifier wins over the model's own active layer. Rows and menus both take
// the active layer from here, so they follow the same rule.
std::string LayersPane::activeIdentifier() const {
    const auto& retained = model_.retainedWorkspaceActiveLayerIdentifier();
    return retained ? *retained : model_.activeLayerIdentifier();
}

// Gives null when no row has the identifier. The pointer holds only until the next refresh(),
// which discards the rows.
LayerRowWidget* LayersPane::row(const std::string& identifier) const {
    for (LayerRowWidget* r : rows_) {
        if (r->layer().identifier == identifier) return r;
    }
    return nullptr;
}

void LayersPane::refresh() {
    for (LayerRowWidget* r : rows_) {
        rowsLayout_->removeWidget(r);
        // Deferred because a refresh can be set off from inside a row's own handler, such as a
        // click whose action changes the layers; deleting the row there would pull it from under
        // the running code.
        r->deleteLater();
    }
    rows_.clear();
    const auto& layers = model_.layerPaneLayers();
    empty_->setVisible(layers.empty());
    const std::string active = activeIdentifier();
    const auto presences = actions_.layerPresenceSnapshot();
    for (const UsdLayerInfo& layer : layers) {
        const auto found = presences.find(layer.identifier);
        auto* r = new LayerRowWidget(*this, layer, active, actions_.canMergeLayerDown(layer),
                                     found != presences.end() ? found->second : std::vector<RemoteSelectionPresence>{},
                                     actions_, rowsLayout_->parentWidget());
        // With no rows the layout holds the label and the stretch, count 2, so the first row goes
        // in at index 1 and the second, at count 3, at index 2. The model's order is kept and the
        // stretch stays last.
        rowsLayout_->insertWidget(rowsLayout_->count() - 1, r);
        rows_.push_back(r);
    }
}

// Sets dragged_, which the drop methods below use to know the source; the rows look at the mime
// data only to see that a drag carries text.
std::string LayersPane::beginRowDrag(const UsdLayerInfo& layer) {
    std::string payload = layerDragPayload(layer);
    if (!payload.empty()) dragged_ = layer.identifier;
    return payload;
}

// The active layer and the merge check are read afresh when the menu opens, not taken from what
// the row was built with. Each action holds its own copy of the layer, so it stays usable if the
// row is deleted while the menu is open.
void LayersPane::fillRowMenu(QMenu& menu, const UsdLayerInfo& layer) {
    const LayerRowState state = layerRowState(layer, activeIdentifier(), actions_.canMergeLayerDown(layer));
    const auto add = [&menu](const std::string& label, const std::string& symbol, bool enabled,
                             std::function<void()> run) {
        QAction* action = menu.addAction(QString::fromStdString(label), std::move(run));
        action->setProperty("symbol", QString::fromStdString(symbol));
        action->setEnabled(enabled);
        return action;
    };
    // Captured by reference, this names the actions object itself and not the local, so the
    // lambdas stay valid after this function returns.
    const HierarchyPaneActions& actions = actions_;
    add("Set Active", "smallcircle.filled.circle", state.setActiveEnabled, [&actions, layer] { actions.setActiveLayer(layer); });
    // Asks for the opposite of the flag in the copied layer: for a muted layer it sends false.
    add(state.muteLabel, state.muteSymbol, state.muteEnabled,
        [&actions, layer] { actions.setLayerMuted(layer, !layer.muted); });
    menu.addSeparator();
    add("Merge Down", "arrow.down.to.line", state.mergeDownEnabled, [&actions, layer] { actions.confirmMergeLayerDown(layer); });
    menu.addSeparator();
    add("Clear Layer", "eraser", state.clearEnabled, [&actions, layer] { actions.confirmClearLayer(layer); })
        ->setProperty("destructive", true);
    menu.addSeparator();
    add("Remove Layer", "minus", state.removeEnabled, [&actions, layer] { actions.confirmRemoveLayer(layer); })
        ->setProperty("destructive", true);
}

// True means that a move was queued, not that it has been made. When the delegate gives no move,
// nothing is queued. The layer and index are copied into the queued call, which Qt discards if the
// pane is destroyed first.
bool LayersPane::dropOnRow(const UsdLayerInfo& target, double y) {
    const std::optional<std::pair<UsdLayerInfo, int>> move =
        LayerRowDropDelegate::make(target, model_.layerPaneLayers(), dragged_).performDrop(y);
    if (!move) return false;
    // Never inside the drop event: the move changes the rows under it.
    QMetaObject::invokeMethod(
        this, [this, layer = move->first, index = move->second] { actions_.moveLayer(layer, index); },
        Qt::QueuedConnection);
    return true;
}

bool LayersPane::dropAccepted(const UsdLayerInfo& target) {
    return LayerRowDropDelegate::make(target, model_.layerPaneLayers(), dragged_).validateDrop();
}

void LayersPane::dragLeftRow(const UsdLayerInfo& target, bool carriedText) {
    LayerRowDropDelegate::make(target, model_.layerPaneLayers(), dragged_).dropExited(carriedText);
}

LayerRowWidget::LayerRowWidget(LayersPane& pane, const UsdLayerInfo& layer, const std::string& activeIdentifier,
                               bool canMergeDown, const std::vector<RemoteSelectionPresence>& presences,
                               const HierarchyPaneActions& actions, QWidget* parent)
    : QWidget(parent), pane_(pane), layer_(layer) {
    const LayerRowState state = layerRowState(layer, activeIdentifier, canMergeDown);
    setObjectName(QString::fromStdString("layerRow:" + layer.identifier));
    setAcceptDrops(true);
    active_ = state.active;
    opacity_ = state.opacity;
    indent_ = layerIndentLevel(layer) * kLayerIndentPoints;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4 + indent_, 2, 4, 2);
    layout->setSpacing(6);

    auto* handle = new QLabel(symbolText(state.handleSymbol), this);
    handle->setObjectName(QStringLiteral("layerHandle"));
    handle->setProperty("symbol", QString::fromStdString(state.handleSymbol));
    handle->setFixedSize(14, 18);
    layout->addWidget(handle);

    auto* activeButton = symbolButton(state.activeSymbol, 16, this);
    activeButton->setObjectName(QStringLiteral("layerActiveButton"));
    activeButton->setEnabled(state.activeButtonEnabled);
    activeButton->setToolTip(QString::fromStdString(state.activeButtonHelp));
    connect(activeButton, &QToolButton::clicked, this, [&actions, layer] { actions.setActiveLayer(layer); });
    layout->addWidget(activeButton);

    if (state.showsSwitchAndRemove) {
        auto* enabled = new QCheckBox(this);
        enabled->setObjectName(QStringLiteral("layerEnabledSwitch"));
        // Set before the connect below: checking the box emits toggled, which would otherwise call
        // setLayerMuted for each unmuted layer on every rebuild. The box means the opposite of
        // muted, so switching it off sends true.
        enabled->setChecked(!layer.muted);
        enabled->setEnabled(state.switchEnabled);
        enabled->setToolTip(QString::fromStdString(state.switchHelp));
        connect(enabled, &QCheckBox::toggled, this,
                [&actions, layer](bool on) { actions.setLayerMuted(layer, !on); });
        layout->addWidget(enabled);
    }
    auto* name = new QLabel(QString::fromStdString(state.name), this);
    name->setObjectName(QStringLiteral("layerName"));
    layout->addWidget(name);
    layout->addStretch(1);
    if (state.showsSwitchAndRemove) {
        auto* dots = new RemoteSelectionDots(this);
        dots->setObjectName(QStringLiteral("layerPresence"));
        dots->setPresences(presences);
        layout->addWidget(dots);
        if (!dots->shownPresences().empty()) layout->addSpacing(2);
        auto* remove = symbolButton("minus", 18, this);
        remove->setObjectName(QStringLiteral("layerRemoveButton"));
        remove->setEnabled(state.removeButtonEnabled);
        remove->setToolTip(QString::fromStdString(state.removeButtonHelp));
        connect(remove, &QToolButton::clicked, this, [&actions, layer] { actions.removeLayer(layer); });
        layout->addWidget(remove);
    }
    // The effect fades the row with all its children, and the widget takes ownership of it. Only
    // muted rows get one, though rowOpacity() reports the state's value either way.
    if (layer.muted) {
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(opacity_);
        setGraphicsEffect(effect);
    }
}

void LayerRowWidget::paintEvent(QPaintEvent*) {
    if (!active_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor accent = palette().color(QPalette::Highlight);
    accent.setAlphaF(0.14f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(indent_, 0, 0, 0), 6, 6);
    painter.fillPath(path, accent);
}

void LayerRowWidget::contextMenuEvent(QContextMenuEvent* event) {
    // The menu runs its own event loop, in which a stage refresh can replace
    // the rows and delete this one: the menu must not be its child, and
    // nothing here may touch the row once the menu returns.
    QMenu menu;
    pane_.fillRowMenu(menu, layer_);
    menu.exec(event->globalPos());
}

void LayerRowWidget::mousePressEvent(QMouseEvent* event) {
    pressPosition_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void LayerRowWidget::mouseMoveEvent(QMouseEvent* event) {
    // A drag starts once horizontal plus vertical travel from the press reaches the start
    // distance: at 10, moving 6 across and 4 down is enough.
    if (!(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - pressPosition_).manhattanLength() < QApplication::startDragDistance()) {
        return QWidget::mouseMoveEvent(event);
    }
    auto* mime = new QMimeData();
    // beginRowDrag must run before exec, since the rows under the pointer ask the pane about
    // dragged_ while the drag runs.
    mime->setText(QString::fromStdString(pane_.beginRowDrag(layer_)));
    // Owned by the pane, not the row: the row can be replaced while the drag
    // runs its event loop.
    auto* drag = new QDrag(&pane_);
    drag->setMimeData(mime);
    // Blocks until the drag ends, by which time this row may be gone, so nothing after it may use
    // a member.
    drag->exec(Qt::MoveAction);
}

void LayerRowWidget::dragEnterEvent(QDragEnterEvent* event) {
    // Kept because the leave event carries no mime data. Entering asks only for text; whether this
    // layer can take the drop is decided on each move.
    dragCarriedText_ = event->mimeData()->hasText();
    if (dragCarriedText_) event->acceptProposedAction();
}

void LayerRowWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasText() && pane_.dropAccepted(layer_)) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void LayerRowWidget::dragLeaveEvent(QDragLeaveEvent*) { pane_.dragLeftRow(layer_, dragCarriedText_); }

void LayerRowWidget::dropEvent(QDropEvent* event) {
    if (pane_.dropOnRow(layer_, event->position().y())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

}  // namespace tovel::editor
