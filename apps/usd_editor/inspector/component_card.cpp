/*
 * Shows one component of the selection as a card and turns gestures on it into model calls. The
 * card holds a copy of the component, replaced by each refresh(), and its buttons and menu actions
 * work from that copy. The constructor builds just the frame, so a new card has no title text and
 * no property rows until refresh() has run. Folding is view state kept outside the card, in
 * InspectorViewState. A header drag records its component type there too, and the header that
 * takes the drop reads it from there, not from the mime text.
 */
#include "apps/usd_editor/inspector/component_card.hpp"

#include <set>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolButton>

#include "apps/usd_editor/inspector/inspector_values.hpp"
#include "apps/usd_editor/inspector/property_row.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {
namespace {

// Compared with y > 22, so a drop at y = 22 still goes before the card and one at y = 23 goes
// after it.
constexpr double kUpperDropBand = 22;

std::string displayLabel(const UsdComponent& component) { return component.label ? *component.label : component.type; }

}  // namespace

ComponentHeader::ComponentHeader(EditorModel& model, InspectorViewState& state, QWidget* parent)
    : QWidget(parent), model_(model), state_(state) {
    setAcceptDrops(true);
}

// ComponentCard::refresh() calls this each time, so a drop is worked out against the current order
// and not the one the card was built with.
void ComponentHeader::setComponents(std::string type, std::vector<UsdComponent> components) {
    type_ = std::move(type);
    components_ = std::move(components);
}

bool ComponentHeader::performDrop(double y) {
    // Takes the type out of the shared state before any other check, so a drop uses it up even
    // when it is refused and the same drag cannot reorder twice.
    const std::optional<std::string> dragged = std::exchange(state_.draggedComponentType, std::nullopt);
    if (!dragged) return false;
    // An empty result means there is nothing to move; the model is then not called and the drop
    // event is not accepted.
    const std::optional<int> index = componentReorderDropIndex(components_, *dragged, type_, y > kUpperDropBand);
    if (!index) return false;
    model_.reorderComponent(*dragged, *index);
    return true;
}

void ComponentHeader::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        pressPosition_ = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void ComponentHeader::mouseMoveEvent(QMouseEvent* event) {
    // pressed_ is not reset on release, so the button test is what stops a plain hover after a
    // click from starting a drag.
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
    // The distance is the sum of both axes: with a start distance of 10, moving 6 right and 3 down
    // gives 9 and does nothing, while 6 and 4 starts the drag.
    if ((event->position().toPoint() - pressPosition_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before the drag starts, so one press gives at most one drag and no member has to be
    // written after the nested loop.
    pressed_ = false;
    // The drag runs its own event loop, in which a refresh may delete this
    // card (its component went away): after it, only the column's state,
    // which outlives every card, is touched. The drag object belongs to
    // the window for the same reason.
    InspectorViewState& state = state_;
    // Has to be set before the drag runs, because the drag handlers of the headers under the
    // pointer refuse a drag while it is empty.
    state.draggedComponentType = type_;
    auto* drag = new QDrag(window());
    auto* mime = new QMimeData;
    mime->setText(QString::fromStdString(type_));
    drag->setMimeData(mime);
    // A hook that is set takes the place of exec(), so the drag object is released here;
    // deleteLater() leaves it usable until control is back in the event loop.
    if (state.runHeaderDrag) {
        state.runHeaderDrag(*drag);
        drag->deleteLater();
    } else {
        drag->exec(Qt::MoveAction);
    }
    // A drag that ended anywhere but on a header must not make a later
    // plain-text drop look like a header drag.
    state.draggedComponentType.reset();
}

// Text alone is not enough: without a recorded header drag, text dragged in from elsewhere is
// refused.
void ComponentHeader::dragEnterEvent(QDragEnterEvent* event) {
    if (state_.draggedComponentType && event->mimeData()->hasText()) event->acceptProposedAction();
}

void ComponentHeader::dragMoveEvent(QDragMoveEvent* event) {
    if (state_.draggedComponentType && event->mimeData()->hasText()) event->acceptProposedAction();
}

// Entering a header changes nothing, so there is nothing to undo. The recorded type has to survive
// a leave, or the next header could not take the drop.
void ComponentHeader::dragLeaveEvent(QDragLeaveEvent*) {}

void ComponentHeader::dropEvent(QDropEvent* event) {
    if (performDrop(event->position().y())) event->acceptProposedAction();
}

// The header knows just its type and the component list, so the card, which holds the component
// itself, builds the menu.
void ComponentHeader::contextMenuEvent(QContextMenuEvent* event) { emit menuRequested(event->globalPos()); }

ComponentCard::ComponentCard(EditorModel& model, InspectorViewState& state, const UsdComponent& component,
                             QWidget* parent)
    : QWidget(parent), model_(model), state_(state), component_(component) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    header_ = new ComponentHeader(model, state, this);
    auto* headerLayout = new QHBoxLayout(header_);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(6);
    disclosure_ = new QToolButton(header_);
    disclosure_->setAutoRaise(true);
    disclosure_->setFixedSize(18, 18);
    enabled_ = new QCheckBox(header_);
    title_ = new QLabel(header_);
    QFont headline = title_->font();
    headline.setBold(true);
    title_->setFont(headline);
    remove_ = new QToolButton(header_);
    remove_->setAutoRaise(true);
    remove_->setText(QStringLiteral("✕"));
    remove_->setToolTip(QStringLiteral("Remove component"));
    headerLayout->addWidget(disclosure_);
    headerLayout->addWidget(enabled_);
    headerLayout->addWidget(title_, 1);
    headerLayout->addWidget(remove_);
    layout->addWidget(header_);
    body_ = new QWidget(this);
    bodyLayout_ = new QVBoxLayout(body_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(8);
    layout->addWidget(body_);
    // Runs while the body is still empty, which puts the presets above the property rows that
    // refresh() later appends to the same layout.
    if (component.type == "UiLayout") buildBehaviorMenu();

    // clicked() follows user input and not setChecked(), so a refresh that mirrors the model into
    // the box does not write back to the model.
    connect(enabled_, &QCheckBox::clicked, this, [this](bool on) { model_.setEnabled(component_.type, on); });
    connect(remove_, &QToolButton::clicked, this, [this] { model_.removeComponent(component_.type); });
    connect(disclosure_, &QToolButton::clicked, this, [this] { toggleExpanded(); });
    connect(header_, &ComponentHeader::menuRequested, this, [this](QPoint position) {
        // Built anew for each request, so the titles and enabled states fit the clipboard and
        // selection of that moment.
        QMenu menu(this);
        populateMenu(menu);
        menu.exec(position);
    });
}

void ComponentCard::buildBehaviorMenu() {
    auto* row = new QWidget(body_);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Responsive"), row);
    label->setFixedWidth(130);
    behavior_ = new QToolButton(row);
    behavior_->setText(QStringLiteral("Choose behavior…"));
    behavior_->setPopupMode(QToolButton::InstantPopup);
    behavior_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* menu = new QMenu(behavior_);
    // The identifier is captured as a bare pointer, so callers must pass text that outlives the
    // menu, as the string literals below do.
    const auto preset = [this, menu](const QString& title, const char* identifier) {
        menu->addAction(title, this, [this, identifier] { model_.applyUiLayoutPreset(identifier); });
    };
    preset(QStringLiteral("Scale bounds with screen"), "scale");
    menu->addSeparator();
    preset(QStringLiteral("Anchor top left"), "topLeft");
    preset(QStringLiteral("Anchor top right"), "topRight");
    preset(QStringLiteral("Anchor bottom left"), "bottomLeft");
    preset(QStringLiteral("Anchor bottom right"), "bottomRight");
    menu->addSeparator();
    preset(QStringLiteral("Stretch inside safe area"), "fill");
    behavior_->setMenu(menu);
    rowLayout->addWidget(label);
    rowLayout->addWidget(behavior_, 1);
    bodyLayout_->addWidget(row);
    auto* caption = new QLabel(QStringLiteral("Edge anchors keep fixed-size controls on screen. Scaling converts pixel "
                                              "bounds to percentages of the nearest canvas."),
                               body_);
    caption->setWordWrap(true);
    caption->setForegroundRole(QPalette::PlaceholderText);
    bodyLayout_->addWidget(caption);
    auto* separator = new QFrame(body_);
    separator->setFrameShape(QFrame::HLine);
    bodyLayout_->addWidget(separator);
}

// The set holds the collapsed cards, so a component nobody has folded starts open. The key joins
// entity path and type, and the state therefore outlasts the card widget.
bool ComponentCard::expanded() const {
    const std::string& entityPath = model_.sessionState().inspector().sceneSnapshot().entityPath;
    return !state_.collapsedComponents.contains(componentCollapseKey(entityPath, component_.type));
}

// Gives null for a name without a row, which includes read-only properties.
PropertyRow* ComponentCard::row(const std::string& propertyName) const {
    const auto found = rows_.find(propertyName);
    return found == rows_.end() ? nullptr : found->second;
}

void ComponentCard::toggleExpanded() {
    const std::string key =
        componentCollapseKey(model_.sessionState().inspector().sceneSnapshot().entityPath, component_.type);
    // erase() returns how many keys it removed: 1 means the card was collapsed and is now open, 0
    // means it was open, so the key is added.
    if (!state_.collapsedComponents.erase(key)) state_.collapsedComponents.insert(key);
    body_->setVisible(expanded());
    disclosure_->setArrowType(expanded() ? Qt::DownArrow : Qt::RightArrow);
}

// Titles and enabled states are fixed when the menu is built, while most actions read component_
// and the clipboard when they are triggered.
void ComponentCard::populateMenu(QMenu& menu) {
    const std::string label = displayLabel(component_);
    const EditorSelectionSnapshot& snapshot = model_.sessionState().inspector().sceneSnapshot();
    QAction* duplicate = menu.addAction(QStringLiteral("Duplicate"), this, [this] {
        // Duplicate fills the clipboard as well, so a later Paste uses this component.
        state_.componentClipboard = component_;
        model_.duplicateComponentToSelection(component_,
                                             model_.sessionState().inspector().sceneSnapshot().entityPath);
    });
    // Duplicating needs a target other than the inspected entity: with /A inspected, a selection
    // of /A and /B enables it, and /A alone does not.
    duplicate->setEnabled(std::any_of(snapshot.entityPaths.begin(), snapshot.entityPaths.end(),
                                      [&](const std::string& path) { return path != snapshot.entityPath; }));
    menu.addAction(QStringLiteral("Copy"), this, [this, label] {
        state_.componentClipboard = component_;
        model_.setStatus("Copied " + label);
    });
    const QString pasteTitle = state_.componentClipboard
                                   ? QStringLiteral("Paste ") + QString::fromStdString(displayLabel(*state_.componentClipboard))
                                   : QStringLiteral("Paste");
    QAction* paste = menu.addAction(pasteTitle, this, [this] {
        if (state_.componentClipboard) model_.pasteComponentSnapshot(*state_.componentClipboard, std::nullopt);
    });
    paste->setEnabled(state_.componentClipboard.has_value());
    menu.addSeparator();
    // Captured by value so the action does what its title said, even if component_ is refreshed
    // while the menu is open.
    const bool enabled = component_.enabled;
    menu.addAction(enabled ? QStringLiteral("Disable Component") : QStringLiteral("Enable Component"), this,
                   [this, enabled] { model_.setEnabled(component_.type, !enabled); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Delete"), this, [this] { model_.removeComponent(component_.type); });
}

void ComponentCard::refresh(const UsdComponent& component, const std::vector<UsdComponent>& components,
                            bool editable) {
    // Comes first because expanded(), rebuildRowsIfNeeded() and paintEvent() read component_ and
    // not the argument.
    component_ = component;
    header_->setComponents(component.type, components);
    const QString title = QString::fromStdString(displayLabel(component));
    if (title_->text() != title) title_->setText(title);
    remove_->setAccessibleName(QStringLiteral("Remove ") + QString::fromStdString(component.type));
    {
        const QSignalBlocker blocker(enabled_);
        enabled_->setChecked(component.enabled);
    }
    enabled_->setAccessibleName(QStringLiteral("Enable ") + QString::fromStdString(component.type));
    // Disables the whole card, header included, so a component that is not editable cannot be
    // dragged, toggled or removed from here.
    setEnabled(editable);
    // Must come before the loop below, which looks up rows by name and needs them to match the new
    // property list.
    rebuildRowsIfNeeded();
    // A repeated property name: its first entry feeds the row.
    std::set<std::string> refreshed;
    for (const ComponentProperty& property : component.properties) {
        if (property.kind == "readonly" || !refreshed.insert(property.name).second) continue;
        if (PropertyRow* propertyRow = row(property.name)) propertyRow->refresh(component, property);
    }
    body_->setVisible(expanded());
    disclosure_->setArrowType(expanded() ? Qt::DownArrow : Qt::RightArrow);
    // The background depends on the component's enabled flag, which no child widget repaints for
    // the card.
    update();
}

// Compares an ordered list of row name and editor kind with that of the last build. Equal lists
// keep the widgets, and with them focus and half-typed text; any difference in name, order or kind
// rebuilds every row.
void ComponentCard::rebuildRowsIfNeeded() {
    // Axis fields belong to one entity: another selected entity gets fresh
    // ones (the card's rows are rebuilt), so text typed for the first can
    // never be committed to the second.
    const std::string& entityPath = model_.sessionState().inspector().sceneSnapshot().entityPath;
    std::vector<std::pair<std::string, int>> identity;
    std::set<std::string> names;
    for (const ComponentProperty& property : component_.properties) {
        if (property.kind == "readonly") continue;
        // Repeated names: the first wins.
        if (!names.insert(property.name).second) continue;
        const PropertyEditorKind kind = propertyEditorKind(component_, property);
        // For a vector property "size" on /World/A the name becomes "size", a newline and
        // "/World/A", so selecting /World/B changes the identity. Other kinds use the bare name
        // and keep their rows across entities.
        identity.emplace_back(kind == PropertyEditorKind::vectorFields ? property.name + '\n' + entityPath
                                                                        : property.name,
                              static_cast<int>(kind));
    }
    if (identity == rowIdentity_) return;
    rowIdentity_ = identity;
    // Deleting a row widget also takes it out of bodyLayout_, so the new rows are appended below
    // whatever else the body holds.
    for (auto& [name, propertyRow] : rows_) delete propertyRow;
    rows_.clear();
    for (const ComponentProperty& property : component_.properties) {
        // The rows_ test skips repeated names and must agree with the names set above, or the
        // identity would describe other rows than those built.
        if (property.kind == "readonly" || rows_.contains(property.name)) continue;
        auto* propertyRow = new PropertyRow(model_, component_, property, body_);
        bodyLayout_->addWidget(propertyRow);
        propertyRow->show();
        rows_.emplace(property.name, propertyRow);
    }
}

void ComponentCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Mid);
    // Alpha is about 0.26 for an enabled component and 0.12 for a disabled one, so a disabled card
    // looks fainter.
    fill.setAlphaF(component_.enabled ? 0.75f * 0.35f : 0.35f * 0.35f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, fill);
}

}  // namespace tovel::editor
