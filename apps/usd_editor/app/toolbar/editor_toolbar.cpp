/*
 * Builds the toolbar once and then keeps it in step with the view and the model through signals. A
 * click changes nothing in the toolbar directly: it calls the view or the model, whose change
 * signal leads back to refreshStateControls, toolbarToolControls or refreshProfile, and these read
 * the current state again. The order of the addWidget calls fixes the order on screen. Items built
 * elsewhere are inserted later, in front of the full 3D view switch, which serves as the anchor
 * and therefore has to exist first.
 */
#include "apps/usd_editor/app/toolbar/editor_toolbar.hpp"

#include <cctype>
#include <optional>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include "apps/usd_editor/app/focus/focus_scene_picker.hpp"
#include "apps/usd_editor/records/hex_color.hpp"
#include "apps/usd_editor/app/toolbar/selection_menu.hpp"
#include "apps/usd_editor/app/toolbar/simulation_play_control.hpp"
#include "apps/usd_editor/app/toolbar/symbols.hpp"
#include "apps/usd_editor/app/toolbar/toolbar_context_controls.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/model/view_text/plain_tool_tip.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {
namespace {

// What the tool button and its menu entry show for one tool; the symbol is a name that setSymbol
// resolves.
struct ToolPresentation {
    QString title;
    QString symbol;
};

ToolPresentation presentation(EditorTransformTool tool) {
    switch (tool) {
    case EditorTransformTool::translate:
        return {QStringLiteral("Move"), QStringLiteral("arrow.up.and.down.and.arrow.left.and.right")};
    case EditorTransformTool::rotate: return {QStringLiteral("Rotate"), QStringLiteral("rotate.3d")};
    case EditorTransformTool::scale:
        return {QStringLiteral("Scale"), QStringLiteral("arrow.up.left.and.arrow.down.right")};
    }
    // Reached only by a value outside the enumerators; the button would then have an empty title.
    return {};
}

// Commenting is a flag in the view's state and not an EditorTransformTool, so its label stands
// apart from presentation().
const ToolPresentation kCommentTool{QStringLiteral("Comment"), QStringLiteral("bubble.left")};

// An empty widget that takes up spare width. One on each side of the play control separates it
// from the leading and trailing groups.
QWidget* stretch(QWidget* parent) {
    auto* spacer = new QWidget(parent);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return spacer;
}


}  // namespace

// The widgets are created first, since the refresh methods dereference them without a null check.
// The signals report later changes only, so the three calls at the end fill in the initial state.
EditorToolbar::EditorToolbar(ContentView& view, QWidget* parent) : QToolBar(parent), view_(view) {
    setObjectName(QStringLiteral("editorToolbar"));
    setMovable(false);
    setFloatable(false);
    setAutoFillBackground(true);
    addContextControls();
    addToolMenu();
    addWidget(stretch(this));
    playControl_ = new EditorSimulationPlayControl(view_.model(), view_.model().simulationPresentation(), false,
                                                   view_.hooks().editQueue, this);
    addWidget(playControl_);
    addWidget(stretch(this));
    addTrailingGroup();
    // Created after the scene button that opens it; the button's handler reads this member only
    // when clicked.
    scenePicker_ = new FocusScenePicker(view_, this);

    EditorModel& model = view_.model();
    connect(&model, &EditorModel::viewOptionsChanged, this, [this] { refreshStateControls(); });
    // The comment tool's flag lives in the view state, so the tool menu has to be rebuilt here as
    // well as when the viewport controls change.
    connect(&view_, &ContentView::viewStateChanged, this, [this] {
        refreshStateControls();
        toolbarToolControls(view_.model().session().viewport().controls());
    });
    connect(&model.session().viewport(), &ViewportControlsState::controlsChanged, this,
            [this] { toolbarToolControls(view_.model().session().viewport().controls()); });
    connect(&model, &EditorModel::userIdentityChanged, this, [this] { refreshProfile(); });
    refreshStateControls();
    toolbarToolControls(view_.model().session().viewport().controls());
    refreshProfile();
}

void EditorToolbar::setFloating(bool floating) {
    if (floating_ == floating) return;
    floating_ = floating;
    setAutoFillBackground(!floating);
    update();
}

void EditorToolbar::addContextControls() {
    contextControls_ = new ToolbarContextControls(view_, this);
    addWidget(contextControls_);
    // Borrowed from contextControls_, which provides the button; only the click is handled here.
    sceneButton_ = &contextControls_->sceneButton();
    connect(sceneButton_, &QToolButton::clicked, this, [this] { scenePicker_->popUpBelow(*sceneButton_); });
}

void EditorToolbar::addToolMenu() {
    toolMenuButton_ = new QToolButton(this);
    toolMenuButton_->setObjectName(QStringLiteral("viewportToolMenu"));
    toolMenuButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button has no action of its own, so a press opens the menu at once.
    toolMenuButton_->setPopupMode(QToolButton::InstantPopup);
    toolMenuButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    toolMenu_ = new QMenu(toolMenuButton_);
    toolMenuButton_->setMenu(toolMenu_);
    addWidget(toolMenuButton_);
}

// Rebuilds everything instead of adjusting single entries, so the button label and the check marks
// come from the same reading of the state.
void EditorToolbar::toolbarToolControls(const ViewportControls& viewportControls) {
    // A copy: the menu's own actions may change the controls while it is rebuilt.
    const ViewportControls controls = viewportControls;
    const bool commenting = view_.state().viewportCommentToolActive;
    // The comment tool takes precedence. controls.transformTool still names a transform tool while
    // commenting, so the entries below also test the flag to keep just one tool checked.
    const ToolPresentation label = commenting ? kCommentTool : presentation(controls.transformTool);
    toolMenuButton_->setText(label.title);
    setSymbol(*toolMenuButton_, label.symbol);
    toolMenuButton_->setToolTip(commenting ? QStringLiteral("Comment tool: click an object to add a comment")
                                           : QStringLiteral("Viewport tool"));
    // Clearing deletes the old entries, possibly including the one whose action led here;
    // selectionMenuToggle guards against that.
    toolMenu_->clear();
    for (EditorTransformTool tool :
         {EditorTransformTool::translate, EditorTransformTool::rotate, EditorTransformTool::scale}) {
        const ToolPresentation entry = presentation(tool);
        selectionMenuToggle(*toolMenu_, entry.title, entry.symbol, !commenting && tool == controls.transformTool,
                            [this, tool] { view_.selectViewportTransformTool(tool); });
    }
    selectionMenuToggle(*toolMenu_, kCommentTool.title, kCommentTool.symbol, commenting,
                        [this] { view_.setViewportCommentToolActive(true); });
    toolMenu_->addSeparator();
    // Orientation is a separate choice from the tool, so its check mark stays while the comment
    // tool is active.
    selectionMenuToggle(*toolMenu_, QStringLiteral("World Orientation"), QStringLiteral("globe"),
                        controls.transformSpace == EditorTransformSpace::world, [this] {
                            view_.model().setEditorTransformSpace(EditorTransformSpace::world);
                        });
    selectionMenuToggle(*toolMenu_, QStringLiteral("Local Orientation"), QStringLiteral("cube.transparent"),
                        controls.transformSpace == EditorTransformSpace::local, [this] {
                            view_.model().setEditorTransformSpace(EditorTransformSpace::local);
                        });
}

void EditorToolbar::addTrailingGroup() {
    // Makes a toggle that only forwards its pane to the view. Tool tip and colour are left to
    // refreshStateControls, since they depend on whether the pane is visible.
    const auto makeToggle = [this](FocusFloatingPane pane, const QString& title, const QString& symbol) {
        auto* button = new QToolButton(this);
        // fromLatin1 receives just a pointer, so the text from rawValue must end in a zero byte.
        button->setObjectName(QStringLiteral("paneToggle.") + QString::fromLatin1(rawValue(pane).data()));
        // refreshStateControls reads this property to form "Hide Assets" or "Show Assets".
        button->setProperty("title", title);
        setSymbol(*button, symbol);
        button->setText(title);
        connect(button, &QToolButton::clicked, this, [this, pane] { view_.toolbarPaneToggle(pane); });
        addWidget(button);
        return button;
    };
    hierarchyToggle_ =
        makeToggle(FocusFloatingPane::hierarchy, QStringLiteral("Hierarchy"), QStringLiteral("list.bullet.indent"));
    projectToggle_ = makeToggle(FocusFloatingPane::project, QStringLiteral("Assets"),
                                QStringLiteral("rectangle.bottomthird.inset.filled"));
    inspectorToggle_ =
        makeToggle(FocusFloatingPane::inspector, QStringLiteral("Inspector"), QStringLiteral("sidebar.right"));

    fullscreenToggle_ = new QToolButton(this);
    fullscreenToggle_->setObjectName(QStringLiteral("fullscreenToggle"));
    connect(fullscreenToggle_, &QToolButton::clicked, this, [this] { view_.toolbarFullscreenToggle(); });
    // The action is kept because insertWidget takes an action, not a widget, as its position.
    fullscreenAction_ = addWidget(fullscreenToggle_);

    profileButton_ = new QToolButton(this);
    profileButton_->setObjectName(QStringLiteral("profileButton"));
    profileButton_->setFixedSize(24, 24);
    // The flag is written straight into the view's state, so the signal is emitted here to let its
    // listeners take up the change.
    connect(profileButton_, &QToolButton::clicked, this, [this] {
        ContentViewState& state = view_.mutableState();
        state.accountPopoverPresented = !state.accountPopoverPresented;
        emit view_.viewStateChanged();
    });
    addWidget(profileButton_);
}

// A null item just removes the one placed under this kind.
void EditorToolbar::setTrailingItem(TrailingItem kind, QWidget* item) {
    if (const auto existing = trailingItems_.find(kind); existing != trailingItems_.end()) {
        // The widget is looked up while its action is still in the toolbar; after removeAction
        // this mapping is gone.
        QWidget* old = widgetForAction(existing->second);
        removeAction(existing->second);
        delete old;
        trailingItems_.erase(existing);
    }
    if (!item) return;
    // Before the first placed item that comes later in the order, else before the switch.
    const auto next = trailingItems_.upper_bound(kind);
    QAction* before = next != trailingItems_.end() ? next->second : fullscreenAction_;
    trailingItems_[kind] = insertWidget(before, item);
}

// Works through the action that insertWidget returned; a kind that has not been placed is ignored.
void EditorToolbar::setTrailingItemVisible(TrailingItem kind, bool visible) {
    if (const auto placed = trailingItems_.find(kind); placed != trailingItems_.end()) placed->second->setVisible(visible);
}

QToolButton& EditorToolbar::paneToggle(FocusFloatingPane pane) const {
    switch (pane) {
    case FocusFloatingPane::hierarchy: return *hierarchyToggle_;
    case FocusFloatingPane::project: return *projectToggle_;
    case FocusFloatingPane::inspector: return *inspectorToggle_;
    }
    // Satisfies the reference return for a value outside the enumerators.
    return *hierarchyToggle_;
}

void EditorToolbar::refreshStateControls() {
    for (FocusFloatingPane pane :
         {FocusFloatingPane::hierarchy, FocusFloatingPane::project, FocusFloatingPane::inspector}) {
        QToolButton& button = paneToggle(pane);
        const bool visible = view_.paneToggleVisible(pane);
        const QString help = (visible ? QStringLiteral("Hide ") : QStringLiteral("Show ")) +
                             button.property("title").toString();
        button.setToolTip(help);
        button.setAccessibleName(help);
        button.setProperty("paneVisible", visible);
        // The accent colour marks a visible pane.
        QPalette palette = button.palette();
        // A hidden pane takes its colour from the application's palette, because the button's own
        // ButtonText may still hold the accent from an earlier refresh.
        palette.setColor(QPalette::ButtonText, visible ? palette.color(QPalette::Highlight)
                                                       : QApplication::palette().color(QPalette::ButtonText));
        button.setPalette(palette);
    }
    const bool focus = view_.model().viewportFocusMode();
    // The symbol and the tool tip describe what a click will do, so both switch with focus mode.
    setSymbol(*fullscreenToggle_, focus ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                        : QStringLiteral("arrow.up.left.and.arrow.down.right"));
    fullscreenToggle_->setToolTip(focus ? QStringLiteral("Exit Full 3D View") : QStringLiteral("Full 3D View"));
    fullscreenToggle_->setText(QStringLiteral("3D"));
}

void EditorToolbar::refreshProfile() {
    const EditorModel& model = view_.model();
    // A colour that cannot be parsed gives no value, and the circle then uses the palette's
    // highlight colour.
    const std::optional<RgbColor> rgb = rgbColorFromHex(model.userColor());
    const QColor fill = rgb ? QColor::fromRgbF(static_cast<float>(rgb->red), static_cast<float>(rgb->green),
                                               static_cast<float>(rgb->blue))
                            : palette().color(QPalette::Highlight);
    const QString initial = QString::fromStdString(model.userInitial());
    QPixmap circle(24, 24);
    // A new pixmap has undefined content, so the corners outside the circle must be cleared.
    circle.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is copied into the icon.
        QPainter painter(&circle);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(fill);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(0, 0, 24, 24));
        QFont font = painter.font();
        font.setPixelSize(11);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, initial);
    }
    profileButton_->setIcon(QIcon(circle));
    profileButton_->setIconSize(QSize(24, 24));
    // The colour and the initial are also stored as properties, since they cannot easily be read
    // back from the drawn pixels.
    profileButton_->setProperty("circleColor", fill);
    profileButton_->setProperty("initial", initial);
    profileButton_->setToolTip(
        plainToolTip(QStringLiteral("Profile (") + QString::fromStdString(model.userName()) + QStringLiteral(")")));
}

}  // namespace tovel::editor
